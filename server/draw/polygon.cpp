// Polygons filled by the alternate rule, sampled at pixel centres.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "draw/rasterizer.h"
#include "draw/shapes_p.h"

namespace qv {

using raster_math::ceilDiv;
using raster_math::Int128;

namespace {

// Where an edge crosses the centre line of a row, as the doubled x value
// numerator / denominator (denominator > 0).
struct Crossing {
    Int128 numerator;
    Int128 denominator;
};

bool crossesBefore(const Crossing& p, const Crossing& q)
{
    return p.numerator * q.denominator < q.numerator * p.denominator;
}

// The first pixel whose centre lies at or right of the crossing.
std::int64_t firstPixelAtOrRight(const Crossing& c)
{
    // 2x + 1 >= n / d  <=>  x >= (n - d) / 2d.
    return static_cast<std::int64_t>(ceilDiv(c.numerator - c.denominator, 2 * c.denominator));
}

}  // namespace

void FillPolygon(Raster& raster, std::span<const Point> corners, Color color)
{
    const SpanPainter painter(raster, color);
    if (corners.size() < 3)
        return;
    std::int64_t minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minY = std::min<std::int64_t>(minY, p.y);
        maxY = std::max<std::int64_t>(maxY, p.y);
    }
    // Row y samples at y + 1/2, so rows minY..maxY-1 can be inside.
    const std::int64_t firstRow = std::max<std::int64_t>(minY, 0);
    const std::int64_t lastRow = std::min<std::int64_t>(maxY - 1, painter.height() - 1);

    std::vector<Crossing> crossings;
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        checkDeadline();
        crossings.clear();
        const Int128 sample = 2 * y + 1;   // doubled y of the row's centre line
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            // Corners lie on whole coordinates and the sample line between
            // them, so it never passes through a corner.
            const Int128 ay = Int128{2} * a.y, by = Int128{2} * b.y;
            if ((sample < ay) == (sample < by))
                continue;
            Int128 denominator = Int128{b.y} - a.y;
            Int128 numerator = Int128{2} * a.x * denominator + (sample - ay) * (Int128{b.x} - a.x);
            if (denominator < 0) {
                denominator = -denominator;
                numerator = -numerator;
            }
            crossings.push_back({numerator, denominator});
        }
        std::sort(crossings.begin(), crossings.end(), crossesBefore);
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            painter.span(y, firstPixelAtOrRight(crossings[i]), firstPixelAtOrRight(crossings[i + 1]) - 1);
    }
}

}  // namespace qv
