// The runs of pixels that filled ellipses and polygons cover, row by row:
// exactly what DrawEllipse and FillPolygon paint, for the fills themselves and
// for callers that combine many shapes before painting a row.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "draw/rasterizer.h"
#include "draw/scan_converter.h"
#include "draw/wide_math.h"

namespace qv {

// An axis-aligned ellipse in doubled coordinates: centre (cx, cy), semi-axes
// a and b. Pixel (x, y) belongs to it when its centre (2x + 1, 2y + 1) lies
// inside or on it.
struct Ellipse {
    raster_math::Int128 cx = 0, cy = 0, a = 0, b = 0;

    // The ellipse inscribed in the rectangle (corners in any order); empty
    // when the rectangle has no width or height.
    static Ellipse inscribed(Rect corners)
    {
        const std::int64_t left = std::min(corners.left, corners.right);
        const std::int64_t right = std::max(corners.left, corners.right);
        const std::int64_t top = std::min(corners.top, corners.bottom);
        const std::int64_t bottom = std::max(corners.top, corners.bottom);
        return {left + right, top + bottom, right - left, bottom - top};
    }

    bool empty() const { return a <= 0 || b <= 0; }

    // The rows of a raster `height` rows high that the ellipse can touch.
    void rows(int height, std::int64_t& first, std::int64_t& last) const
    {
        // Halving by shifts: v >> 1 is v / 2 rounded down, (v + 1) >> 1 rounded up.
        first = static_cast<std::int64_t>(std::max<raster_math::Int128>(0, (cy - b) >> 1));
        last = static_cast<std::int64_t>(std::min<raster_math::Int128>(height - 1, (cy + b - 1) >> 1));
    }

    // The pixels of row y that belong to the ellipse, first..last; false when
    // there are none. Depends on |2y + 1 - cy| only, so rows mirrored about the
    // centre get the same run, and the run is mirrored about cx.
    bool row(std::int64_t y, std::int64_t& first, std::int64_t& last) const
    {
        using raster_math::Int128;
        if (empty())
            return false;
        const Int128 dy = Int128{2} * y + 1 - cy;
        const raster_math::UInt128 ady = raster_math::magnitude(dy);
        if (ady > static_cast<raster_math::UInt128>(b))
            return false;
        const Int128 m = static_cast<Int128>(reach(ady));
        const Int128 lo = (cx - m) >> 1;  // (cx - m - 1) / 2 rounded up
        const Int128 hi = (cx + m - 1) >> 1;
        if (lo > hi)
            return false;
        first = static_cast<std::int64_t>(lo);
        last = static_cast<std::int64_t>(hi);
        return true;
    }

private:
    // The largest offset m with m^2 b^2 <= a^2 (b^2 - dy^2), for |dy| <= b:
    // from a floating-point estimate, corrected by exact comparisons.
    raster_math::UInt128 reach(raster_math::UInt128 ady) const
    {
        using raster_math::Int128;
        using raster_math::UInt128;
        constexpr Int128 kSmall = Int128{1} << 31;
        if (a < kSmall && b < kSmall) {
            // Every product stays below 2^124.
            const std::uint64_t ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
            const std::uint64_t dy = static_cast<std::uint64_t>(ady);
            const UInt128 limit = static_cast<UInt128>(ua * ua) * ((ub - dy) * (ub + dy));
            const std::uint64_t b2 = ub * ub;
            auto fits = [&](std::uint64_t m) { return static_cast<UInt128>(m * m) * b2 <= limit; };
            const double ratio = static_cast<double>(dy) / static_cast<double>(ub);
            std::uint64_t m = static_cast<std::uint64_t>(static_cast<double>(ua) *
                                                         std::sqrt(1.0 - ratio * ratio));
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
        auto fits = [&](UInt128 m) {
            return raster_math::lessOrEqual(raster_math::multiply(m * m, b2), limit);
        };
        const long double ratio = static_cast<long double>(ady) / static_cast<long double>(ub);
        UInt128 m = static_cast<UInt128>(static_cast<long double>(ua) * std::sqrt(1.0L - ratio * ratio));
        while (m > 0 && !fits(m))
            --m;
        while (fits(m + 1))
            ++m;
        return m;
    }
};

// A polygon filled by the alternate rule, sampled at pixel centres.
class PolygonRows {
public:
    explicit PolygonRows(std::span<const Point> corners) : converter_(edgesOf(corners), FillRule::Alternate)
    {
        if (corners.size() < 3)
            return;
        top_ = bottom_ = corners[0].y;
        for (const Point& p : corners) {
            top_ = std::min<std::int64_t>(top_, p.y);
            bottom_ = std::max<std::int64_t>(bottom_, p.y);
        }
        // Row y samples at y + 1/2, so rows top..bottom-1 can be inside.
        --bottom_;
    }

