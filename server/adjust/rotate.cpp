// Turning the picture: exact quarter turns, or any angle through a 15-bit
// fixed-point rotation (nearest neighbour or bilinear) onto a background.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "adjust/geometry.h"
#include "adjust/geometry_p.h"
#include "adjust/rounding.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr std::int64_t kOne = 32768;  // 1.0 in 15-bit fixed point

std::int64_t nearest(double x)
{
    return static_cast<std::int64_t>(roundHalfEven(x));
}

struct Rect {
    std::int64_t left, top, right, bottom;  // right and bottom excluded
};

// The destination rectangle that can receive source pixels: the corners of
// the source grown by one pixel on each side, turned about the centre,
// widened by one more pixel and clipped to the destination.
Rect visitedRect(int sw, int sh, int dw, int dh, std::int64_t cx, std::int64_t cy, double radians)
{
    const double hw = sw / 2.0 + 1;
    const double hh = sh / 2.0 + 1;
    const double a = hw * std::cos(radians);
    const double b = hh * std::cos(radians);
    const double c = hw * std::sin(radians);
    const double d = hh * std::sin(radians);
    const std::int64_t xs[4] = {nearest(-a - d + cx), nearest(a - d + cx), nearest(-a + d + cx),
                                nearest(a + d + cx)};
    const std::int64_t ys[4] = {nearest(-c + b + cy), nearest(c + b + cy), nearest(-c - b + cy),
                                nearest(c - b + cy)};
    Rect r;
    r.left = std::max<std::int64_t>(*std::min_element(xs, xs + 4) - 1, 0);
    r.right = std::min<std::int64_t>(*std::max_element(xs, xs + 4) + 1, dw);
    r.top = std::max<std::int64_t>(*std::min_element(ys, ys + 4) - 1, 0);
    r.bottom = std::min<std::int64_t>(*std::max_element(ys, ys + 4) + 1, dh);
    return r;
}

// Source position of destination pixel (x, y) in fixed point, and its step
// along a row. 64-bit: the products pass 32 bits on wide pictures.
struct Walk {
    std::int64_t u, v, du, dv;
};

Walk walkFrom(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy, std::int64_t sinA,
              std::int64_t cosA, int sw, int sh)
{
    const std::int64_t dx = x - cx;
    const std::int64_t dy = y - cy;
    return {dx * cosA - dy * sinA + std::int64_t{sw} * 16384,
            dx * sinA + dy * cosA + std::int64_t{sh} * 16384, cosA, sinA};
}

// The pixels k in [first, last) of a row for which inside(u, v) holds. Every
// condition used here is monotone in u or in v, both linear in k, so the
// pixels that meet it form one run; scanning in from the ends finds it.
struct Run {
    std::int64_t first, last;
};

template <class Inside>
Run insideRun(std::int64_t begin, std::int64_t end, const Walk& w, Inside inside)
{
    auto at = [&](std::int64_t k) { return inside(w.u + k * w.du, w.v + k * w.dv); };
    while (begin < end && !at(begin))
        ++begin;
    while (end > begin && !at(end - 1))
        --end;
    return {begin, end};
}

