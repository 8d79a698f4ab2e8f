// Scaling: the quality setting, box averaging, nearest-neighbour stretching.
#include <climits>

#include <gtest/gtest.h>

#include "adjust/geometry.h"
#include "adjust/sampling.h"
#include "adjust/resample.h"
#include "adjust_fixtures.h"
#include "base/error.h"

namespace qv {
namespace {

using test::filledPicture;
using test::pictureOf;
using test::randomPicture;
using test::samePicture;

Color grey(int v)
{
    return makeColor(v, v, v);
}

// Box averaging written out per target pixel: box bounds from exact integer
// quotients with the W + 1 and H + 1 denominators, both ends included.
Raster referenceBox(const Raster& s, int w, int h)
{
    Raster t(w, h);
    const long long sw = s.width(), sh = s.height();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // With 4 source columns into 2, box 0 spans columns 0 to 4 / 3 = 1 and box 1 spans 4 /
            // 3 = 1 to 8 / 3 = 2. Neighbouring boxes share a column, and column 3 is never read.
            // The upper bound w * sw / (w + 1) is always below sw and x0 <= x1, so every box has
            // at least one pixel.
            const long long x0 = i * sw / (w + 1), x1 = (i + 1) * sw / (w + 1);
            const long long y0 = j * sh / (h + 1), y1 = (j + 1) * sh / (h + 1);
            long long r = 0, g = 0, b = 0, n = 0;
            for (long long y = y0; y <= y1; ++y)
                for (long long x = x0; x <= x1; ++x) {
                    const Color c = s.pixel(static_cast<int>(x), static_cast<int>(y));
                    r += redOf(c);
                    g += greenOf(c);
                    b += blueOf(c);
                    ++n;
                }
            std::uint8_t* p = t.row(j) + 3 * i;
            // Each channel sum is divided by the pixel count with truncation, and the bytes go in
            // blue, green, red order.
            p[0] = static_cast<std::uint8_t>(b / n);
            p[1] = static_cast<std::uint8_t>(g / n);
            p[2] = static_cast<std::uint8_t>(r / n);
        }
    return t;
}

TEST(GeometryResample, SameSize)
{
    const Raster before = randomPicture(9, 7, 2);
    Raster nearest = before.copy();
    // Nearest sampling at the same size must return the picture unchanged.
    resize(nearest, 9, 7, Sampling::Nearest);
    EXPECT_TRUE(samePicture(nearest, before));

    // Box averaging at the same size: pixel (i, j) averages columns i-1..i and
    // rows j-1..j, clipped at the top and left edges.
    Raster box = before.copy();
    resize(box, 9, 7, Sampling::Smooth);
    // With 9 columns into 9, box i spans i * 9 / 10 to (i + 1) * 9 / 10. That is 0 to 0 for i = 0,
    // then i - 1 to i, for example 4 to 5 for i = 5.
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 9; ++i) {
            int sum[3] = {0, 0, 0}, n = 0;
            for (int y = std::max(0, j - 1); y <= j; ++y)
                for (int x = std::max(0, i - 1); x <= i; ++x) {
                    const Color c = before.pixel(x, y);
                    sum[0] += redOf(c);
                    sum[1] += greenOf(c);
                    sum[2] += blueOf(c);
                    ++n;
                }
            EXPECT_EQ(box.pixel(i, j), makeColor(sum[0] / n, sum[1] / n, sum[2] / n)) << i << "," << j;
        }
}

TEST(GeometryResample, BoxLeavesTheLastColumnUnread)
{
    // The two boxes over four columns give (0 + 100) / 2 = 50 and (100 + 200) / 2 = 150. The 255
    // in column 3 would change the second value if it were read.
    const Raster source = pictureOf(4, 1, {grey(0), grey(100), grey(200), grey(255)});
    Raster target(2, 1);
    BoxResample(source, target);
    EXPECT_EQ(target.pixel(0, 0), grey(50));
    EXPECT_EQ(target.pixel(1, 0), grey(150));
}

TEST(GeometryResample, BoxMatchesReferenceShrinkingAndEnlarging)
{
    // The cases cover shrinking, enlarging, one pixel to many and many to one. When enlarging,
    // boxes hold a single pixel or overlap: 1 x 1 into 3 x 2 gives every box column 0 to 0.
    const int cases[][4] = {{17, 13, 5, 4}, {5, 4, 17, 13},   {301, 7, 300, 7}, {1, 1, 3, 2},
                            {7, 1, 1, 1},   {100, 100, 1, 1}, {13, 17, 13, 3},  {2, 9, 11, 2}};
    unsigned seed = 10;
    for (const auto& c : cases) {
        const Raster source = randomPicture(c[0], c[1], seed++);
        Raster target(c[2], c[3]);
        BoxResample(source, target);
        EXPECT_TRUE(samePicture(target, referenceBox(source, c[2], c[3])))
            << c[0] << "x" << c[1] << " to " << c[2] << "x" << c[3];
    }
}

