// The pixel effects. Each takes the working picture's
// raster, first brings it to 24 bits per pixel and then changes its pixel
// values in place; size and format stay. Arguments are never range-checked:
// every value has a defined result. Failures throw qv::Error.
#pragma once

#include <cstdint>

#include "base/raster.h"

namespace qv {

// Point effects: each pixel from its own value alone.

// Every channel c becomes 255 - c.
void invertColor(Raster& raster);
// Adds RandomBelow(n) - n/2 (n = amount as unsigned) to each channel, three
// draws per pixel in the order blue, green, red, with 32-bit wrap-around
// before the clamp.
void addColorNoise(Raster& raster, std::int32_t amount);
// As addColorNoise with one draw per pixel added to all three channels.
void addMonoNoise(Raster& raster, std::int32_t amount);
// Applies SplitlightCurve to every channel `amount` times (none when <= 0).
void splitlight(Raster& raster, std::int32_t amount);
// Inverts every pixel whose channel mean (b + g + r) / 3 exceeds amount.
// Failures after the conversion to 24 bits are swallowed.
void solorize(Raster& raster, std::int32_t amount);
// Rounds every channel to the nearest multiple of amount (halves to even),
// clamped to 0..255; amount 0 leaves the picture as it is. Failures after the
// conversion to 24 bits are swallowed.
void posterize(Raster& raster, std::int32_t amount);

// Neighbourhood effects.

// Averages four samples at distance amount, in place, top to bottom and left
// to right, reading pixels already blurred. A negative amount or one of at
// least the height fails with "Scan line index out of range" before any pixel
// changes; 0 does nothing.
void splitBlur(Raster& raster, std::int32_t amount);
// amount + 1 passes of splitBlur(3); nothing for a negative amount.
void gaussianBlur(Raster& raster, std::int32_t amount);
// Fills each size x size block with the colour of its top-left pixel.
void mosaic(Raster& raster, std::int32_t size);
// Each channel of P[y][x] becomes ((255 - P[y+1][x+3]) + P[y][x]) >> 1, for
// all but the bottom row and the three rightmost columns.
void emboss(Raster& raster);
// amount x amount bilinear-shrunken copies of the picture from its top-left
// corner; nothing when amount <= 0 or a copy would be under 5 x 5 pixels.
// Failures after the conversion to 24 bits are swallowed.
void tile(Raster& raster, std::int32_t amount);
// Marks colour edges black, found on the halftone index picture, with up to
// `intensity` passes.
void trace(Raster& raster, std::int32_t intensity);

}  // namespace qv