void nearestRow(const Raster& source, std::uint8_t* d, std::int64_t count, Walk w)
{
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    const std::uint8_t* data = source.data();
    const std::size_t stride = source.stride();
    // Pixels outside the run keep the background.
    const Run run = insideRun(0, count, w, [&](std::int64_t u, std::int64_t v) {
        return u + 16383 >= 0 && v + 16383 >= 0 && ((u + 16383) >> 15) < sw && ((v + 16383) >> 15) < sh;
    });
    std::int64_t u = w.u + run.first * w.du + 16383;
    std::int64_t v = w.v + run.first * w.dv + 16383;
    d += run.first * 3;
    for (std::int64_t k = run.first; k < run.last; ++k, d += 3, u += w.du, v += w.dv) {
        const std::uint8_t* s = data + static_cast<std::size_t>(v >> 15) * stride +
                                static_cast<std::size_t>(u >> 15) * 3;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// Weights of the four neighbours from the low 15 bits of u and v. They add
// up to 32767, not 32768: a pixel sampled exactly loses one from each
// non-zero channel, and the edges blend with the background.
struct Weights {
    int w00, w10, w01, w11;
};

Weights bilinearWeights(std::int64_t u, std::int64_t v)
{
    const int fx = static_cast<int>(u & (kOne - 1));
    const int fy = static_cast<int>(v & (kOne - 1));
    const int gy = 32767 - fy;
    const int w10 = (fx * gy) >> 15;
    const int w11 = (fx * fy) >> 15;
    return {gy - w10, w10, fy - w11, w11};
}

// A pixel at the edge of the source: a neighbour outside it is replaced by
// the destination pixel, which still holds the background.
void bilinearEdgePixel(const Raster& source, std::uint8_t* d, std::int64_t u, std::int64_t v)
{
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    const std::int64_t sx = u / kOne;  // truncated toward zero
    const std::int64_t sy = v / kOne;
    if (sx + 1 < 0 || sx >= sw || sy + 1 < 0 || sy >= sh)
        return;
    auto neighbour = [&](std::int64_t x, std::int64_t y) -> const std::uint8_t* {
        if (x < 0 || x >= sw || y < 0 || y >= sh)
            return nullptr;
        return source.data() + static_cast<std::size_t>(y) * source.stride() +
               static_cast<std::size_t>(x) * 3;
    };
    const std::uint8_t* q00 = neighbour(sx, sy);
    const std::uint8_t* q10 = neighbour(sx + 1, sy);
    const std::uint8_t* q01 = neighbour(sx, sy + 1);
    const std::uint8_t* q11 = neighbour(sx + 1, sy + 1);
    if (!q00 && !q10 && !q01 && !q11)
        return;
    const Weights wt = bilinearWeights(u, v);
    for (int ch = 0; ch < 3; ++ch) {
        const int bg = d[ch];
        const int c00 = q00 ? q00[ch] : bg;
        const int c10 = q10 ? q10[ch] : bg;
        const int c01 = q01 ? q01[ch] : bg;
        const int c11 = q11 ? q11[ch] : bg;
        d[ch] = static_cast<std::uint8_t>((c00 * wt.w00 + c10 * wt.w10 + c01 * wt.w01 + c11 * wt.w11) >> 15);
    }
}

void bilinearRow(const Raster& source, std::uint8_t* d, std::int64_t count, Walk w)
{
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    const std::uint8_t* data = source.data();
    const std::size_t stride = source.stride();
    // Pixels outside the outer run keep the background; those inside the
    // inner run have all four neighbours in the source.
    const Run outer = insideRun(0, count, w, [&](std::int64_t u, std::int64_t v) {
        const std::int64_t sx = u / kOne, sy = v / kOne;
        return sx + 1 >= 0 && sx < sw && sy + 1 >= 0 && sy < sh;
    });
    Run inner = insideRun(outer.first, outer.last, w, [&](std::int64_t u, std::int64_t v) {
        const std::int64_t sx = u / kOne, sy = v / kOne;
        return sx >= 0 && sx + 1 < sw && sy >= 0 && sy + 1 < sh;
    });
    if (inner.first == inner.last)
        inner = {outer.last, outer.last};
    for (std::int64_t k = outer.first; k < inner.first; ++k)
        bilinearEdgePixel(source, d + k * 3, w.u + k * w.du, w.v + k * w.dv);
    std::int64_t u = w.u + inner.first * w.du;
    std::int64_t v = w.v + inner.first * w.dv;
    std::uint8_t* out = d + inner.first * 3;
    for (std::int64_t k = inner.first; k < inner.last; ++k, out += 3, u += w.du, v += w.dv) {
        // Truncated quotients: u or v just below 0 still sample column or row 0.
        const std::uint8_t* p0 = data + static_cast<std::size_t>(v / kOne) * stride +
                                 static_cast<std::size_t>(u / kOne) * 3;
        const std::uint8_t* p1 = p0 + stride;
        const Weights wt = bilinearWeights(u, v);
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = static_cast<std::uint8_t>(
                (p0[ch] * wt.w00 + p0[ch + 3] * wt.w10 + p1[ch] * wt.w01 + p1[ch + 3] * wt.w11) >> 15);
    }
    for (std::int64_t k = inner.last; k < outer.last; ++k)
        bilinearEdgePixel(source, d + k * 3, w.u + k * w.du, w.v + k * w.dv);
}

}  // namespace

Raster FreeRotation(const Raster& source, int angle, Color background, bool smooth)
{
    const int sw = source.width();
    const int sh = source.height();
    const double radians = angle * std::numbers::pi / 180;
    const double sinR = std::fabs(std::sin(radians));
    const double cosR = std::fabs(std::cos(radians));
    const double width = std::trunc(sinR * sh + cosR * sw + 0.5);
    const double height = std::trunc(cosR * sh + sinR * sw + 0.5);
    constexpr double kIntMax = std::numeric_limits<int>::max();
    if (width > kIntMax || height > kIntMax)
        throwOutOfMemory();
    const int dw = static_cast<int>(width);
    const int dh = static_cast<int>(height);
    Raster target(dw, dh);
    target.fill(background);

    const std::int64_t cx = dw / 2;
    const std::int64_t cy = dh / 2;
    const double t = -static_cast<double>(angle) * std::numbers::pi / 180;
    const std::int64_t sinA = nearest(std::sin(t) * kOne);
    const std::int64_t cosA = nearest(std::cos(t) * kOne);
    const Rect r = visitedRect(sw, sh, dw, dh, cx, cy, radians);
    if (r.left >= r.right || r.top >= r.bottom)
        return target;
    for (std::int64_t y = r.top; y < r.bottom; ++y) {
        checkDeadline();
        std::uint8_t* d = target.row(static_cast<int>(y)) + static_cast<std::size_t>(r.left) * 3;
        const Walk w = walkFrom(r.left, y, cx, cy, sinA, cosA, sw, sh);
        if (smooth)
            bilinearRow(source, d, r.right - r.left, w);
        else
            nearestRow(source, d, r.right - r.left, w);
    }
    return target;
}

void rotate(Raster& picture, int angle, Color background, Sampling sampling)
{
    Raster scratch;
    const Raster& source = pixels24(picture, scratch);
    Raster turned = (angle == 90 || angle == 180 || angle == 270)
                        ? QuarterTurn(source, angle)
                        : FreeRotation(source, angle, background,
                                       rotatesSmoothly(sampling, source.width(), source.height()));
    picture = std::move(turned);
}

}  // namespace qv
