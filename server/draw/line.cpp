// Lines: one-pixel lines as Bresenham steps them, wide lines as capsules.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "draw/rasterizer.h"
#include "draw/shapes_p.h"

namespace qv {

using raster_math::ceilDiv;
using raster_math::floorDiv;
using raster_math::Int128;
using raster_math::UInt128;

namespace {

constexpr Int128 kBelowAll = std::numeric_limits<std::int64_t>::min();
constexpr Int128 kAboveAll = std::numeric_limits<std::int64_t>::max();

// Narrows [lo, hi] to the integers p with low <= a * p + b <= high.
void constrainLinear(Int128 a, Int128 b, Int128 low, Int128 high, Int128& lo, Int128& hi)
{
    if (a == 0) {
        if (b < low || b > high)
            hi = lo - 1;
        return;
    }
    if (a > 0) {
        lo = std::max(lo, ceilDiv(low - b, a));
        hi = std::min(hi, floorDiv(high - b, a));
    } else {
        lo = std::max(lo, ceilDiv(high - b, a));
        hi = std::min(hi, floorDiv(low - b, a));
    }
}

// The largest k with k * k <= r * r * lengthSquared; both factors may pass
// 2^64, so the check is done on 256-bit products.
Int128 scaledRadius(Int128 r, Int128 lengthSquared)
{
    const UInt128 r2 = static_cast<UInt128>(r * r);
    const auto limit = raster_math::multiply(r2, static_cast<UInt128>(lengthSquared));
    auto fits = [&limit](UInt128 k) { return raster_math::lessOrEqual(raster_math::multiply(k, k), limit); };
    UInt128 k = static_cast<UInt128>(static_cast<long double>(r) *
                                     std::sqrt(static_cast<long double>(lengthSquared)));
    while (k > 0 && !fits(k))
        --k;
    while (fits(k + 1))
        ++k;
    return static_cast<Int128>(k);
}

// One-pixel line from (x1, y1) to (x2, y2) without its end point. Steps along
// the longer axis; the other coordinate is the nearest one to the ideal line,
// a half rounded away from the start.
void strokeThin(const SpanPainter& painter, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                std::int64_t y2)
{
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0)
        return;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t major = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    const std::int64_t minor = xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
    const int stepMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int stepMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t startMajor = xMajor ? x1 : y1;
    const std::int64_t startMinor = xMajor ? y1 : x1;
    const std::int64_t extentMajor = xMajor ? painter.width() : painter.height();
    const std::int64_t extentMinor = xMajor ? painter.height() : painter.width();

    // Step i draws major coordinate startMajor + stepMajor * i and minor
    // coordinate startMinor + stepMinor * q(i), q(i) = floor((2 i minor + major) / (2 major)).
    Int128 first = 0, last = major - 1;
    if (stepMajor > 0)
        constrainLinear(1, startMajor, 0, extentMajor - 1, first, last);
    else
        constrainLinear(-1, startMajor, 0, extentMajor - 1, first, last);

    // The range of q that stays inside, then the steps whose q lies in it.
    const Int128 qLow = stepMinor > 0 ? -startMinor : startMinor - (extentMinor - 1);
    const Int128 qHigh = stepMinor > 0 ? extentMinor - 1 - startMinor : startMinor;
    if (minor == 0) {
        if (qLow > 0 || qHigh < 0)
            return;
    } else {
        const Int128 twiceMajor = Int128{2} * major, twiceMinor = Int128{2} * minor;
        first = std::max(first, ceilDiv(qLow * twiceMajor - major, twiceMinor));
        last = std::min(last, ceilDiv((qHigh + 1) * twiceMajor - major, twiceMinor) - 1);
    }
    if (first > last)
        return;

    const std::int64_t twiceMajor = 2 * major;
    const Int128 numerator = Int128{2} * first * minor + major;
    std::int64_t q = static_cast<std::int64_t>(numerator / twiceMajor);
    std::int64_t error = static_cast<std::int64_t>(numerator % twiceMajor);
    std::int64_t m = startMajor + stepMajor * static_cast<std::int64_t>(first);
    const std::int64_t count = static_cast<std::int64_t>(last - first) + 1;

