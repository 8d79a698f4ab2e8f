// Hue, saturation and lightness shifts of a whole picture: the plain version
// with its cache of converted colours, and the choice between it and the
// vector kernel.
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
// cheaper than converting it again one by one.
class ColourCache {
public:
    static constexpr int kBits = 16;

    // The slot for colour 0x00RRGGBB; its entry holds the colour's result if
    // its key matches.
    struct Entry {
        std::uint32_t key = 0;  // colour | kValid, 0 when empty
        std::uint8_t bgr[4] = {};
    };
    static constexpr std::uint32_t kValid = 1u << 24;

    Entry& slot(std::uint32_t colour) { return entries_[(colour * 2654435761u) >> (32 - kBits)]; }

private:
    std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << kBits);
};

void shiftHslPlain(Raster& picture, HslShift shift)
{
    const HslTables& tables = HslTables::instance();
    ColourCache cache;
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
            ColourCache::Entry& e = cache.slot(colour);
            if (e.key != (colour | ColourCache::kValid)) {
                e.key = colour | ColourCache::kValid;
                const Hsl hsl = shift(tables.toHsl(p[2], p[1], p[0]));
                tables.toBgr(hsl.h, hsl.s, hsl.l, e.bgr);
            }
            std::memcpy(p, e.bgr, 3);
        }
    }
}

void shiftHslVector(Raster& picture, HslShift shift)
{
    const auto width = static_cast<std::size_t>(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        kernels::shiftHslPixelsVector(picture.row(y), width, shift);
    }
}

}  // namespace

void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift)
{
    picture.convertTo24();
    if (version == KernelVersion::Avx512Vbmi && kernelVersionAvailable(version))
        shiftHslVector(picture, shift);
    else
        shiftHslPlain(picture, shift);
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
