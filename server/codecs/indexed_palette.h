// The colour table an indexed picture is written with.
#pragma once

#include <vector>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

// The table of a 1-, 4- or 8-bit raster as a file can carry it: the raster's
// own entries, at most 2^bits of them. When a pixel refers past the end of the
// table, or when fullSize is asked for, the table is filled up to 2^bits
// entries with black, the colour such a pixel shows (Raster::pixel).
std::vector<Color> paletteForIndexes(const Raster& picture, bool fullSize);

}  // namespace qv
