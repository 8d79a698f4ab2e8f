// Ellipses: the pixels whose centres lie inside the ellipse inscribed in the
// rectangle; outlines as the ring of edge pixels (one pixel wide) or as the
// band between two ellipses around the pen's path (wide pens).
#include <algorithm>
#include <cstdint>

#include "draw/rasterizer.h"
#include "draw/shape_rows.h"
#include "draw/shapes_p.h"

namespace qv {

using raster_math::Int128;

namespace {

void fillEllipse(const SpanPainter& painter, const Ellipse& e)
{
    std::int64_t firstRow, lastRow, x0, x1;
    e.rows(painter.height(), firstRow, lastRow);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        checkDeadline();
        if (e.row(y, x0, x1))
            painter.span(y, x0, x1);
    }
}

// The pixels of the ellipse that have a neighbour above, below, left or right
// outside it: a closed, 8-connected ring one pixel wide.
void outlineEdgePixels(const SpanPainter& painter, const Ellipse& e)
{
    struct Run {
        bool present = false;
        std::int64_t first = 0, last = 0;
    };
    auto runOf = [&e](std::int64_t y) {
        Run r;
        r.present = e.row(y, r.first, r.last);
        return r;
    };
    std::int64_t firstRow, lastRow;
    e.rows(painter.height(), firstRow, lastRow);
    Run above = runOf(firstRow - 1), here = runOf(firstRow);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        checkDeadline();
        const Run below = runOf(y + 1);
        if (here.present) {
            // Interior pixels: inside in this row (not at its ends) and in the
            // rows above and below.
            std::int64_t inner0 = here.first + 1, inner1 = here.last - 1;
            if (above.present && below.present) {
                inner0 = std::max({inner0, above.first, below.first});
                inner1 = std::min({inner1, above.last, below.last});
            } else {
                inner1 = inner0 - 1;
            }
            if (inner0 > inner1) {
                painter.span(y, here.first, here.last);
            } else {
                painter.span(y, here.first, inner0 - 1);
                painter.span(y, inner1 + 1, here.last);
            }
        }
        above = here;
        here = below;
    }
}

// The pixels inside `outer` but not inside `inner`.
void fillRing(const SpanPainter& painter, const Ellipse& outer, const Ellipse& inner)
{
    std::int64_t firstRow, lastRow;
    outer.rows(painter.height(), firstRow, lastRow);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        checkDeadline();
        std::int64_t x0, x1, hole0, hole1;
        if (!outer.row(y, x0, x1))
            continue;
        if (inner.row(y, hole0, hole1)) {
            painter.span(y, x0, hole0 - 1);
            painter.span(y, hole1 + 1, x1);
        } else {
            painter.span(y, x0, x1);
        }
    }
}

}  // namespace

void DrawEllipse(Raster& raster, Rect corners, std::optional<Color> fill, std::optional<Stroke> outline)
{
    // The ellipse through the rectangle's outer edges, in doubled coordinates.
    const Ellipse shape = Ellipse::inscribed(corners);
    if (shape.empty())
        return;
    if (fill)
        fillEllipse(SpanPainter(raster, *fill), shape);
    if (!outline)
        return;

    const SpanPainter painter(raster, outline->color);
    if (outline->width <= 1) {
        outlineEdgePixels(painter, shape);
        return;
    }
    // The pen's path runs through the centres of the outermost pixels for odd
    // widths and along the rectangle's edges for even ones, as for rectangles.
    const Int128 width = outline->width;
    const Int128 inset = width % 2;
    const Ellipse outer{shape.cx, shape.cy, shape.a - inset + width, shape.b - inset + width};
    const Ellipse inner{shape.cx, shape.cy, shape.a - inset - width, shape.b - inset - width};
    fillRing(painter, outer, inner);
}

}  // namespace qv
