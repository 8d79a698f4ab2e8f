// Hue, saturation and lightness shifts of a whole picture, a row at a time,
// and the plain kernel with its cache of converted colours.
#include <cstdint>
#include <cstring>

#include "adjust/color_adjust.h"
#include "adjust/hsl_shift.h"
#include "adjust/hsl_tables.h"

namespace qv {

namespace kernels {

void PlainHslShift::shiftRow(std::uint8_t* bgr, std::size_t n)
{
    // In three steps: cache hits written and misses listed without a branch,
    // the misses converted together, then written and cached.
    missed_.resize(n);
    missedAt_.resize(n);
    std::size_t misses = 0;
    std::uint8_t* p = bgr;
    for (std::size_t x = 0; x < n; ++x, p += 3) {
        const std::uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
        const Entry& e = slot(colour);
        std::memcpy(p, &e.result, 3);
        missed_[misses] = colour;
        missedAt_[misses] = static_cast<std::uint32_t>(x);
        misses += e.key != (colour | kValid);
    }
    const HslTables& tables = HslTables::instance();
    for (std::size_t i = 0; i < misses; ++i) {
        const std::uint32_t colour = missed_[i];
        const Hsl hsl = shift_(tables.toHsl(static_cast<int>(colour >> 16),
                                            static_cast<int>((colour >> 8) & 0xff),
                                            static_cast<int>(colour & 0xff)));
        std::uint8_t result[4] = {};
        tables.toBgr(hsl.h, hsl.s, hsl.l, result);
        Entry& e = slot(colour);
        e.key = colour | kValid;
        std::memcpy(&e.result, result, 4);
        std::memcpy(bgr + 3 * std::size_t{missedAt_[i]}, result, 3);
    }
}

}  // namespace kernels

void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift)
{
    picture.convertTo24();
    const auto width = static_cast<std::size_t>(picture.width());
    if (version == KernelVersion::Avx512Vbmi && kernelVersionAvailable(version)) {
        for (int y = 0; y < picture.height(); ++y) {
            checkDeadline();
            kernels::shiftHslPixelsVector(picture.row(y), width, shift);
        }
        return;
    }
    kernels::PlainHslShift plain(shift);
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        plain.shiftRow(picture.row(y), width);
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
