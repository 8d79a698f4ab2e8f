// Reference versions of the pixel effects for the tests: written straight
// from the effects' definitions, pixel by pixel on the plain pixel model,
// with no attention to speed. The library's row code must match them exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "effects/halftone.h"
#include "effects_test_support.h"

namespace qv::test {

inline int clamp255(std::int64_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

// The noise generator, draw by draw.
struct ReferenceRandom {
    std::uint32_t state = 0;
    std::uint32_t below(std::uint32_t n)
    {
        state = state * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
    }
};

// c + (draw - h) in 32-bit two's complement, read as signed, clamped.
inline int addNoise(int c, std::uint32_t draw, std::uint32_t h)
{
    const std::uint32_t sum = static_cast<std::uint32_t>(c) + draw - h;
    const std::int64_t asSigned = sum >= 0x80000000u ? std::int64_t(sum) - 0x100000000LL : std::int64_t(sum);
    return clamp255(asSigned);
}

inline Image referenceInvert(Image image)
{
    for (Rgb& p : image.pixels)
        p = {255 - p.r, 255 - p.g, 255 - p.b};
    return image;
}

inline Image referenceColorNoise(Image image, std::int32_t amount, ReferenceRandom& random)
{
    const std::uint32_t n = static_cast<std::uint32_t>(amount), h = n / 2;
    for (Rgb& p : image.pixels) {
        const std::uint32_t db = random.below(n), dg = random.below(n), dr = random.below(n);
        p = {addNoise(p.r, dr, h), addNoise(p.g, dg, h), addNoise(p.b, db, h)};
    }
    return image;
}

inline Image referenceMonoNoise(Image image, std::int32_t amount, ReferenceRandom& random)
{
    const std::uint32_t n = static_cast<std::uint32_t>(amount), h = n / 2;
    for (Rgb& p : image.pixels) {
        const std::uint32_t d = random.below(n);
        p = {addNoise(p.r, d, h), addNoise(p.g, d, h), addNoise(p.b, d, h)};
    }
    return image;
}

// 255 sin(v/255 pi/2) to the nearest integer. The only exact half is at
// v = 85 (sin(pi/6) = 1/2), and 127.5 goes to the even 128.
inline int referenceCurve(int v)
{
    if (v == 85)
        return 128;
    return static_cast<int>(std::lround(255.0L * std::sin(v / 255.0L * std::numbers::pi_v<long double> / 2)));
}

// `amount` passes of the curve; a pass that changes nothing ends the loop,
// since every later pass would be the same.
inline Image referenceSplitlight(Image image, std::int64_t amount)
{
    for (std::int64_t pass = 0; pass < amount; ++pass) {
        const Image before = image;
        for (Rgb& p : image.pixels)
            p = {referenceCurve(p.r), referenceCurve(p.g), referenceCurve(p.b)};
        if (image == before)
            break;
    }
    return image;
}

inline Image referenceSolorize(Image image, std::int32_t amount)
{
    for (Rgb& p : image.pixels)
        if ((p.r + p.g + p.b) / 3 > amount)
            p = {255 - p.r, 255 - p.g, 255 - p.b};
    return image;
}

// Nearest integer, halves to even.
inline double roundHalfEven(double x)
{
    const double f = std::floor(x);
    const double frac = x - f;
    if (frac > 0.5)
        return f + 1;
    if (frac < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

inline Image referencePosterize(Image image, std::int32_t amount)
{
    if (amount == 0)
        return image;  // the division fails and the picture stays
    auto level = [amount](int c) {
        return clamp255(static_cast<std::int64_t>(amount * roundHalfEven(static_cast<double>(c) / amount)));
    };
    for (Rgb& p : image.pixels)
        p = {level(p.r), level(p.g), level(p.b)};
    return image;
}

// The split blur as written, pixel by pixel on one picture that it changes as
// it goes; throws std::out_of_range where a row outside the picture is
// chosen. For a distance of at least W, column 0's right-hand rule gives W,
// outside the row; the last column is sampled instead.
inline void referenceSplitBlur(Image& image, std::int64_t a)
{
    if (a == 0)
        return;
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y) {
        const std::int64_t upper = y - a < 0 ? y : y - a;
        const std::int64_t lower = y + a < h ? y + a : h - y;
        if (upper < 0 || upper >= h || lower < 0 || lower >= h)
            throw std::out_of_range("row");
        for (int x = 0; x < w; ++x) {
            const std::int64_t left = x - a < 0 ? x : x - a;
            std::int64_t right = x + a < w ? x + a : w - x;
            if (right >= w)
                right = w - 1;
            const Rgb s[4] = {image.at(int(left), int(upper)), image.at(int(left), int(lower)),
                              image.at(int(right), int(upper)), image.at(int(right), int(lower))};
            image.at(x, y) = {(s[0].r + s[1].r + s[2].r + s[3].r) >> 2,
                              (s[0].g + s[1].g + s[2].g + s[3].g) >> 2,
                              (s[0].b + s[1].b + s[2].b + s[3].b) >> 2};
        }
    }
}

// amount + 1 passes at distance 3, ending early once a pass changes nothing.
inline void referenceGaussianBlur(Image& image, std::int32_t amount)
{
    for (std::int64_t pass = 0; pass <= amount; ++pass) {
        const Image before = image;
        referenceSplitBlur(image, 3);
        if (image == before)
            break;
    }
}

inline Image referenceMosaic(const Image& image, std::int32_t size)
{
    if (size <= 1)
        return image;
    Image out = image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            out.at(x, y) = image.at(x - x % size, y - y % size);
    return out;
}

inline Image referenceEmboss(const Image& image)
{
    Image out = image;
    for (int y = 0; y + 1 < image.height; ++y)
        for (int x = 0; x + 3 < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            const Rgb& q = image.at(x + 3, y + 1);
            out.at(x, y) = {((255 - q.r) + p.r) >> 1, ((255 - q.g) + p.g) >> 1, ((255 - q.b) + p.b) >> 1};
        }
    return out;
}

inline Image referenceBilinear(const Image& s, int dw, int dh)
{
    const std::uint64_t sw = s.width, sh = s.height;
    const std::uint64_t xs = ((sw - 1) * 32768) / dw, ys = ((sh - 1) * 32768) / dh;
    Image d(dw, dh);
    for (int j = 0; j < dh; ++j) {
        const std::uint64_t sy = j * ys;
        const std::uint64_t r0 = sy >> 15, r1 = sh >= 2 ? r0 + 1 : r0;
        const std::uint64_t fy = sy % 32768, gy = 32768 - fy;
        for (int i = 0; i < dw; ++i) {
            const std::uint64_t sx = i * xs;
            const std::uint64_t c0 = sx >> 15, c1 = c0 + 1;
            const std::uint64_t fx = sx % 32768;
            const std::uint64_t wTR = (fx * gy) >> 15, wTL = gy - wTR, wBR = (fx * fy) >> 15, wBL = fy - wBR;
            const Rgb& tl = s.at(int(c0), int(r0));
            const Rgb& tr = s.at(int(c1), int(r0));
            const Rgb& bl = s.at(int(c0), int(r1));
            const Rgb& br = s.at(int(c1), int(r1));
            auto mix = [&](int Rgb::*ch) {
                return static_cast<int>((tl.*ch * wTL + tr.*ch * wTR + bl.*ch * wBL + br.*ch * wBR) >> 15);
            };
            d.at(i, j) = {mix(&Rgb::r), mix(&Rgb::g), mix(&Rgb::b)};
        }
    }
    return d;
}

inline Image referenceTile(const Image& image, std::int32_t a)
{
    if (a <= 0 || image.width / a < 5 || image.height / a < 5)
        return image;
    const int tw = image.width / a, th = image.height / a;
    const Image small = referenceBilinear(image, tw, th);
    Image out = image;
    for (int r = 0; r < a; ++r)
        for (int c = 0; c < a; ++c)
            for (int j = 0; j < th; ++j)
                for (int i = 0; i < tw; ++i)
                    out.at(c * tw + i, r * th + j) = small.at(i, j);
    return out;
}

// The trace with its passes run one by one as written (at most maxPasses of
// them, for intensities too large to run).
inline Image referenceTrace(const Image& image, std::int64_t intensity, std::int64_t maxPasses = 1000)
{
    Image out = image;
    const int w = image.width, h = image.height;
    std::vector<int> g(image.pixels.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = halftoneIndex(image.pixels[i].r, image.pixels[i].g, image.pixels[i].b);
    auto index = [&](int x, int y) { return g[static_cast<std::size_t>(y) * w + x]; };
    int reference = -1;
    auto test = [&](int x, int y, int nx, int ny) {
        if (index(x, y) == index(nx, ny))
            return;
        if (reference < 0) {
            reference = index(nx, ny);
            out.at(x, y) = {0, 0, 0};
        } else if (index(x, y) != reference) {
            out.at(x, y) = {0, 0, 0};
        } else {
            out.at(nx, ny) = {0, 0, 0};
        }
    };
    const std::int64_t passes = intensity < maxPasses ? intensity : maxPasses;
    for (std::int64_t p = 1; p <= passes; ++p) {
        for (int y = 0; y <= h - 2; ++y) {
            const int last = w - 3 > 0 ? w - 3 : 0;
            for (int x = 0; x <= last; ++x) {
                if (w > 1)
                    test(x, y, x + 1, y);
                test(x, y, x, y + 1);
            }
        }
        if (p >= 2) {
            for (int y = h - 1; y >= 1; --y) {
                const int last = w - 1 < 2 ? w - 1 : 2;
                for (int x = w - 1; x >= last; --x) {
                    if (x >= 1)
                        test(x, y, x - 1, y);
                    test(x, y, x, y - 1);
                }
            }
        }
    }
    return out;
}

}  // namespace qv::test
