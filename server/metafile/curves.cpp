// Curve flattening.
#include "metafile/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "metafile/limits.h"

namespace qv::metafile {

// About one segment per two pixels of perimeter: radius 10 gives 62.8 / 2, so 31; radius 1 gives
// 3.1, raised to 8. A non-finite radius gets the maximum.
int turnSegments(double radiusPixels)
{
    if (!std::isfinite(radiusPixels))
        return kMaxCurveSegments;
    const double perimeter = 2 * std::numbers::pi * std::fabs(radiusPixels);
    return static_cast<int>(std::clamp(perimeter / 2, 8.0, static_cast<double>(kMaxCurveSegments)));
}

std::vector<PointD> arcPoints(PointD centre, double rx, double ry, double start, double sweep, int turn)
{
    // The full-turn count scaled by the sweep's share of a turn, at least 2: sweep π/2 at 32 per
    // turn gives 8 segments, 9 points.
    const int count = std::max(2,
                               static_cast<int>(std::ceil(std::fabs(sweep) / (2 * std::numbers::pi) * turn)));
    std::vector<PointD> pts;
    pts.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        const double t = start + sweep * i / count;
        pts.push_back({centre.x + rx * std::cos(t), centre.y - ry * std::sin(t)});
    }
    return pts;
}

double radialAngle(PointD centre, double rx, double ry, PointD p)
{
    // Scaling each offset by the other radius turns the ellipse into a circle, so atan2 gives the
    // parametric angle; a zero radius scales by 1.
    const double dx = (p.x - centre.x) * (ry == 0 ? 1 : std::fabs(ry));
    const double dy = (centre.y - p.y) * (rx == 0 ? 1 : std::fabs(rx));
    return std::atan2(dy, dx);
}

void appendBezier(std::vector<PointD>& out, PointD p0, PointD p1, PointD p2, PointD p3)
{
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                          std::hypot(p3.x - p2.x, p3.y - p2.y);
    // One segment per three pixels of control-polygon length, 1 to 256; a non-finite length gives
    // one segment.
    const int count = std::isfinite(length) ? std::clamp(static_cast<int>(length / 3), 1, 256) : 1;
    for (int i = 1; i <= count; ++i) {
        const double t = static_cast<double>(i) / count;
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

}  // namespace qv::metafile
