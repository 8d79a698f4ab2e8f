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
        if (ady > static_cast<UInt128>(b))
            return false;
        const UInt128 m = reach(ady);
        const Int128 lo = ceilDiv(cx - static_cast<Int128>(m) - 1, 2);
        const Int128 hi = floorDiv(cx + static_cast<Int128>(m) - 1, 2);
        if (lo > hi)
            return false;
        first = static_cast<std::int64_t>(lo);
        last = static_cast<std::int64_t>(hi);
        return true;
    }

private:
    // The largest offset m with m^2 b^2 <= a^2 (b^2 - dy^2), for |dy| <= b:
    // from a floating-point estimate, corrected by exact comparisons.
    UInt128 reach(UInt128 ady) const
    {
        constexpr Int128 kSmall = Int128{1} << 31;
        if (a < kSmall && b < kSmall) {
            // Every product stays below 2^124.
            const std::uint64_t ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
            const std::uint64_t dy = static_cast<std::uint64_t>(ady);
            const UInt128 limit = static_cast<UInt128>(ua * ua) * ((ub - dy) * (ub + dy));
            const std::uint64_t b2 = ub * ub;
            auto fits = [&](std::uint64_t m) { return static_cast<UInt128>(m * m) * b2 <= limit; };
            const double ratio = static_cast<double>(dy) / static_cast<double>(ub);
            std::uint64_t m = static_cast<std::uint64_t>(static_cast<double>(ua) * std::sqrt(1.0 - ratio * ratio));
            while (m > 0 && !fits(m))
                --m;
            while (fits(m + 1))
                ++m;
            return m;
        }
        // Far-off shapes: the products pass 2^128.
        const UInt128 ua = static_cast<UInt128>(a), ub = static_cast<UInt128>(b);
        const auto limit = raster_math::multiply(ua * ua, (ub - ady) * (ub + ady));
        const UInt128 b2 = ub * ub;
        auto fits = [&](UInt128 m) { return raster_math::lessOrEqual(raster_math::multiply(m * m, b2), limit); };
        const long double ratio = static_cast<long double>(ady) / static_cast<long double>(ub);
        UInt128 m = static_cast<UInt128>(static_cast<long double>(ua) * std::sqrt(1.0L - ratio * ratio));
        while (m > 0 && !fits(m))
            --m;
        while (fits(m + 1))
            ++m;
        return m;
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
    clippedRows(e, painter.height(), firstRow, lastRow);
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
    clippedRows(outer, painter.height(), firstRow, lastRow);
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