    // The rows that can hold pixels of the polygon (none when last < first).
    std::int64_t firstRow() const { return top_; }
    std::int64_t lastRow() const { return bottom_; }

    // Calls run(first, last) for each run of pixels of row y, left to right;
    // rows are asked for from the top down.
    template <class Run>
    void forEachRun(std::int64_t y, Run run)
    {
        converter_.moveTo(y);
        converter_.forEachRun([&run](std::int64_t left, std::int64_t right) { run(left, right - 1); });
    }

private:
    // Corners below this in magnitude keep every product of a crossing below
    // 2^53, where doubles are exact.
    static constexpr std::int64_t kSmallCorner = std::int64_t{1} << 24;

    // An edge that crosses the centre lines of rows top..bottom-1 (corners lie
    // on whole coordinates and the centre lines between them, so a line never
    // passes through a corner). In row y it crosses at the doubled x value
    // n(y) / d, d > 0, and the first pixel whose centre lies at or right of
    // it is the least x with 2x + 1 >= n / d, that is (n - d) / 2d rounded up.
    struct Edge {
        std::int64_t top, bottom;
        int direction;
        // Small edges: n(y) - d = c0 + c1 y, divided by twiceD.
        bool small;
        std::int64_t c0, c1, twiceD;
        double inverse;
        // Others: the corners, for 128-bit products.
        std::int64_t ax, ay, bx, by;

        static Edge between(Point a, Point b, bool small)
        {
            Edge e{};
            e.top = std::min(a.y, b.y);
            e.bottom = std::max(a.y, b.y);
            e.direction = b.y > a.y ? 1 : -1;
            e.small = small;
            e.ax = a.x, e.ay = a.y, e.bx = b.x, e.by = b.y;
            if (small) {
                // n(y) = 2 ax d' + (2y + 1 - 2 ay) dx with d' = by - ay, both
                // negated when d' < 0 so that d = |d'|.
                const std::int64_t dy = e.by - e.ay, dx = e.bx - e.ax, sign = dy < 0 ? -1 : 1;
                e.c1 = sign * 2 * dx;
                e.c0 = sign * (2 * e.ax * dy + (1 - 2 * e.ay) * dx) - sign * dy;
                e.twiceD = 2 * sign * dy;
                e.inverse = 1.0 / static_cast<double>(e.twiceD);
            }
            return e;
        }

        std::int64_t firstPixelAtOrRight(std::int64_t y) const
        {
            if (small) {
                // A floating-point estimate, off by one or so, put right by
                // exact products.
                const std::int64_t m = c0 + c1 * y;
                auto q = static_cast<std::int64_t>(static_cast<double>(m) * inverse);
                while (q * twiceD < m)
                    ++q;
                while ((q - 1) * twiceD >= m)
                    --q;
                return q;
            }
            using raster_math::Int128;
            const Int128 sample = 2 * Int128{y} + 1;
            Int128 d = Int128{by} - ay;
            Int128 n = Int128{2} * ax * d + (sample - 2 * Int128{ay}) * (Int128{bx} - ax);
            if (d < 0) {
                d = -d;
                n = -n;
            }
            return static_cast<std::int64_t>(raster_math::ceilDiv(n - d, 2 * d));
        }
    };

    static std::vector<Edge> edgesOf(std::span<const Point> corners)
    {
        std::vector<Edge> edges;
        if (corners.size() < 3)
            return edges;
        const bool small = std::all_of(corners.begin(), corners.end(), [](const Point& p) {
            return std::abs(std::int64_t{p.x}) < kSmallCorner && std::abs(std::int64_t{p.y}) < kSmallCorner;
        });
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            if (a.y != b.y)  // a level edge never crosses a row's centre line
                edges.push_back(Edge::between(a, b, small));
        }
        return edges;
    }

    ScanConverter<Edge> converter_;
    std::int64_t top_ = 0, bottom_ = -1;
};

}  // namespace qv