    std::int64_t runStart = m, runMinor = startMinor + stepMinor * q;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t n = startMinor + stepMinor * q;
        if (xMajor && n != runMinor) {
            painter.span(runMinor, std::min(runStart, m - stepMajor), std::max(runStart, m - stepMajor));
            runStart = m;
            runMinor = n;
        }
        if (!xMajor)
            painter.span(m, n, n);
        m += stepMajor;
        error += 2 * minor;
        if (error >= twiceMajor) {
            error -= twiceMajor;
            ++q;
        }
    }
    if (xMajor)
        painter.span(runMinor, std::min(runStart, m - stepMajor), std::max(runStart, m - stepMajor));
}

}  // namespace

void fillCapsule(const SpanPainter& painter, Int128 ax, Int128 ay, Int128 bx, Int128 by, Int128 radius)
{
    const Int128 top = std::min(ay, by) - radius, bottom = std::max(ay, by) + radius;
    const Int128 firstRow = std::max<Int128>(0, ceilDiv(top - 1, 2));
    const Int128 lastRow = std::min<Int128>(painter.height() - 1, floorDiv(bottom - 1, 2));
    if (firstRow > lastRow)
        return;

    const Int128 dx = bx - ax, dy = by - ay;
    const Int128 lengthSquared = dx * dx + dy * dy;
    const Int128 bodyHalfWidth = lengthSquared > 0 ? scaledRadius(radius, lengthSquared) : 0;

    for (Int128 y = firstRow; y <= lastRow; ++y) {
        checkDeadline();
        const Int128 py = 2 * y + 1;
        Int128 lo = kAboveAll, hi = kBelowAll;
        auto addDisc = [&](Int128 cx, Int128 cy) {
            const Int128 v = py - cy;
            if (v < -radius || v > radius)
                return;
            const Int128 s = static_cast<Int128>(
                raster_math::isqrt(static_cast<UInt128>(radius * radius - v * v)));
            lo = std::min(lo, cx - s);
            hi = std::max(hi, cx + s);
        };
        addDisc(ax, ay);
        addDisc(bx, by);
        if (lengthSquared > 0) {
            // Between the perpendiculars through a and b: 0 <= (p - a).d <= |d|^2;
            // within the radius of the line: |(p - a) x d| <= radius |d|.
            Int128 bodyLo = kBelowAll, bodyHi = kAboveAll;
            constrainLinear(dx, (py - ay) * dy - ax * dx, 0, lengthSquared, bodyLo, bodyHi);
            constrainLinear(dy, -(py - ay) * dx - ax * dy, -bodyHalfWidth, bodyHalfWidth, bodyLo, bodyHi);
            if (bodyLo <= bodyHi) {
                lo = std::min(lo, bodyLo);
                hi = std::max(hi, bodyHi);
            }
        }
        if (lo > hi)
            continue;
        // Doubled x values lo..hi hold the centres 2x + 1 of these pixels.
        const Int128 firstX = ceilDiv(lo - 1, 2), lastX = floorDiv(hi - 1, 2);
        if (firstX <= lastX)
            painter.span(static_cast<std::int64_t>(y),
                         static_cast<std::int64_t>(std::max<Int128>(firstX, -1)),
                         static_cast<std::int64_t>(std::min<Int128>(lastX, painter.width())));
    }
}

void StrokeLine(Raster& raster, Point from, Point to, Stroke pen)
{
    const SpanPainter painter(raster, pen.color);
    if (pen.width <= 1) {
        strokeThin(painter, from.x, from.y, to.x, to.y);
        return;
    }
    const Int128 offset = pen.width % 2;
    fillCapsule(painter, Int128{2} * from.x + offset, Int128{2} * from.y + offset, Int128{2} * to.x + offset,
                Int128{2} * to.y + offset, pen.width);
}

}  // namespace qv
