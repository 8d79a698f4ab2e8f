// Hue, saturation and lightness shifts of a whole picture: a cache of
// converted colours, and the plain kernel that converts the colours it lacks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "adjust/color_adjust.h"
#include "adjust/hsl_shift.h"
#include "adjust/hsl_tables.h"

namespace qv {

namespace {

// Colours already converted, in a direct-mapped cache of 64 Ki entries: in a
// photograph about three pixels in four find their colour here, which is
// cheaper than converting it again.
class ColourCache {
public:
    static constexpr int kBits = 16;

    // The slot for colour 0x00RRGGBB; its entry holds the colour's result if
    // its key matches.
    struct Entry {
        std::uint32_t key = 0;  // colour | kValid, 0 when empty
        std::uint32_t result = 0;
    };
    static constexpr std::uint32_t kValid = 1u << 24;

    Entry& slot(std::uint32_t colour) { return entries_[(colour * 2654435761u) >> (32 - kBits)]; }

private:
    std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << kBits);
};

using ShiftColours = void (*)(const std::uint32_t*, std::uint32_t*, std::size_t, HslShift);

}  // namespace

namespace kernels {

void shiftHslColoursPlain(const std::uint32_t* colours, std::uint32_t* results, std::size_t n, HslShift shift)
{
    const HslTables& tables = HslTables::instance();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c = colours[i];
        const Hsl hsl = shift(tables.toHsl(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xff),
                                           static_cast<int>(c & 0xff)));
        std::uint8_t bgr[4] = {};
        tables.toBgr(hsl.h, hsl.s, hsl.l, bgr);
        std::memcpy(&results[i], bgr, 4);
    }
}

}  // namespace kernels

void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift)
{
    picture.convertTo24();
    const ShiftColours convert = version == KernelVersion::Avx512Vbmi && kernelVersionAvailable(version)
                                     ? kernels::shiftHslColoursVector
                                     : kernels::shiftHslColoursPlain;
    ColourCache cache;
    // Each row in three steps: cache hits written and misses listed without a
    // branch, the misses converted together, then written and cached.
    const auto width = static_cast<std::size_t>(picture.width());
    std::vector<std::uint32_t> missed(width), missedAt(width), results(width);
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        std::uint8_t* row = picture.row(y);
        std::size_t misses = 0;
        std::uint8_t* p = row;
        for (std::size_t x = 0; x < width; ++x, p += 3) {
            const std::uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
            const ColourCache::Entry& e = cache.slot(colour);
            std::memcpy(p, &e.result, 3);
            missed[misses] = colour;
            missedAt[misses] = static_cast<std::uint32_t>(x);
            misses += e.key != (colour | ColourCache::kValid);
        }
        convert(missed.data(), results.data(), misses, shift);
        for (std::size_t i = 0; i < misses; ++i) {
            ColourCache::Entry& e = cache.slot(missed[i]);
            e.key = missed[i] | ColourCache::kValid;
            e.result = results[i];
            std::memcpy(row + 3 * std::size_t{missedAt[i]}, &results[i], 3);
        }
    }
}

void adjustHue(Raster& picture, int value)
{
    shiftHslWith(fastestKernelVersion(), picture, {HslShift::Component::Hue, value});
}

void adjustSaturation(Raster& picture, int value)
{
    shiftHslWith(fastestKernelVersion(), picture, {HslShift::Component::Saturation, value});
}

void adjustBrightness(Raster& picture, int value)
{
    shiftHslWith(fastestKernelVersion(), picture, {HslShift::Component::Lightness, value});
}

}  // namespace qv
