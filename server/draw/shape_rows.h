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

// A polygon filled by the alternate rule, sampled at pixel centres.
class PolygonRows {
public:
    explicit PolygonRows(std::span<const Point> corners)
    {
        if (corners.size() < 3)
            return;
        top_ = bottom_ = corners[0].y;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            edges_.push_back({a.x, a.y, b.x, b.y});
            top_ = std::min<std::int64_t>(top_, a.y);
            bottom_ = std::max<std::int64_t>(bottom_, a.y);
        }
        // Row y samples at y + 1/2, so rows top..bottom-1 can be inside.
        --bottom_;
    }

    // The rows that can hold pixels of the polygon (none when last < first).
    std::int64_t firstRow() const { return top_; }
    std::int64_t lastRow() const { return bottom_; }

    // Calls run(first, last) for each run of pixels of row y, left to right.
    template <class Run>
    void forEachRun(std::int64_t y, Run run)
    {
        using raster_math::Int128;
        crossings_.clear();
        const Int128 sample = 2 * Int128{y} + 1;  // doubled y of the row's centre line
        for (const Edge& e : edges_) {
            // Corners lie on whole coordinates and the sample line between
            // them, so it never passes through a corner.
            const Int128 ay = Int128{2} * e.ay, by = Int128{2} * e.by;
            if ((sample < ay) == (sample < by))
                continue;
            // The edge crosses the centre line at the doubled x value
            // numerator / denominator.
            Int128 denominator = Int128{e.by} - e.ay;
            Int128 numerator = Int128{2} * e.ax * denominator + (sample - ay) * (Int128{e.bx} - e.ax);
            if (denominator < 0) {
                denominator = -denominator;
                numerator = -numerator;
            }
            crossings_.push_back(firstPixelAtOrRight(numerator, denominator));
        }
        // The first pixel at or right of a crossing grows with the crossing,
        // so sorting the pixels pairs them as sorting the crossings would.
        std::sort(crossings_.begin(), crossings_.end());
        for (std::size_t i = 0; i + 1 < crossings_.size(); i += 2)
            run(crossings_[i], crossings_[i + 1] - 1);
    }

private:
    struct Edge {
        std::int64_t ax, ay, bx, by;
    };

    // The first pixel whose centre lies at or right of the doubled x value
    // n / d (d > 0): 2x + 1 >= n / d  <=>  x >= (n - d) / 2d.
    static std::int64_t firstPixelAtOrRight(raster_math::Int128 n, raster_math::Int128 d)
    {
        using raster_math::Int128;
        const Int128 num = n - d, den = 2 * d;
        // Small enough for a floating-point quotient, off by at most a little
        // and put right by exact products that stay far below 2^63.
        constexpr Int128 kSmall = Int128{1} << 40;
        if (num > -kSmall && num < kSmall && den < kSmall) {
            const auto n64 = static_cast<std::int64_t>(num), d64 = static_cast<std::int64_t>(den);
            auto q = static_cast<std::int64_t>(std::ceil(static_cast<double>(n64) / static_cast<double>(d64)));
            while (q * d64 < n64)
                ++q;
            while ((q - 1) * d64 >= n64)
                --q;
            return q;
        }
        return static_cast<std::int64_t>(raster_math::ceilDiv(num, den));
    }

    std::vector<Edge> edges_;
    std::vector<std::int64_t> crossings_;
    std::int64_t top_ = 0, bottom_ = -1;
};

}  // namespace qv