TEST(GeometryResample, BoxOfAFlatPictureStaysFlat)
{
    const Color c = makeColor(3, 250, 77);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{40, 90}}) {
        Raster target(w, h);
        // Averages of equal values are exact, so any box bounds must give the fill colour back.
        BoxResample(filledPicture(23, 19, c), target);
        EXPECT_TRUE(samePicture(target, filledPicture(w, h, c))) << w << "x" << h;
    }
}

TEST(GeometryResample, BoxSumsBeyond32Bits)
{
    // One box of 17,000,001 white pixels: its channel sums pass 2^32.
    const Raster tall(1, 34000000);
    Raster target(1, 1);
    BoxResample(tall, target);
    EXPECT_EQ(target.pixel(0, 0), makeColor(255, 255, 255));
}

TEST(GeometryResample, StretchCopiesPixelsWithoutMixing)
{
    // Doubling 3 columns to 6 and 2 rows to 6 must send target (x, y) to source (x / 2, y / 3).
    const Raster source = randomPicture(3, 2, 3);
    Raster doubled(6, 6);
    StretchNearest(source, doubled);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(doubled.pixel(x, y), source.pixel(x / 2, y / 3)) << x << "," << y;

    // Shrinking by whole factors takes one pixel out of each block.
    const Raster big = randomPicture(12, 9, 4);
    Raster small(4, 3);
    StretchNearest(big, small);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Only membership in the 3 x 3 block is checked, not which of its pixels was taken.
            bool found = false;
            for (int by = 0; by < 3; ++by)
                for (int bx = 0; bx < 3; ++bx)
                    found = found || small.pixel(x, y) == big.pixel(3 * x + bx, 3 * y + by);
            EXPECT_TRUE(found) << x << "," << y;
        }
}

TEST(GeometryResample, AutomaticQualityChoosesBySourceSize)
{
    struct Case {
        int w, h;
        bool box;
    };
    // Box averaging is expected only when the source is wider than 2048 and taller than 1536. Each
    // case moves one side across those limits; 3000 x 1000 fails on height alone.
    const Case cases[] = {{3000, 1000, false},
                          {3000, 2000, true},
                          {2049, 1537, true},
                          {2048, 1537, false},
                          {2049, 1536, false}};
    for (const Case& c : cases) {
        // The expected picture comes from calling the chosen resampler directly on the same
        // source.
        const Raster source = test::patternPicture(c.w, c.h);
        Raster expected(300, 200);
        if (c.box)
            BoxResample(source, expected);
        else
            StretchNearest(source, expected);
        Raster r = source.copy();
        resize(r, 300, 200, Sampling::Automatic);
        EXPECT_TRUE(samePicture(r, expected)) << c.w << "x" << c.h;
    }
}

TEST(GeometryResample, ResultPastThePixelCeilingFailsAndKeepsThePicture)
{
    const Raster before = randomPicture(10, 10, 5);
    // With a ceiling of 1000 pixels, 100 x 11 = 1100 must throw while 100 x 10 = 1000 must pass. A
    // result equal to the ceiling is therefore allowed, and a refused one leaves the picture
    // untouched.
    test::PixelCeilingGuard ceiling(1000);
    for (Sampling quality : {Sampling::Automatic, Sampling::Nearest, Sampling::Smooth}) {
        Raster r = before.copy();
        EXPECT_THROW(resize(r, 100, 11, quality), Error);
        EXPECT_TRUE(samePicture(r, before));
        resize(r, 100, 10, quality);
        EXPECT_EQ(r.width(), 100);
    }
    Raster r = before.copy();
    // INT_MAX by INT_MAX overflows any int product, yet it must still be refused, leaving the
    // picture as before.
    EXPECT_THROW(resize(r, INT_MAX, INT_MAX, Sampling::Smooth), Error);
    EXPECT_TRUE(samePicture(r, before));
}

TEST(GeometryResample, SourceOfAnotherDepthAndTargetChecks)
{
    Raster indexed(2, 1, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(10, 20, 30), makeColor(40, 50, 60)};
    indexed.row(0)[0] = 1;
    indexed.row(0)[1] = 0;
    // Indexes 1 and 0, stretched from 2 to 4 columns, give each colour twice in the source order,
    // and the picture becomes 24-bit.
    resize(indexed, 4, 1, Sampling::Nearest);
    ASSERT_EQ(indexed.format(), PixelFormat::Bgr24);
    EXPECT_EQ(test::pixelsOf(indexed), (std::vector<Color>{makeColor(40, 50, 60), makeColor(40, 50, 60),
                                                           makeColor(10, 20, 30), makeColor(10, 20, 30)}));

    Raster notDirect(2, 2, PixelFormat::Indexed8);
    // BoxResample and StretchNearest must both refuse an Indexed8 target.
    EXPECT_THROW(BoxResample(randomPicture(4, 4, 6), notDirect), Error);
    EXPECT_THROW(StretchNearest(randomPicture(4, 4, 6), notDirect), Error);
}

}  // namespace
}  // namespace qv
