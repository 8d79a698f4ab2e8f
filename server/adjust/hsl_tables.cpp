// Building the HSL conversion tables from the conversions themselves.
#include "adjust/hsl_tables.h"

namespace qv {

// Fills every table by calling the conversions themselves over each input the tables cover, so
// lookups give their results by construction; instance builds the one object on first call, as a
// function-local static.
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
            // Red as the largest channel and green and blue as the smallest gives the saturation
            // and lightness shared by every colour with that max and min; only min <= max is
            // filled.
            const Hsl hsl = RgbToHsl(max, min, min);
            saturationAndLightnessOf_[max * 256 + min] = static_cast<std::uint16_t>(hsl.s | hsl.l << 8);
        }
    }
    for (std::uint64_t d = 1; d < 256; ++d)
        reciprocal_[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    for (int h = 0; h < 360; ++h) {
        const PureColor c = HuePureColor(h);
        pure_[h] = static_cast<std::uint32_t>(c.blue | c.green << 8 | c.red << 16);
    }
    for (int k = 0; k <= 60; ++k) {
        hueRamps_[k] = static_cast<std::uint8_t>(HuePureColor(k).green);
        // The rising ramp fills indexes 0..60 and the falling one 64..124, matching the sector bit
        // that the vector version ORs in at bit 6.
        hueRamps_[64 + k] = static_cast<std::uint8_t>(HuePureColor(60 + k).red);
    }
    for (int p = 0; p <= 100; ++p) {
        for (int c = 0; c < 256; ++c) {
            saturate_[p * 256 + c] = static_cast<std::uint8_t>(SaturateChannel(c, p));
            lighten_[p * 256 + c] = static_cast<std::uint8_t>(LightenChannel(c, p));
        }
    }
    for (int s = 0; s <= 100; ++s) {
        saturatedBlack_[s] = saturate_[s * 256];
        saturatedWhite_[s] = saturate_[s * 256 + 255];
    }
    for (int l = 0; l <= 100; ++l) {
        int odd = -1;
        int neverHalf = -1;
        for (int c = 0; c < 256; ++c) {
            // A remainder of 25 marks a half-way result: l = 1, c = 25 gives 25, which is half of
            // 50.
            const int fifty = l < 50 ? c * l : c * (100 - l) + 255 * (l - 50);  // 50 times the exact result
            if (fifty % 50 != 25)
                neverHalf = neverHalf < 0 ? c : neverHalf;
            else if (lighten_[l * 256 + c] % 2 != 0)
                odd = c;
        }
        // Takes the last odd-going channel, or else the first one that is never half-way at this
        // l.
        oddHalfChannel_[l] = static_cast<std::uint8_t>(odd >= 0 ? odd : neverHalf);
    }
}

}  // namespace qv
