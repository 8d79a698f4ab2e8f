// The gradient painter: a colour gradient in one of twelve layouts, built
// from flat-coloured shapes with the drawing surface's fill rules, each shape
// one step further from the start colour.
#pragma once

#include "base/color.h"
#include "base/raster.h"
#include "draw/rasterizer.h"

namespace qv {

// The layouts, by number:
//  1 vertical stripes, left to right        7 diagonal bands from the top left
//  2 horizontal stripes, top to bottom      8 diagonal bands from the top right
//  3 concentric ellipses, centre last       9 diagonal bands from the bottom right
//  4 concentric rectangles, centre last    10 diagonal bands from the bottom left
//  5 horizontal stripes mirrored about     11 fan of triangles around the centre
//    the middle row                        12 nested kites toward the diagonal
//  6 vertical stripes mirrored about          from bottom left to top right
//    the middle column
// Any other number paints layout 1.
constexpr int kGradientLayouts = 12;

// Paints the gradient from start to end over the area from (0, 0) to
// (area.right, area.bottom) of target (24 bits per pixel); area.left and
// area.top are not used. Each pixel of that area (clipped to target) takes
// the colour of the last shape that covers it, as if the shapes were painted
// in order onto a white picture: nothing of the old pixels survives and
// pixels no shape covers turn white.
void GradientFill(Raster& target, int layout, Color start, Rect area, Color end);

}  // namespace qv
