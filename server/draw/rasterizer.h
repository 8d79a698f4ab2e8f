// The rasteriser: lines, rectangles, ellipses and polygons on 24-bit rasters,
// in integers, with the conventions of the Windows drawing primitives.
//
// Coordinates are pixels, (0, 0) the top-left one; anything may lie outside
// the raster and is clipped. Shapes given by corners cover the columns
// left..right-1 and rows top..bottom-1: the right and bottom edges are left to
// the neighbour. Every function needs a 24-bit raster (it throws Error
// otherwise) and paints in copy mode.
#pragma once

#include <optional>
#include <span>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A solid pen: width 0 or 1 draws one pixel wide lines; wider pens have round
// caps and joins and are centred on the path.
struct Stroke {
    Color color = kBlack;
    int width = 1;
};

// A line from `from` to `to`. One pixel wide, the end point itself is not
// drawn (the next line of a polyline starts there). A wide pen covers every
// pixel within half its width of the segment, round caps included.
void StrokeLine(Raster& raster, Point from, Point to, Stroke pen);

// A rectangle with the corners given in any order: the interior filled with
// `fill`, the outline drawn with `outline`. A one-pixel outline runs along the
// outermost pixels of the shape; a wide one is centred on that path, so half of
// it lies outside the rectangle.
void DrawRectangle(Raster& raster, Rect corners, std::optional<Color> fill, std::optional<Stroke> outline);

// The ellipse inscribed in the rectangle (corners in any order), filled and
// outlined as DrawRectangle does. Its pixels are symmetric about both of the
// rectangle's middle lines, and an outline of any width is a closed ring.
void DrawEllipse(Raster& raster, Rect corners, std::optional<Color> fill, std::optional<Stroke> outline);

// Fills a polygon with corners on pixel corners, alternate (even-odd) rule:
// a pixel is filled when its centre lies inside; pixels on the right and bottom
// boundary belong to the neighbour. Fewer than three points fill nothing.
void FillPolygon(Raster& raster, std::span<const Point> corners, Color color);

}  // namespace qv
