// Mosaic, emboss and tile.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "effects/effects.h"
#include "effects/resample_bilinear.h"
#include "effects_reference.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// Each pixel should take the colour of the top-left corner of its block, at (x - x % size, y - y %
// size). The cases cover sizes that do not divide the picture, a size equal to one side, sizes
// larger than the picture, and pictures one pixel wide or high.
TEST(Mosaic, BlocksTakeTheirTopLeftColour)
{
    struct Case {
        int w, h;
        std::int32_t size;
    };
    const Case cases[] = {{25, 25, 10}, {25, 25, 2}, {7, 11, 3}, {13, 4, 5},      {1, 9, 4},
                          {9, 1, 4},    {6, 6, 6},   {6, 6, 7},  {320, 240, 1000}};
    for (const Case& c : cases) {
        // The seed comes from the dimensions, so each case gets its own fixed picture.
        const Image start = randomImage(c.w, c.h, static_cast<unsigned>(c.w + 7 * c.h));
        Raster r = toRaster(start);
        mosaic(r, c.size);
        EXPECT_TRUE(samePixels(r, referenceMosaic(start, c.size)))
            << sizeName(c.w, c.h) << " size " << c.size;
    }
}

TEST(Mosaic, TheLastBlocksAreCutToThePicture)
{
    const Image start = randomImage(25, 25, 20);
    Raster r = toRaster(start);
    mosaic(r, 10);
    const Image got = toImage(r);
    // With blocks of 10 on 25 pixels, the third block in each direction is cut to 5 pixels
    // (20..24). x / 10 * 10 gives the block's origin, for example 24 -> 20.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(got.at(x, y), start.at(x / 10 * 10, y / 10 * 10)) << x << ", " << y;
    EXPECT_EQ(got.at(24, 24), start.at(20, 20));
}

// Sizes of one or less, including INT_MIN, must leave every pixel as it was.
TEST(Mosaic, SizesOfOneOrLessChangeNothing)
{
    const Image start = randomImage(8, 5, 21);
    for (std::int32_t size : {1, 0, -5, INT_MIN}) {
        Raster r = toRaster(start);
        mosaic(r, size);
        EXPECT_TRUE(samePixels(r, start)) << "size " << size;
    }
    Raster r = toRaster(start);
    // A size of INT_MAX makes a single block that covers the whole picture, so every pixel becomes
    // the colour at (0, 0).
    mosaic(r, INT_MAX);
    EXPECT_TRUE(samePixels(r, flatImage(8, 5, start.at(0, 0))));
}

// A pixel with a neighbour three columns right and one row down becomes ((255 - q) + p) >> 1, with
// q that neighbour. The last row and the last three columns keep their colour. Widths under 4 and
// a height of 1 therefore leave the picture unchanged.
TEST(Emboss, MatchesReferenceAndSparesTheEdges)
{
    const int sizes[][2] = {{4, 2}, {5, 3}, {11, 13}, {64, 7}, {3, 9}, {9, 1}, {1, 1}};
    for (auto [w, h] : sizes) {
        const Image start = randomImage(w, h, static_cast<unsigned>(w * 31 + h));
        Raster r = toRaster(start);
        emboss(r);
        EXPECT_TRUE(samePixels(r, referenceEmboss(start))) << sizeName(w, h);
    }
}

TEST(Emboss, FlatPicturesTurnMidGrey)
{
    for (Rgb colour : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{10, 200, 77}}) {
        Raster r = toRaster(flatImage(9, 6, colour));
        emboss(r);
        const Image got = toImage(r);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                // On a 9x6 picture the unchanged pixels are row 5 and columns 6..8 (9 - 3). For
                // each other pixel p == q, so ((255 - c) + c) >> 1 = 127.
                const bool kept = y == 5 || x >= 6;
                const Rgb expected = kept ? colour : Rgb{127, 127, 127};
                ASSERT_EQ(got.at(x, y), expected) << x << ", " << y << " from " << colour;
            }
    }
}

// Sizes include scaling down, scaling up (2x2 to 5x5), an unchanged size, and a one-row source,
// where the reference uses the same row for top and bottom.
TEST(ResampleBilinear, MatchesReference)
{
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{320, 240, 160, 120}, {320, 240, 106, 80}, {7, 6, 7, 6},
                          {2, 2, 5, 5},         {13, 1, 4, 3},       {5, 9, 5, 2}};
    for (const Case& c : cases) {
        const Image source = randomImage(c.sw, c.sh, static_cast<unsigned>(c.sw * c.sh));
        Raster target(c.dw, c.dh);
        ResampleBilinear(toRaster(source), target);
        EXPECT_TRUE(samePixels(target, referenceBilinear(source, c.dw, c.dh)))
            << sizeName(c.sw, c.sh) << " to " << sizeName(c.dw, c.dh);
    }
}

TEST(Tile, CopiesAndRemainders)
{
    const Image start = randomImage(320, 240, 22);
    for (std::int32_t a : {1, 2, 3, 7, 48, 64, 0, -2, INT_MIN, INT_MAX}) {
        Raster r = toRaster(start);
        tile(r, a);
        EXPECT_TRUE(samePixels(r, referenceTile(start, a))) << "amount " << a;
    }
}

// 320 / 3 = 106 columns and 240 / 3 = 80 rows per copy. The three copies cover columns 0..317, so
// columns 318 and 319 keep the start picture. Column 106 begins the second copy, and column 317 =
// 2 * 106 + 105 is the last column of the third. Both are compared with the first copy's row y %
// 80.
TEST(Tile, ThreeByThreeKeepsTheRightColumns)
{
    const Image start = randomImage(320, 240, 23);
    Raster r = toRaster(start);
    tile(r, 3);
    const Image got = toImage(r);
    for (int y = 0; y < 240; ++y) {
        ASSERT_EQ(got.at(318, y), start.at(318, y));
        ASSERT_EQ(got.at(319, y), start.at(319, y));
        ASSERT_EQ(got.at(106, y), got.at(0, y % 80));
        ASSERT_EQ(got.at(317, y), got.at(105, y % 80));
    }
}

// A copy smaller than 5 pixels in either direction leaves the picture as it was.
TEST(Tile, TooSmallPiecesChangeNothing)
{
    const Image start = randomImage(320, 240, 24);
    Raster r = toRaster(start);
    tile(r, 64);  // 240 div 64 = 3 rows a copy
    EXPECT_TRUE(samePixels(r, start));
    // Here the height is fine (30 / 2 = 15), but the width alone falls short.
    const Image narrow = randomImage(9, 30, 25);
    Raster n = toRaster(narrow);
    tile(n, 2);  // 9 div 2 = 4 columns a copy
    EXPECT_TRUE(samePixels(n, narrow));
}

}  // namespace
}  // namespace qv::test
