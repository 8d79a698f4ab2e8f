// Turning: exact quarter turns and the fixed-point rotation by any angle.
#include <chrono>
#include <climits>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "adjust/geometry.h"
#include "adjust/sampling.h"
#include "adjust_fixtures.h"
#include "base/error.h"

namespace qv {
namespace {

using test::filledPicture;
using test::pictureOf;
using test::randomPicture;
using test::samePicture;

// A non-grey background for destination pixels that no source pixel covers.
constexpr Color kBackground = makeColor(12, 34, 56);

// The rotation written out per destination pixel, with plain multiplications
// instead of stepping along rows.
Raster referenceRotation(const Raster& s, int a, Color bg, bool smooth)
{
    const double pi = std::numbers::pi;
    const long long sw = s.width(), sh = s.height();
    const double r = a * pi / 180;
    // The destination is the bounding box of the turned picture, rounded to the nearest pixel. For
    // 100 x 100 at 45 degrees that is 70.71 + 70.71 + 0.5, so 141 x 141.
    const int dw = static_cast<int>(std::fabs(std::sin(r)) * sh + std::fabs(std::cos(r)) * sw + 0.5);
    const int dh = static_cast<int>(std::fabs(std::cos(r)) * sh + std::fabs(std::sin(r)) * sw + 0.5);
    Raster d(dw, dh);
    d.fill(bg);
    // The centre uses integer halves: a destination 141 wide has its centre at column 70.
    const long long cx = dw / 2, cy = dh / 2;
    // The inverse turn maps destination to source. Negating in double keeps INT_MIN from
    // overflowing. llrint of sine and cosine times 32768 gives 15-bit fixed point, so cosA is
    // 32768 at 0 degrees.
    const double t = -static_cast<double>(a) * pi / 180;
    const long long sinA = std::llrint(std::sin(t) * 32768);
    const long long cosA = std::llrint(std::cos(t) * 32768);
    // Only a band around the four corners of the turned source is visited, using half sizes plus
    // one pixel. The bounds widen by one more pixel and are clamped to the destination, so
    // everything outside keeps bg.
    const double hw = sw / 2.0 + 1, hh = sh / 2.0 + 1;
    const double A = hw * std::cos(r), B = hh * std::cos(r), C = hw * std::sin(r), D = hh * std::sin(r);
    const long long xs[] = {std::llrint(-A - D + cx), std::llrint(A - D + cx), std::llrint(-A + D + cx),
                            std::llrint(A + D + cx)};
    const long long ys[] = {std::llrint(-C + B + cy), std::llrint(C + B + cy), std::llrint(-C - B + cy),
                            std::llrint(C - B + cy)};
    const long long left = std::max(0LL, *std::min_element(xs, xs + 4) - 1);
    const long long right = std::min<long long>(dw, *std::max_element(xs, xs + 4) + 1);
    const long long top = std::max(0LL, *std::min_element(ys, ys + 4) - 1);
    const long long bottom = std::min<long long>(dh, *std::max_element(ys, ys + 4) + 1);
    for (long long i = top; i < bottom; ++i)
        for (long long j = left; j < right; ++j) {
            const long long dx = j - cx, dy = i - cy;
            // u and v are source coordinates in 15-bit fixed point. Adding sw * 16384 and sh *
            // 16384, half the size in that scale, moves the origin from the centre to the top-left
            // corner.
            const long long u = dx * cosA - dy * sinA + sw * 16384;
            const long long v = dx * sinA + dy * cosA + sh * 16384;
            std::uint8_t* out = d.row(static_cast<int>(i)) + 3 * j;
            if (!smooth) {
                // Nearest sampling adds 16383, just under one half, before the shift, so exact
                // halves round down. For a 2049-wide picture at 0 degrees, u is j * 32768 + 16384
                // and becomes column j, which keeps odd sizes unchanged. Negative sums are skipped
                // before any shift.
                if (u + 16383 < 0 || v + 16383 < 0)
                    continue;
                const long long sx = (u + 16383) >> 15, sy = (v + 16383) >> 15;
                if (sx >= sw || sy >= sh)
                    continue;
                const Color c = s.pixel(static_cast<int>(sx), static_cast<int>(sy));
                out[0] = static_cast<std::uint8_t>(blueOf(c));
                out[1] = static_cast<std::uint8_t>(greenOf(c));
                out[2] = static_cast<std::uint8_t>(redOf(c));
                continue;
            }
            // Bilinear sampling takes the integer part by division and lets sx or sy be -1. The
            // cell straddling the top or left edge therefore still mixes one real pixel with the
            // background.
            const long long sx = u / 32768, sy = v / 32768;
            if (sx + 1 < 0 || sx >= sw || sy + 1 < 0 || sy >= sh)
                continue;
            // Neighbours outside the source read the destination's current colour, which is bg
            // here, so edges blend into the background. A cell with no source pixel at all is left
            // untouched.
            const Color here = makeColor(out[2], out[1], out[0]);
            int used = 0;
            auto at = [&](long long x, long long y) {
                if (x < 0 || y < 0 || x >= sw || y >= sh)
                    return here;
                ++used;
                return s.pixel(static_cast<int>(x), static_cast<int>(y));
            };
            const Color p00 = at(sx, sy), p10 = at(sx + 1, sy), p01 = at(sx, sy + 1),
                        p11 = at(sx + 1, sy + 1);
            if (used == 0)
                continue;
            // gy is 32767 - fy, not 32768 - fy, so the four weights always sum to 32767, one below
            // a whole. At 0 degrees on an even size, fx = fy = 0 and w00 = 32767. Then c * 32767
            // >> 15 is c - 1 for any c above 0, which is the drop
            // NoTurnWithBilinearDropsEveryChannelByOne expects.
            const long long fx = u & 32767, fy = v & 32767, gy = 32767 - fy;
            const long long w10 = (fx * gy) >> 15, w00 = gy - w10, w11 = (fx * fy) >> 15, w01 = fy - w11;
            // Each channel is the weighted sum shifted down by 15 bits, which truncates.
            auto mix = [&](int (*channel)(Color)) {
                return static_cast<std::uint8_t>(
                    (channel(p00) * w00 + channel(p10) * w10 + channel(p01) * w01 + channel(p11) * w11) >>
                    15);
            };
            out[0] = mix(blueOf);
            out[1] = mix(greenOf);
            out[2] = mix(redOf);
        }
    return d;
}

TEST(GeometryRotate, QuarterTurnsMovePixelsExactly)
{
    // Source W x H = 3 x 2; pixel (x, y) goes to the table's position.
    const Raster source = randomPicture(3, 2, 1);
    struct Case {
        int angle, w, h;
        int (*tx)(int x, int y);
        int (*ty)(int x, int y);
    };
    // A turn of 90 sends (x, y) to (H - 1 - y, x), 180 sends it to (W - 1 - x, H - 1 - y) and 270
    // to (y, W - 1 - x). Even with Smooth sampling these turns must copy pixels exactly.
    const Case cases[] = {
        {90, 2, 3, [](int, int y) { return 2 - 1 - y; }, [](int x, int) { return x; }},
        {180, 3, 2, [](int x, int) { return 3 - 1 - x; }, [](int, int y) { return 2 - 1 - y; }},
        {270, 2, 3, [](int, int y) { return y; }, [](int x, int) { return 3 - 1 - x; }},
    };
    for (const Case& c : cases) {
        Raster r = source.copy();
        rotate(r, c.angle, kBackground, Sampling::Smooth);
        ASSERT_EQ(r.width(), c.w);
        ASSERT_EQ(r.height(), c.h);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(r.pixel(c.tx(x, y), c.ty(x, y)), source.pixel(x, y))
                    << c.angle << ": " << x << "," << y;
    }
}

TEST(GeometryRotate, QuarterTurnOfALargerPicture)
{
    // Bigger than one copying tile in both directions.
    const Raster source = randomPicture(320, 240, 2);
    Raster r = source.copy();
    rotate(r, 90, kBackground, Sampling::Automatic);
    ASSERT_EQ(r.width(), 240);
    ASSERT_EQ(r.height(), 320);
    // Under a 90-degree turn the source's top-left pixel lands at the top-right corner, column 239
    // of row 0.
    EXPECT_EQ(r.pixel(239, 0), source.pixel(0, 0));
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5)
            ASSERT_EQ(r.pixel(239 - y, x), source.pixel(x, y));
    // Four quarter turns, then 270 followed by 90, then two half turns must each return the
    // picture exactly.
    rotate(r, 90, kBackground, Sampling::Automatic);
    rotate(r, 90, kBackground, Sampling::Automatic);
    rotate(r, 90, kBackground, Sampling::Automatic);
    EXPECT_TRUE(samePicture(r, source));
    rotate(r, 270, kBackground, Sampling::Automatic);
    rotate(r, 90, kBackground, Sampling::Automatic);
    EXPECT_TRUE(samePicture(r, source));
    rotate(r, 180, kBackground, Sampling::Automatic);
    rotate(r, 180, kBackground, Sampling::Automatic);
    EXPECT_TRUE(samePicture(r, source));
}

TEST(GeometryRotate, FreeAngleSizes)
{
    struct Case {
        int angle, w, h, dw, dh;
    };
    // For 30 degrees on 320 x 240, 0.5 * 240 + 0.866 * 320 + 0.5 gives 397, and 0.866 * 240 + 0.5
    // * 320 + 0.5 gives 368. An angle of 450 on 5 x 3 gives 3 x 5, the same as 90.
    const Case cases[] = {{45, 100, 100, 141, 141},  {30, 320, 240, 397, 368}, {-30, 320, 240, 397, 368},
                          {135, 320, 240, 396, 396}, {0, 320, 240, 320, 240},  {360, 320, 240, 320, 240},
                          {-90, 320, 240, 240, 320}, {450, 5, 3, 3, 5},        {1, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        Raster r(c.w, c.h);
        rotate(r, c.angle, kBackground, Sampling::Nearest);
        EXPECT_EQ(r.width(), c.dw) << c.angle;
        EXPECT_EQ(r.height(), c.dh) << c.angle;
    }
}

TEST(GeometryRotate, FortyFiveDegreesLeavesTheCornersInTheBackground)
{
    for (Sampling quality : {Sampling::Automatic, Sampling::Nearest, Sampling::Smooth}) {
        Raster r = filledPicture(100, 100, makeColor(200, 200, 200));
        rotate(r, 45, kBackground, quality);
        // The turned 100 x 100 square is 141 x 141. Its four corner pixels lie outside the diamond
        // the source covers, while the centre lies inside, for every sampling setting.
        EXPECT_EQ(r.pixel(0, 0), kBackground);
        EXPECT_EQ(r.pixel(140, 0), kBackground);
        EXPECT_EQ(r.pixel(0, 140), kBackground);
        EXPECT_EQ(r.pixel(140, 140), kBackground);
        EXPECT_NE(r.pixel(70, 70), kBackground);
    }
}

TEST(GeometryRotate, NoTurnWithNearestNeighbourIsTheIdentity)
{
    const Raster source = randomPicture(10, 6, 3);
    for (int angle : {0, 360, -360, 720}) {
        Raster r = source.copy();
        // Whole turns with nearest sampling, including 720 and -360, must give back the same
        // picture.
        rotate(r, angle, kBackground, Sampling::Nearest);
        EXPECT_TRUE(samePicture(r, source)) << angle;
    }
    // Quality 0 samples the nearest pixel for pictures over 2048 x 1536.
    const Raster large = test::patternPicture(2049, 1537);
    Raster r = large.copy();
    rotate(r, 0, kBackground, Sampling::Automatic);
    EXPECT_TRUE(samePicture(r, large));
}

TEST(GeometryRotate, NoTurnWithBilinearDropsEveryChannelByOne)
{
    const Raster source = randomPicture(10, 6, 4);
    for (Sampling quality : {Sampling::Automatic, Sampling::Smooth})
        for (int angle : {0, 360}) {
            Raster r = source.copy();
            rotate(r, angle, kBackground, quality);
            ASSERT_EQ(r.width(), 10);
            ASSERT_EQ(r.height(), 6);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 10; ++x) {
                    const Color c = source.pixel(x, y);
                    // drop lowers a channel by one but keeps 0 at 0, matching the bilinear weights
                    // that sum to 32767.
                    auto drop = [](int v) { return v > 0 ? v - 1 : 0; };
                    EXPECT_EQ(r.pixel(x, y), makeColor(drop(redOf(c)), drop(greenOf(c)), drop(blueOf(c))))
                        << x << "," << y;
                }
        }
}

TEST(GeometryRotate, MinusNinetyGoesThroughTheFreeAnglePath)
{
    const Raster source = randomPicture(4, 4, 5);
    Raster r = source.copy();
    // -90 is not handled as a quarter turn. The result keeps 4 x 4, but its top row is background
    // and row r holds source column 4 - r, one row off from an exact turn.
    rotate(r, -90, kBackground, Sampling::Nearest);
    ASSERT_EQ(r.width(), 4);
    ASSERT_EQ(r.height(), 4);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(r.pixel(x, 0), kBackground);
    for (int row = 1; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(r.pixel(x, row), source.pixel(4 - row, x)) << x << "," << row;
}

TEST(GeometryRotate, MatchesReferenceAtManyAnglesAndSizes)
{
    const int sizes[][2] = {{13, 7}, {8, 8}, {1, 1}, {1, 5}, {31, 17}, {2, 3}};
    // The angles cover small, near-quarter, negative and multi-turn values. Six sizes by 13 angles
    // by 2 samplings make 156 comparisons with the reference.
    const int angles[] = {0, 1, 30, 45, -45, 89, 91, 135, -180, 359, 450, 1000, -7777};
    unsigned seed = 30;
    for (const auto& size : sizes) {
        const Raster source = randomPicture(size[0], size[1], seed++);
        for (int angle : angles)
            for (bool smooth : {false, true}) {
                Raster r = source.copy();
                rotate(r, angle, kBackground, smooth ? Sampling::Smooth : Sampling::Nearest);
                ASSERT_TRUE(samePicture(r, referenceRotation(source, angle, kBackground, smooth)))
                    << size[0] << "x" << size[1] << " by " << angle << (smooth ? " bilinear" : " nearest");
            }
    }
}

TEST(GeometryRotate, ExtremeAnglesFinish)
{
    const Raster source = randomPicture(40, 30, 6);
    for (int angle : {INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1})
        for (bool smooth : {false, true}) {
            // Each turn at the extremes of int must finish within 5 seconds and still match the
            // reference.
            const auto start = std::chrono::steady_clock::now();
            Raster r = source.copy();
            rotate(r, angle, kBackground, smooth ? Sampling::Smooth : Sampling::Nearest);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_TRUE(samePicture(r, referenceRotation(source, angle, kBackground, smooth))) << angle;
        }
}

TEST(GeometryRotate, ResultPastThePixelCeilingFailsAndKeepsThePicture)
{
    const Raster before = randomPicture(100, 100, 7);
    test::PixelCeilingGuard ceiling(15000);  // 141 x 141 would need 19,881
    for (Sampling quality : {Sampling::Automatic, Sampling::Nearest, Sampling::Smooth}) {
        Raster r = before.copy();
        EXPECT_THROW(rotate(r, 45, kBackground, quality), Error);
        EXPECT_TRUE(samePicture(r, before));
    }
    Raster r = before.copy();
    // A 90-degree turn of 100 x 100 needs only 10,000 pixels, which stays under the ceiling.
    rotate(r, 90, kBackground, Sampling::Automatic);
    EXPECT_EQ(r.width(), 100);
}

TEST(GeometryRotate, PictureOfAnotherDepthIsTurnedAt24Bits)
{
    Raster indexed(2, 1, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(10, 20, 30), makeColor(40, 50, 60)};
    indexed.row(0)[0] = 0;
    indexed.row(0)[1] = 1;
    // Index 0 at x = 0 and index 1 at x = 1 become rows 0 and 1 of a 1 x 2 picture, as (H - 1 - y,
    // x) gives with H = 1.
    rotate(indexed, 90, kBackground, Sampling::Automatic);
    ASSERT_EQ(indexed.format(), PixelFormat::Bgr24);
    ASSERT_EQ(indexed.width(), 1);
    EXPECT_EQ(indexed.pixel(0, 0), makeColor(10, 20, 30));
    EXPECT_EQ(indexed.pixel(0, 1), makeColor(40, 50, 60));
}

}  // namespace
}  // namespace qv
