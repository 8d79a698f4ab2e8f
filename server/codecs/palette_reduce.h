// Reduction of a 24-bit picture to 256 colours for GIF output.
#pragma once

#include "base/raster.h"

namespace qv {

// Counts the picture's colours from the bottom row up, each row left to
// right, in a table of at most 2049 colours; whenever a 2050th distinct colour
// turns up, one low bit is masked off (blue, red, green in turn) and counting
// starts over. The 256 most frequent table colours (ties: first met) become
// the palette, filled up with grey (128, 128, 128); every other table colour
// takes the nearest palette colour (sum of squared differences, lowest index
// on ties). No dithering.
//
// Returns an 8-bit raster of the same size whose palette has exactly 256
// entries. The picture must be 24 bits per pixel.
Raster ReduceToPalette(const Raster& picture);

}  // namespace qv
