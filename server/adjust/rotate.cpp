// Turning the picture: exact quarter turns, or any angle through a 15-bit
// fixed-point rotation (nearest neighbour or bilinear) onto a background.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "adjust/geometry.h"
#include "adjust/geometry_p.h"
#include "adjust/image_quality.h"
#include "adjust/rounding.h"
#include "draw/error.h"

namespace qv {

namespace {

constexpr std::int64_t kOne = 32768;  // 1.0 in 15-bit fixed point

std::int64_t nearest(double x) { return static_cast<std::int64_t>(roundHalfEven(x)); }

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
    return {dx * cosA - dy * sinA + std::int64_t{sw} * 16384, dx * sinA + dy * cosA + std::int64_t{sh} * 16384,
            cosA, sinA};
}

void nearestRow(const Raster& source, std::uint8_t* d, std::int64_t count, Walk w)
{
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    const std::uint8_t* data = source.data();
    const std::size_t stride = source.stride();
    for (std::int64_t k = 0; k < count; ++k, d += 3, w.u += w.du, w.v += w.dv) {
        const std::int64_t u = w.u + 16383;
        const std::int64_t v = w.v + 16383;
        if (u < 0 || v < 0)
            continue;
        const std::int64_t sx = u >> 15;
        const std::int64_t sy = v >> 15;
        if (sx >= sw || sy >= sh)
            continue;
        const std::uint8_t* s = data + static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx) * 3;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// The weights add up to 32767, not 32768: a pixel sampled exactly loses one
// from each non-zero channel, and the edges blend with the background.
void bilinearRow(const Raster& source, std::uint8_t* d, std::int64_t count, Walk w)
{
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    const std::uint8_t* data = source.data();
    const std::size_t stride = source.stride();
    for (std::int64_t k = 0; k < count; ++k, d += 3, w.u += w.du, w.v += w.dv) {
        const std::int64_t sx = w.u / kOne;  // truncated toward zero
        const std::int64_t sy = w.v / kOne;
        if (sx + 1 < 0 || sx >= sw || sy + 1 < 0 || sy >= sh)
            continue;
        const int fx = static_cast<int>(w.u & (kOne - 1));
        const int fy = static_cast<int>(w.v & (kOne - 1));
        const int gy = 32767 - fy;
        const int w10 = (fx * gy) >> 15;
        const int w00 = gy - w10;
        const int w11 = (fx * fy) >> 15;
        const int w01 = fy - w11;
        if (sx >= 0 && sx + 1 < sw && sy >= 0 && sy + 1 < sh) {
            const std::uint8_t* p0 = data + static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx) * 3;
            const std::uint8_t* p1 = p0 + stride;
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = static_cast<std::uint8_t>(
                    (p0[ch] * w00 + p0[ch + 3] * w10 + p1[ch] * w01 + p1[ch + 3] * w11) >> 15);
            continue;
        }
        // At the edges a neighbour outside the source is replaced by the
        // destination pixel, which still holds the background.
        auto neighbour = [&](std::int64_t x, std::int64_t y) -> const std::uint8_t* {
            if (x < 0 || x >= sw || y < 0 || y >= sh)
                return nullptr;
            return data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
        };
        const std::uint8_t* q00 = neighbour(sx, sy);
        const std::uint8_t* q10 = neighbour(sx + 1, sy);
        const std::uint8_t* q01 = neighbour(sx, sy + 1);
        const std::uint8_t* q11 = neighbour(sx + 1, sy + 1);
        if (!q00 && !q10 && !q01 && !q11)
            continue;
        for (int ch = 0; ch < 3; ++ch) {
            const int bg = d[ch];
            const int c00 = q00 ? q00[ch] : bg;
            const int c10 = q10 ? q10[ch] : bg;
            const int c01 = q01 ? q01[ch] : bg;
            const int c11 = q11 ? q11[ch] : bg;
            d[ch] = static_cast<std::uint8_t>((c00 * w00 + c10 * w10 + c01 * w01 + c11 * w11) >> 15);
        }
    }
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
        std::uint8_t* d = target.row(static_cast<int>(y)) + static_cast<std::size_t>(r.left) * 3;
        const Walk w = walkFrom(r.left, y, cx, cy, sinA, cosA, sw, sh);
        if (smooth)
            bilinearRow(source, d, r.right - r.left, w);
        else
            nearestRow(source, d, r.right - r.left, w);
    }
    return target;
}

void SetRotate(Raster& picture, int angle, Color background, int quality)
{
    Raster scratch;
    const Raster& source = pixels24(picture, scratch);
    Raster turned = (angle == 90 || angle == 180 || angle == 270)
                        ? QuarterTurn(source, angle)
                        : FreeRotation(source, angle, background,
                                       rotatesSmoothly(quality, source.width(), source.height()));
    picture = std::move(turned);
}

}  // namespace qv
