// Ellipses: the pixels whose centres lie inside the ellipse inscribed in the
// rectangle; outlines as the ring of edge pixels (one pixel wide) or as the
// band between two ellipses around the pen's path (wide pens).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/rasterizer.h"
#include "draw/shapes_p.h"

namespace qv {

using raster_math::ceilDiv;
using raster_math::floorDiv;
using raster_math::Int128;
using raster_math::UInt128;

namespace {

// An axis-aligned ellipse in doubled coordinates: centre (cx, cy), semi-axes
// a and b. Pixel (x, y) belongs to it when its centre (2x + 1, 2y + 1) lies
// inside or on it.
struct Ellipse {
    Int128 cx = 0, cy = 0, a = 0, b = 0;

    bool empty() const { return a <= 0 || b <= 0; }

    // The pixels of row y that belong to the ellipse, first..last; false when
    // there are none. Depends on |2y + 1 - cy| only, so rows mirrored about the
    // centre get the same run, and the run is mirrored about cx.
    bool row(std::int64_t y, std::int64_t& first, std::int64_t& last) const
    {
        if (empty())
            return false;
        const Int128 dy = Int128{2} * y + 1 - cy;
        const UInt128 ady = raster_math::magnitude(dy);
        const UInt128 ua = static_cast<UInt128>(a), ub = static_cast<UInt128>(b);
        if (ady > ub)
            return false;
        // The largest offset m with m^2 b^2 <= a^2 (b^2 - dy^2); the products
        // pass 2^128 for far-off coordinates, hence the 256-bit comparison.
        const auto limit = raster_math::multiply(ua * ua, (ub - ady) * (ub + ady));
        const UInt128 b2 = ub * ub;
        auto fits = [&](UInt128 m) { return raster_math::lessOrEqual(raster_math::multiply(m * m, b2), limit); };
        const long double ratio = static_cast<long double>(ady) / static_cast<long double>(ub);
        UInt128 m = static_cast<UInt128>(static_cast<long double>(ua) * std::sqrt(1.0L - ratio * ratio));
        while (m > 0 && !fits(m))
            --m;
        while (fits(m + 1))
            ++m;
        const Int128 reach = static_cast<Int128>(m);
        const Int128 lo = ceilDiv(cx - reach - 1, 2), hi = floorDiv(cx + reach - 1, 2);
        if (lo > hi)
            return false;
        first = static_cast<std::int64_t>(lo);
        last = static_cast<std::int64_t>(hi);
        return true;
    }
};

// The rows of the raster that the ellipse can touch.
void clippedRows(const Ellipse& e, int height, std::int64_t& first, std::int64_t& last)
{
    first = static_cast<std::int64_t>(std::max<Int128>(0, ceilDiv(e.cy - e.b - 1, 2)));
    last = static_cast<std::int64_t>(std::min<Int128>(height - 1, floorDiv(e.cy + e.b - 1, 2)));
}

void fillEllipse(const SpanPainter& painter, const Ellipse& e)
{
    std::int64_t firstRow, lastRow, x0, x1;
    clippedRows(e, painter.height(), firstRow, lastRow);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        if (e.row(y, x0, x1))
            painter.span(y, x0, x1);
    }
}

// The pixels of the ellipse that have a neighbour above, below, left or right
// outside it: a closed, 8-connected ring one pixel wide.
void outlineEdgePixels(const SpanPainter& painter, const Ellipse& e)
{
    std::int64_t firstRow, lastRow;
    clippedRows(e, painter.height(), firstRow, lastRow);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        std::int64_t x0, x1, above0, above1, below0, below1;
        if (!e.row(y, x0, x1))
            continue;
        // Interior pixels: inside in this row (not at its ends) and in the rows
        // above and below.
        std::int64_t inner0 = x0 + 1, inner1 = x1 - 1;
        if (e.row(y - 1, above0, above1) && e.row(y + 1, below0, below1)) {
            inner0 = std::max({inner0, above0, below0});
            inner1 = std::min({inner1, above1, below1});
        } else {
            inner1 = inner0 - 1;
        }
        if (inner0 > inner1) {
            painter.span(y, x0, x1);
        } else {
            painter.span(y, x0, inner0 - 1);
            painter.span(y, inner1 + 1, x1);
        }
    }
}

// The pixels inside `outer` but not inside `inner`.
void fillRing(const SpanPainter& painter, const Ellipse& outer, const Ellipse& inner)
{
    std::int64_t firstRow, lastRow;
    clippedRows(outer, painter.height(), firstRow, lastRow);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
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
    const std::int64_t left = std::min(corners.left, corners.right);
    const std::int64_t right = std::max(corners.left, corners.right);
    const std::int64_t top = std::min(corners.top, corners.bottom);
    const std::int64_t bottom = std::max(corners.top, corners.bottom);
    if (left == right || top == bottom)
        return;

    // The ellipse through the rectangle's outer edges, in doubled coordinates.
    const Ellipse shape{left + right, top + bottom, right - left, bottom - top};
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
