// RgbToHsl and HslToRgb for whole pictures: tables and integer arithmetic that
// give exactly the results of the two conversions, at a fraction of the cost.
#pragma once

#include <cstdint>

#include "adjust/hsl.h"

namespace qv {

class HslTables {
public:
    // Built once, on first use; read-only afterwards.
    static const HslTables& instance();

    Hsl toHsl(int red, int green, int blue) const
    {
        int max, min, diff, base;
        if (red >= green && red >= blue) {
            max = red;
            min = green < blue ? green : blue;
            diff = green - blue;
            base = 0;
        } else if (green >= blue) {
            max = green;
            min = red < blue ? red : blue;
            diff = blue - red;
            base = 120;
        } else {
            max = blue;
            min = red < green ? red : green;
            diff = red - green;
            base = 240;
        }
        const int pair = max * 256 + min;
        Hsl out{0, saturationOf_[pair], lightnessOf_[pair]};
        if (max == min)
            return out;
        // The hue in half degrees times d is exact in integers: round it here
        // unless it lies on a tie, where only the floating-point formula knows
        // which way its rounding errors tip it.
        const int d = max - min;
        int twice = 120 * diff + 2 * base * d;
        if (twice < 0)
            twice += 720 * d;
        const unsigned q = static_cast<unsigned>(twice) / static_cast<unsigned>(d);
        const unsigned r = static_cast<unsigned>(twice) - q * static_cast<unsigned>(d);
        if (r == 0 && (q & 1))
            return RgbToHsl(red, green, blue);
        out.h = static_cast<int>((q + 1) >> 1);
        if (out.h == 360)
            out.h = 0;
        return out;
    }

    // Writes HslToRgb(h, s, l) as blue, green, red.
    void toBgr(int h, int s, int l, std::uint8_t* bgr) const
    {
        if (static_cast<unsigned>(h) > 359 || static_cast<unsigned>(s) > 100 ||
            static_cast<unsigned>(l) > 100) {
            bgr[0] = bgr[1] = bgr[2] = 0;
            return;
        }
        const std::uint8_t* pure = pure_[h];
        const std::uint8_t* sat = saturate_[s];
        const std::uint8_t* light = lighten_[l];
        bgr[0] = light[sat[pure[0]]];
        bgr[1] = light[sat[pure[1]]];
        bgr[2] = light[sat[pure[2]]];
    }

private:
    HslTables();

    std::uint8_t saturationOf_[256 * 256] = {};  // by max * 256 + min of the channels
    std::uint8_t lightnessOf_[256 * 256] = {};
    std::uint8_t pure_[360][3] = {};             // blue, green, red
    std::uint8_t saturate_[101][256] = {};
    std::uint8_t lighten_[101][256] = {};
};

}  // namespace qv
