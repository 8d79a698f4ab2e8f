// RgbToHsl and HslToRgb for whole pictures: tables and integer arithmetic that
// give exactly the results of the two conversions, at a fraction of the cost.
#pragma once

#include <algorithm>
#include <cstdint>

#include "adjust/hsl.h"

namespace qv {

class HslTables {
public:
    // Built once, on first use; read-only afterwards.
    static const HslTables& instance();

    Hsl toHsl(int red, int green, int blue) const
    {
        // Selects rather than branches: in a photograph the largest channel
        // changes unpredictably from pixel to pixel. Ties go to red, then green.
        const bool redIsMax = red >= green && red >= blue;
        const bool greenIsMax = !redIsMax && green >= blue;
        const int max = redIsMax ? red : (greenIsMax ? green : blue);
        const int min = std::min(red, std::min(green, blue));
        const int diff = redIsMax ? green - blue : (greenIsMax ? blue - red : red - green);
        const int base = redIsMax ? 0 : (greenIsMax ? 240 : 480);  // twice the sector's start
        const unsigned sl = saturationAndLightnessOf_[max * 256 + min];
        Hsl out{0, static_cast<int>(sl & 0xff), static_cast<int>(sl >> 8)};
        if (max == min)
            return out;
        // Twice the hue, times d, is exact in integers: round it here unless
        // it lies on a tie, where only the floating-point formula knows which
        // way its rounding errors tip it.
        const unsigned d = static_cast<unsigned>(max - min);
        int twice = 120 * diff + base * static_cast<int>(d);
        if (twice < 0)
            twice += 720 * static_cast<int>(d);
        const unsigned q = quotient(static_cast<unsigned>(twice), d);
        const unsigned r = static_cast<unsigned>(twice) - q * d;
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
        const std::uint32_t pure = pure_[h];
        const std::uint8_t* sat = saturate_ + s * 256;
        const std::uint8_t* light = lighten_ + l * 256;
        bgr[0] = light[sat[pure & 0xff]];
        bgr[1] = light[sat[(pure >> 8) & 0xff]];
        bgr[2] = light[sat[(pure >> 16) & 0xff]];
    }

    // Tables of 128 bytes for a vector version, which reads them by byte
    // permutes of a 7-bit index.
    struct Permutable {
        // The pure colour's channel that changes along a 60-degree sector, by
        // the hue's offset k = 0..60 in the sector: rising at k, falling at
        // 64 + k.
        const std::uint8_t* hueRamps;
        // SaturateChannel(0, s) and SaturateChannel(255, s), by s.
        const std::uint8_t* saturatedBlack;
        const std::uint8_t* saturatedWhite;
        // LightenChannel(c, l) is c * l / 50 below l = 50 and (c * (100 - l) +
        // 255 * (l - 50)) / 50 from there up, rounded; where that lies half-way
        // between two integers, the conversion's rounding errors take it to
        // the even one, except for at most one channel at some l, which goes
        // to the odd one. By l: that channel, or else one that never lies
        // half-way at that l.
        const std::uint8_t* oddHalfChannel;
    };
    Permutable permutable() const { return {hueRamps_, saturatedBlack_, saturatedWhite_, oddHalfChannel_}; }

private:
    HslTables();

    // n / d for n < 2^18 and 0 < d < 256 as a multiplication: with
    // m = ceil(2^32 / d), (n m) >> 32 is exact while n d < 2^32.
    unsigned quotient(unsigned n, unsigned d) const
    {
        return static_cast<unsigned>((static_cast<std::uint64_t>(n) * reciprocal_[d]) >> 32);
    }

    // By max * 256 + min of the channels: saturation | lightness << 8, in one
    // table so that a colour costs one memory access for both.
    std::uint16_t saturationAndLightnessOf_[256 * 256] = {};
    std::uint32_t pure_[360] = {};
    std::uint8_t saturate_[101 * 256] = {};
    std::uint8_t lighten_[101 * 256] = {};
    alignas(64) std::uint8_t hueRamps_[128] = {};
    alignas(64) std::uint8_t saturatedBlack_[128] = {};
    alignas(64) std::uint8_t saturatedWhite_[128] = {};
    alignas(64) std::uint8_t oddHalfChannel_[128] = {};
    std::uint64_t reciprocal_[256] = {};
};

}  // namespace qv
