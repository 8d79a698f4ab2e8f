// Hue, saturation and lightness shifts: each pixel goes through RgbToHsl, has
// one component moved, and comes back through HslToRgb.
#include <cstdint>
#include <cstring>

#include "adjust/color_adjust.h"
#include "adjust/hsl_tables.h"

namespace qv {

namespace {

bool acceptedShift(int value, int limit)
{
    return value != 0 && value >= -limit && value <= limit;
}

// shift: Hsl -> Hsl. A run of equal pixels is converted once.
template <class Shift>
void shiftHsl(Raster& picture, Shift shift)
{
    picture.convertTo24();
    const HslTables& tables = HslTables::instance();
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* p = picture.row(y);
        std::uint32_t lastIn = 0xFFFFFFFF;
        std::uint8_t lastOut[3] = {};
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t in = p[0] | (p[1] << 8) | (p[2] << 16);
            if (in != lastIn) {
                lastIn = in;
                const Hsl hsl = shift(tables.toHsl(p[2], p[1], p[0]));
                tables.toBgr(hsl.h, hsl.s, hsl.l, lastOut);
            }
            std::memcpy(p, lastOut, 3);
        }
    }
}

}  // namespace

void SetHue(Raster& picture, int value)
{
    if (!acceptedShift(value, 180))
        return;
    shiftHsl(picture, [value](Hsl c) {
        c.h += value;
        if (c.h > 359)
            c.h -= 360;
        if (c.h < 0)
            c.h += 360;
        return c;
    });
}

void SetSaturation(Raster& picture, int value)
{
    if (!acceptedShift(value, 100))
        return;
    shiftHsl(picture, [value](Hsl c) {
        c.s += value;
        if (c.s > 99)
            c.s = 99;
        if (c.s < 0)
            c.s = 0;
        return c;
    });
}

void SetBrightness(Raster& picture, int value)
{
    if (!acceptedShift(value, 100))
        return;
    // A lightness below 0 is out of HslToRgb's range and gives black, as 0 does.
    shiftHsl(picture, [value](Hsl c) {
        c.l += value;
        if (c.l > 99)
            c.l = 99;
        return c;
    });
}

}  // namespace qv
