// Conversions between RGB and the integer HSL triple.
#include "adjust/hsl.h"

#include <algorithm>

#include "adjust/rounding.h"

namespace qv {

namespace {

int nearest(double x)
{
    return static_cast<int>(roundHalfEven(x));
}

}  // namespace

Hsl RgbToHsl(int red, int green, int blue)
{
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    const double l = (max + min) / 2;
    double h = 0;
    double s = 0;
    if (max != min) {
        // Saturation divides the range by max + min for dark colours and by 2 - max - min for
        // light ones.
        s = l < 0.5 ? (max - min) / (max + min) : (max - min) / (2 - max - min);
        const double d = max - min;
        // Red is tested first and green second, so a tie for the maximum takes the earlier
        // formula.
        if (r == max)
            h = (g - b) / d;
        else if (g == max)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h = h / 6;
        if (h < 0)
            h = h + 1;
    }
    // A hue just under a full turn, such as 359.6, rounds to 360 and wraps to 0.
    int hue = nearest(h * 360);
    if (hue == 360)
        hue = 0;
    return {hue, nearest(s * 100), nearest(l * 100)};
}

PureColor HuePureColor(int h)
{
    // 4.25 is 255 / 60, one step per degree within each sixth of the hexagon. For example, h = 30
    // gives 127.5, which nearest then rounds.
    if (h <= 60)
        return {255, nearest(h * 4.25), 0};
    if (h <= 120)
        return {nearest(255 - (h - 60) * 4.25), 255, 0};
    if (h <= 180)
        return {0, 255, nearest((h - 120) * 4.25)};
    if (h <= 240)
        return {0, nearest(255 - (h - 180) * 4.25), 255};
    if (h <= 300)
        return {nearest((h - 240) * 4.25), 0, 255};
    return {255, 0, nearest(255 - (h - 300) * 4.25)};
}

int SaturateChannel(int channel, int s)
{
    // d is |s - 100| / 100. s = 100 leaves the channel as it is, and s = 0 gives 128 exactly.
    double d = (s - 100) / 100.0;
    if (d < 0)
        d = -d;
    return nearest(channel - (channel - 128) * d);
}

int LightenChannel(int channel, int l)
{
    // e runs from -1 to 1. l = 100 gives 255, l = 0 gives 0, and l = 50 returns the channel
    // unchanged.
    const double e = (l - 50) / 50.0;
    if (e > 0)
        return nearest((255 - channel) * e + channel);
    if (e < 0)
        return nearest(channel * e + channel);
    return channel;
}

Color HslToRgb(int h, int s, int l)
{
    if (h < 0 || h > 359 || s < 0 || s > 100 || l < 0 || l > 100)
        return kBlack;
    const PureColor pure = HuePureColor(h);
    return makeColor(LightenChannel(SaturateChannel(pure.red, s), l),
                     LightenChannel(SaturateChannel(pure.green, s), l),
                     LightenChannel(SaturateChannel(pure.blue, s), l));
}

}  // namespace qv
