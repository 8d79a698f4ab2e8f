// Geometry of the working picture: scaling, mirroring, turning, cropping.
// Each brings the picture to 24 bits. Scaling, turning and cropping build the
// result in a new raster and then replace the picture by it; a failure (a
// result past the pixel ceiling, memory exhausted) throws Error and leaves the
// picture as it was. The mirrors work in place.
#pragma once

#include "adjust/sampling.h"
#include "base/color.h"
#include "base/raster.h"

namespace qv {

// Scales to newWidth x newHeight, both above 0.
void resize(Raster& picture, int newWidth, int newHeight, Sampling sampling);

void flipHorizontally(Raster& picture);  // left to right
void flipVertically(Raster& picture);    // top to bottom

// Turns clockwise by angle degrees. 90, 180 and 270 are exact quarter turns;
// every other angle (0, 360, -90 included) goes through the fixed-point
// rotation onto a background of the bounding box's size.
void rotate(Raster& picture, int angle, Color background, Sampling sampling);

// Keeps columns x1..x2-1 and rows y1..y2-1. A corner outside the picture moves
// to its edge: x1, y1 to 0, x2, y2 to the far edge. A rectangle left empty
// after that (x2 <= x1 or y2 <= y1) changes nothing, and so does a failure to
// make the new raster: cropping never fails.
void crop(Raster& picture, int x1, int y1, int x2, int y2);

}  // namespace qv
