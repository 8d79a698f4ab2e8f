// Colour adjustments of a whole picture, in place; the size never changes.
// Each brings the picture to 24 bits first. A value outside the accepted range
// (0 included) leaves the picture untouched and is no error.
#pragma once

#include "base/raster.h"

namespace qv {

// The accepted values; each method ignores every other value.
constexpr bool acceptedHueShift(int value) { return value != 0 && value >= -180 && value <= 180; }
constexpr bool acceptedPercentShift(int value) { return value != 0 && value >= -100 && value <= 100; }

// Through the HSL model: every pixel is quantised to the integer HSL triple and
// back, so even the smallest change alters colours slightly.
void SetHue(Raster& picture, int value);         // -180..-1, 1..180: degrees added to the hue
void SetSaturation(Raster& picture, int value);  // -100..-1, 1..100: added, result capped to 0..99
void SetBrightness(Raster& picture, int value);  // -100..-1, 1..100: added, capped at 99

// Per channel, integer arithmetic.
void SetContrast(Raster& picture, int value);    // -100..-1, 1..100: away from (or toward) 127
void SetDarkness(Raster& picture, int value);    // -100..-1, 1..100: scales down (or up)
void SetGray(Raster& picture);                   // (77 R + 151 G + 28 B) >> 8 in every channel

}  // namespace qv
