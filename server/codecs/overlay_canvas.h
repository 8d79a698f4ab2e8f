// The canvas that pictures drawn over their target (GIF images, icons) land
// on: the target at 24 bits per pixel, given the picture's size by the
// resizing rule (top-left content kept, new area in the fill colour).
#pragma once

#include "base/color.h"
#include "base/raster.h"

namespace qv {

// A new raster; the target is not changed. Throws Error when the size passes
// the pixel ceiling.
Raster overlayCanvas(const Raster& target, int width, int height, Color fill);

}  // namespace qv
