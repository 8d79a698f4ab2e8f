// The hue/saturation/lightness model of the colour adjusters: whole degrees
// and whole percents, converted from and to 8-bit RGB with the system's own
// formulas (the way back is not the textbook inverse).
#pragma once

#include "base/color.h"

namespace qv {

struct Hsl {
    int h;  // degrees, 0..359
    int s;  // percent, 0..100
    int l;  // percent, 0..100
};

// Double precision, in exactly this order of operations: many colours fall on
// a half-way tie, and another order or precision rounds them the other way.
Hsl RgbToHsl(int red, int green, int blue);

// Black for a triple outside 0..359, 0..100, 0..100.
Color HslToRgb(int h, int s, int l);

// The three steps of HslToRgb, each a function of few inputs, so that callers
// can tabulate them. h, s and l must be in range.
struct PureColor {
    int red, green, blue;
};
PureColor HuePureColor(int h);            // the colour on the hue hexagon
int SaturateChannel(int channel, int s);  // pulled toward 128
int LightenChannel(int channel, int l);   // pulled toward white or black

}  // namespace qv
