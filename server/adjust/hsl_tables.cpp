// Building the HSL conversion tables from the conversions themselves.
#include "adjust/hsl_tables.h"

namespace qv {

const HslTables& HslTables::instance()
{
    static const HslTables tables;
    return tables;
}

HslTables::HslTables()
{
    // Saturation and lightness depend only on the largest and smallest channel.
    for (int max = 0; max < 256; ++max) {
        for (int min = 0; min <= max; ++min) {
            const Hsl hsl = RgbToHsl(max, min, min);
            saturationAndLightnessOf_[max * 256 + min] = static_cast<std::uint16_t>(hsl.s | hsl.l << 8);
        }
    }
    for (std::uint64_t d = 1; d < 256; ++d)
        reciprocal_[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    for (int h = 0; h < 360; ++h) {
        const PureColor c = HuePureColor(h);
        pure_[h][0] = static_cast<std::uint8_t>(c.blue);
        pure_[h][1] = static_cast<std::uint8_t>(c.green);
        pure_[h][2] = static_cast<std::uint8_t>(c.red);
    }
    for (int p = 0; p <= 100; ++p) {
        for (int c = 0; c < 256; ++c) {
            saturate_[p][c] = static_cast<std::uint8_t>(SaturateChannel(c, p));
            lighten_[p][c] = static_cast<std::uint8_t>(LightenChannel(c, p));
        }
    }
}

}  // namespace qv
