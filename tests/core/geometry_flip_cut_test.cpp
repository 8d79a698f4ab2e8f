// Mirrors and cropping.
#include <climits>

#include <gtest/gtest.h>

#include "adjust/geometry.h"
#include "adjust_fixtures.h"

namespace qv {
namespace {

using test::randomPicture;
using test::samePicture;

TEST(GeometryFlip, MirrorsMovePixelsAndUndoThemselves)
{
    // A size of one column or one row makes one of the two mirrors a no-op. Odd sizes leave a
    // middle column or row in place.
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {4, 3}, {5, 2}, {11, 13}};
    unsigned seed = 1;
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const Raster source = randomPicture(w, h, seed++);
        Raster horz = source.copy();
        flipHorizontally(horz);
        Raster vert = source.copy();
        flipVertically(vert);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A horizontal mirror sends column x to w - 1 - x, and a vertical mirror sends row
                // y to h - 1 - y. A second mirror must then restore the source exactly.
                ASSERT_EQ(horz.pixel(w - 1 - x, y), source.pixel(x, y)) << w << "x" << h;
                ASSERT_EQ(vert.pixel(x, h - 1 - y), source.pixel(x, y)) << w << "x" << h;
            }
        flipHorizontally(horz);
        flipVertically(vert);
        EXPECT_TRUE(samePicture(horz, source));
        EXPECT_TRUE(samePicture(vert, source));
    }
}

TEST(GeometryFlip, PictureOfAnotherDepthIsMirroredAt24Bits)
{
    Raster indexed(2, 1, PixelFormat::Indexed1);
    indexed.palette() = {makeColor(0, 0, 0), makeColor(255, 255, 255)};
    // 0x80 sets only the first pixel's bit, so pixel 0 is entry 1 (white) and pixel 1 is entry 0
    // (black). After the mirror the order is reversed and the picture is 24-bit.
    indexed.row(0)[0] = 0x80;  // white, black
    flipHorizontally(indexed);
    ASSERT_EQ(indexed.format(), PixelFormat::Bgr24);
    EXPECT_EQ(indexed.pixel(0, 0), makeColor(0, 0, 0));
    EXPECT_EQ(indexed.pixel(1, 0), makeColor(255, 255, 255));
}

TEST(GeometryCut, Rectangles)
{
    struct Case {
        int x1, y1, x2, y2;
        int left, top, w, h;  // expected origin in the old picture and size
    };
    // The expected values show corners clamped into 320 x 240, with x2 and y2 exclusive. The
    // INT_MIN and INT_MAX case must clamp without overflow. A rectangle with no area leaves the
    // picture as it was.
    const Case cases[] = {
        {10, 10, 50, 30, 10, 10, 40, 20},
        {-5, 10, 400, 30, 0, 10, 320, 20},  // corners outside move to the edges
        {500, 0, 50, 10, 0, 0, 50, 10},     // x1 beyond the right edge starts at column 0
        {0, -1, 320, 241, 0, 0, 320, 240},
        {319, 239, 320, 240, 319, 239, 1, 1},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 320, 240},
        {50, 10, 10, 30, 0, 0, 320, 240},   // x2 <= x1: nothing changes
        {10, 30, 50, 30, 0, 0, 320, 240},   // no rows left: nothing changes
        {320, 0, 320, 10, 0, 0, 320, 240},  // no columns left
    };
    const Raster source = randomPicture(320, 240, 3);
    for (const Case& c : cases) {
        Raster r = source.copy();
        crop(r, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(r.width(), c.w) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        ASSERT_EQ(r.height(), c.h) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        // Every kept pixel must equal the source pixel offset by the expected origin.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(r.pixel(x, y), source.pixel(c.left + x, c.top + y));
    }
}

TEST(GeometryCut, PictureStaysUsableAfterADegenerateRectangle)
{
    Raster r = randomPicture(20, 10, 4);
    // x2 below x1 leaves the picture at 20 x 10. The second crop then keeps columns 2 to 11 and
    // rows 2 to 7, giving 10 x 6.
    crop(r, 15, 5, 5, 2);
    crop(r, 2, 2, 12, 8);
    EXPECT_EQ(r.width(), 10);
    EXPECT_EQ(r.height(), 6);
    flipHorizontally(r);
    resize(r, 3, 3, Sampling::Smooth);
    EXPECT_EQ(r.width(), 3);
}

TEST(GeometryCut, PictureOfAnotherDepthIsCutAt24Bits)
{
    Raster indexed(3, 1, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(1, 2, 3), makeColor(4, 5, 6), makeColor(7, 8, 9)};
    std::uint8_t* p = indexed.row(0);
    p[0] = 2;
    p[1] = 1;
    p[2] = 0;
    // Columns 1 and 2 hold indexes 1 and 0, and x2 = 3 is exclusive. The result is therefore the
    // colours of those two entries in that order, now at 24 bits.
    crop(indexed, 1, 0, 3, 1);
    ASSERT_EQ(indexed.format(), PixelFormat::Bgr24);
    EXPECT_EQ(test::pixelsOf(indexed), (std::vector<Color>{makeColor(4, 5, 6), makeColor(1, 2, 3)}));
}

}  // namespace
}  // namespace qv
