// The halftone palette: a fixed table of 256 colours, and the reduction of a
// raster to indices into it. Entries 0..215 are the 6 x 6 x 6 colour cube
// with levels 0, 51, 102, 153, 204 and 255 (index 36 r + 6 g + b over the
// level numbers); entries 216..255 are the 40 greys round(k * 255 / 45) for
// k = 1..44 that the cube lacks (k not a multiple of 9), darkest first.
// A colour maps to the entry nearest to it in squared RGB distance, the lower
// index on a tie: similar colours share an index and the mapping is fixed.
#pragma once

#include <array>
#include <cstdint>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

const std::array<Color, 256>& halftonePalette();

// The index of the palette entry nearest to (red, green, blue).
std::uint8_t halftoneIndex(int red, int green, int blue);

// An 8-bit raster of the same size whose pixels are the halftone indices of
// source's pixels, with the halftone palette as its colour table.
Raster reduceToHalftone(const Raster& source);

}  // namespace qv
