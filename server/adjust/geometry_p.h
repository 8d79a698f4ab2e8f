// Helpers shared by the geometry routines.
#pragma once

#include "base/color.h"
#include "base/raster.h"

namespace qv {

// The picture's pixels at 24 bits without changing the picture: the picture
// itself when it is 24-bit, otherwise a converted copy kept in scratch.
const Raster& pixels24(const Raster& picture, Raster& scratch);

// The picture turned clockwise by 90, 180 or 270 degrees, pixels copied exactly.
Raster QuarterTurn(const Raster& source, int degrees);

// The picture turned by any angle onto a background, as rotate does for
// angles that are not quarter turns.
Raster FreeRotation(const Raster& source, int angle, Color background, bool smooth);

}  // namespace qv
