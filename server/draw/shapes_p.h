// Building blocks shared by the shapes of the rasteriser.
//
// Wide pens work on doubled coordinates, where pixel (x, y) has its centre at
// (2x + 1, 2y + 1) and a pen of width w has the radius w. A path point lies on
// a pixel centre for odd widths and on a pixel corner for even ones, so that a
// straight stroke covers exactly w rows or columns.
#pragma once

#include "draw/span_painter.h"
#include "draw/wide_math.h"

namespace qv {

// Every pixel whose centre lies within `radius` of the segment a-b (all in
// doubled coordinates): a stroke with round caps.
void fillCapsule(const SpanPainter& painter, raster_math::Int128 ax, raster_math::Int128 ay,
                 raster_math::Int128 bx, raster_math::Int128 by, raster_math::Int128 radius);

}  // namespace qv
