// Bilinear resampling in 15-bit fixed point.
#pragma once

#include "base/raster.h"

namespace qv {

// Fills every pixel of target (24-bit) from source (24-bit) by bilinear
// interpolation. The step is ((size - 1) * 32768) div target size, rounded
// down, so the last target pixel samples a little before the source's last.
void ResampleBilinear(const Raster& source, Raster& target);

}  // namespace qv
