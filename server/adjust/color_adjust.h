// Colour adjustments of a whole picture, in place; the size never changes.
// Each brings the picture to 24 bits first and takes an accepted value only:
// every other value (0 included) means no change, which the caller decides
// without touching the picture.
#pragma once

#include "base/raster.h"

namespace qv {

// The accepted values.
constexpr bool acceptedHueShift(int value)
{
    return value != 0 && value >= -180 && value <= 180;
}
constexpr bool acceptedPercentShift(int value)
{
    return value != 0 && value >= -100 && value <= 100;
}

// Through the HSL model: every pixel is quantised to the integer HSL triple and
// back, so even the smallest change alters colours slightly.
void adjustHue(Raster& picture, int value);         // -180..-1, 1..180: degrees added to the hue
void adjustSaturation(Raster& picture, int value);  // -100..-1, 1..100: added, result capped to 0..99
void adjustBrightness(Raster& picture, int value);  // -100..-1, 1..100: added, capped at 99

// Per channel, integer arithmetic.
void adjustContrast(Raster& picture, int value);  // -100..-1, 1..100: away from (or toward) 127
void adjustDarkness(Raster& picture, int value);  // -100..-1, 1..100: scales down (or up)
void makeGray(Raster& picture);                   // (77 R + 151 G + 28 B) >> 8 in every channel

}  // namespace qv
