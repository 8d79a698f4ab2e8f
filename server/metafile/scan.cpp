// The player's polygons, in floating point, through the shared scan converter.
#include "metafile/scan.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::metafile {

namespace {

// Coordinates are held this far beyond any picture so that they convert to
// int safely.
constexpr double kCoordinateLimit = 1 << 29;

int pixelStart(double v)
{
    return static_cast<int>(std::ceil(std::clamp(v, -kCoordinateLimit, kCoordinateLimit) - 0.5));
}

// An edge in picture pixels: x at the centre line of its first row and the
// change of x per row.
struct Edge {
    std::int64_t top, bottom;
    int direction;
    double x0, slope;

    std::int64_t firstPixelAtOrRight(std::int64_t y) const
    {
        return pixelStart(x0 + static_cast<double>(y - top) * slope);
    }
};

bool finite(const Polygon& p)
{
    return std::all_of(p.begin(), p.end(), [](PointD q) { return std::isfinite(q.x) && std::isfinite(q.y); });
}

}  // namespace

void scanPolygons(std::span<const Polygon> polygons, FillRule rule, int top, int bottom, WorkBudget& budget,
                  const std::function<void(int y, std::span<const Span> runs)>& row)
{
    std::vector<Edge> edges;
    for (const Polygon& poly : polygons) {
        if (poly.size() < 3 || !finite(poly))
            continue;
        budget.charge(poly.size());
        for (std::size_t i = 0; i < poly.size(); ++i) {
            PointD a = poly[i];
            PointD b = poly[(i + 1) % poly.size()];
            if (a.y == b.y)
                continue;
            int direction = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                direction = -1;
            }
            // Rows whose centre y + 0.5 lies in [a.y, b.y).
            const int first = std::max(pixelStart(a.y), top);
            const int last = std::min(pixelStart(b.y) - 1, bottom - 1);
            if (first > last)
                continue;
            const double slope = (b.x - a.x) / (b.y - a.y);
            edges.push_back({first, last + 1, direction, a.x + (first + 0.5 - a.y) * slope, slope});
        }
    }

    ScanConverter<Edge> converter(std::move(edges), rule);
    std::vector<Span> runs;
    for (std::optional<std::int64_t> y = converter.nextRow(top); y; y = converter.nextRow(*y + 1)) {
        budget.charge(converter.moveTo(*y) + 1);
        runs.clear();
        converter.forEachRun([&runs](std::int64_t left, std::int64_t right) {
            runs.push_back({static_cast<int>(left), static_cast<int>(right)});
        });
        if (!runs.empty())
            row(static_cast<int>(*y), runs);
    }
}

Region regionFromPolygons(std::span<const Polygon> polygons, FillRule rule, int top, int bottom,
                          WorkBudget& budget)
{
    std::vector<std::vector<Span>> rows;
    int firstRow = 0;
    scanPolygons(polygons, rule, top, bottom, budget, [&](int y, std::span<const Span> runs) {
        budget.charge(runs.size() * sizeof(Span));  // the region's memory
        if (rows.empty())
            firstRow = y;
        rows.resize(static_cast<std::size_t>(y - firstRow) + 1);
        rows.back().assign(runs.begin(), runs.end());
    });
    return Region::fromRows(firstRow, rows);
}

}  // namespace qv::metafile
