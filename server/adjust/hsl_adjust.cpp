// Hue, saturation and lightness shifts of a whole picture, a row at a time,
// and the plain kernel.
#include <cstdint>

#include "adjust/color_adjust.h"
#include "adjust/hsl_shift.h"
#include "adjust/hsl_tables.h"

namespace qv {

namespace kernels {

void shiftHslPixelsPlain(std::uint8_t* bgr, std::size_t n, HslShift shift)
{
    const HslTables& tables = HslTables::instance();
    for (std::uint8_t* p = bgr; p != bgr + 3 * n; p += 3) {
        const Hsl hsl = shift(tables.toHsl(p[2], p[1], p[0]));
        tables.toBgr(hsl.h, hsl.s, hsl.l, p);
    }
}

}  // namespace kernels

void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift)
{
    picture.convertTo24();
    const auto shiftRow = version == KernelVersion::Avx512Vbmi && kernelVersionAvailable(version)
                              ? kernels::shiftHslPixelsVector
                              : kernels::shiftHslPixelsPlain;
    const auto width = static_cast<std::size_t>(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        shiftRow(picture.row(y), width, shift);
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
