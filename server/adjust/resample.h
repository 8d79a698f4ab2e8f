// Scaling a picture into a target raster that already has its final size.
// Both routines read the source at 24 bits (another depth is read through a
// converted copy) and fill the whole target, which must be 24-bit.
#pragma once

#include "adjust/sampling.h"
#include "base/raster.h"

namespace qv {

// Box averaging. With sw x sh the source and W x H the target, target column i
// averages source columns floor(i sw / (W + 1)) .. floor((i + 1) sw / (W + 1))
// inclusive, rows likewise with H + 1, so neighbouring boxes share a border
// column and row; each channel's sum is divided by the pixel count, truncated.
// The last source columns and rows may never be read. Works for enlarging too.
void BoxResample(const Raster& source, Raster& target);

// Nearest-neighbour stretching: target pixel (i, j) copies the source pixel
// under its centre, ((2i + 1) sw / 2W, (2j + 1) sh / 2H) truncated. No colours
// are mixed; the same size copies the picture unchanged.
void StretchNearest(const Raster& source, Raster& target);

// A new width x height 24-bit raster holding source scaled by the routine that
// the sampling chooses for a source of that size. Throws Error
// when the new raster passes the pixel ceiling or memory runs out.
Raster ScaleRaster(const Raster& source, int width, int height, Sampling sampling);

}  // namespace qv
