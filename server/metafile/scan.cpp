// Active-edge scan conversion with the alternate and winding rules.
#include "metafile/scan.h"

#include <algorithm>
#include <cmath>

namespace qv::metafile {

namespace {

// Coordinates are held this far beyond any picture so that they convert to
// int safely.
constexpr double kCoordinateLimit = 1 << 29;

struct Edge {
    double x0, y0, slope;   // x at y0 and its change per row
    int firstRow, lastRow;
    int direction;
};

struct Crossing {
    double x;
    int direction;
};

int pixelStart(double v)
{
    return static_cast<int>(std::ceil(std::clamp(v, -kCoordinateLimit, kCoordinateLimit) - 0.5));
}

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
            edges.push_back({a.x + (first + 0.5 - a.y) * slope, static_cast<double>(first), slope, first, last,
                             direction});
        }
    }
    if (edges.empty())
        return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });

    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    std::vector<Span> runs;
    std::size_t next = 0;
    int y = edges.front().firstRow;
    while (next < edges.size() || !active.empty()) {
        if (active.empty() && edges[next].firstRow > y)
            y = edges[next].firstRow;
        while (next < edges.size() && edges[next].firstRow == y)
            active.push_back(&edges[next++]);
        budget.charge(active.size() + 1);

        crossings.clear();
        for (const Edge* e : active)
            crossings.push_back({e->x0 + (y - e->firstRow) * e->slope, e->direction});
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });

        runs.clear();
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += rule == FillRule::Winding ? crossings[i].direction : 1;
            const bool inside = rule == FillRule::Winding ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            const int left = pixelStart(crossings[i].x);
            const int right = pixelStart(crossings[i + 1].x);
            if (left >= right)
                continue;
            if (!runs.empty() && runs.back().right >= left)
                runs.back().right = std::max(runs.back().right, right);
            else
                runs.push_back({left, right});
        }
        if (!runs.empty())
            row(y, runs);

        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->lastRow <= y; }),
                     active.end());
        ++y;
    }
}

Region regionFromPolygons(std::span<const Polygon> polygons, FillRule rule, int top, int bottom,
                          WorkBudget& budget)
{
    std::vector<std::vector<Span>> rows;
    int firstRow = 0;
    scanPolygons(polygons, rule, top, bottom, budget, [&](int y, std::span<const Span> runs) {
        budget.charge(runs.size() * sizeof(Span));   // the region's memory
        if (rows.empty())
            firstRow = y;
        rows.resize(static_cast<std::size_t>(y - firstRow) + 1);
        rows.back().assign(runs.begin(), runs.end());
    });
    return Region::fromRows(firstRow, rows);
}

}  // namespace qv::metafile
