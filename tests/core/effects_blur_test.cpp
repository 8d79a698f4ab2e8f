// Split blur and Gaussian blur: in-place order, edge rules, failures.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "draw/error.h"
#include "effects/effects.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// The blur as written, pixel by pixel on one picture that it changes as it
// goes. For a distance of at least W, column 0's right-hand rule gives W,
// outside the row; the last column is sampled instead.
void referenceSplitBlur(Image& image, std::int64_t a)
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
            image.at(x, y) = {(s[0].r + s[1].r + s[2].r + s[3].r) >> 2, (s[0].g + s[1].g + s[2].g + s[3].g) >> 2,
                              (s[0].b + s[1].b + s[2].b + s[3].b) >> 2};
        }
    }
}

void expectScanLineFailure(void (*effect)(Raster&, std::int32_t), const Image& start, std::int32_t amount)
{
    Raster r = toRaster(start);
    try {
        effect(r, amount);
        ADD_FAILURE() << "no failure for amount " << amount;
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Scan line index out of range");
    }
    EXPECT_TRUE(samePixels(r, start)) << "amount " << amount;
}

TEST(SplitBlur, MatchesInPlaceReference)
{
    struct Case {
        int w, h;
        std::vector<std::int32_t> amounts;
    };
    const Case cases[] = {
        {1, 5, {1, 2, 4}},
        {2, 2, {1}},
        {7, 9, {1, 2, 3, 4, 5, 8}},
        {9, 7, {1, 3, 4, 6}},
        {13, 11, {1, 2, 3, 5, 6, 10}},
        {4, 12, {3, 4, 5, 6, 7, 11}},  // distances of at least the width
        {64, 10, {3, 9}},
        {301, 6, {1, 3, 5}},
    };
    for (const Case& c : cases) {
        const Image start = randomImage(c.w, c.h, static_cast<unsigned>(c.w * 100 + c.h));
        for (std::int32_t a : c.amounts) {
            SCOPED_TRACE(sizeName(c.w, c.h) + " amount " + std::to_string(a));
            Image expected = start;
            referenceSplitBlur(expected, a);
            Raster r = toRaster(start);
            splitBlur(r, a);
            EXPECT_TRUE(samePixels(r, expected));
        }
    }
}

TEST(SplitBlur, ZeroAndFlatPicturesStay)
{
    const Image start = randomImage(8, 8, 11);
    Raster r = toRaster(start);
    splitBlur(r, 0);
    EXPECT_TRUE(samePixels(r, start));
    const Image flat = flatImage(10, 6, {40, 200, 7});
    for (std::int32_t a : {1, 3, 5}) {
        Raster f = toRaster(flat);
        splitBlur(f, a);
        EXPECT_TRUE(samePixels(f, flat)) << "amount " << a;
    }
}

TEST(SplitBlur, RowsOutsideThePictureFailBeforeAnyChange)
{
    const Image start = randomImage(6, 5, 12);
    for (std::int32_t a : {-1, -4, -5, -100, 5, 6, 1000, INT_MIN, INT_MAX})
        expectScanLineFailure(splitBlur, start, a);
    expectScanLineFailure(splitBlur, randomImage(5, 1, 13), 1);
}

TEST(GaussianBlur, IsRepeatedSplitBlurAtDistanceThree)
{
    const Image start = randomImage(23, 17, 14);
    for (std::int32_t amount : {0, 1, 2, 5}) {
        Image expected = start;
        for (int pass = 0; pass <= amount; ++pass)
            referenceSplitBlur(expected, 3);
        Raster r = toRaster(start);
        gaussianBlur(r, amount);
        EXPECT_TRUE(samePixels(r, expected)) << "amount " << amount;
    }
    Raster r = toRaster(start);
    gaussianBlur(r, -1);
    gaussianBlur(r, INT_MIN);
    EXPECT_TRUE(samePixels(r, start));
}

TEST(GaussianBlur, FailsOnPicturesAtMostThreeRowsHigh)
{
    for (int h : {1, 2, 3})
        for (std::int32_t amount : {0, 4, INT_MAX})
            expectScanLineFailure(gaussianBlur, randomImage(9, h, 15), amount);
    Raster four = toRaster(randomImage(9, 4, 16));
    EXPECT_NO_THROW(gaussianBlur(four, 0));
}

TEST(GaussianBlur, HugeAmountStopsAtTheSettledPicture)
{
    const Image start = randomImage(40, 30, 17);
    Image expected = start;
    Image previous;
    int passes = 0;
    do {
        previous = expected;
        referenceSplitBlur(expected, 3);
        ASSERT_LT(++passes, 100000);
    } while (!(expected == previous));
    Raster r = toRaster(start);
    gaussianBlur(r, INT_MAX);
    EXPECT_TRUE(samePixels(r, expected)) << passes << " passes";
}

}  // namespace
}  // namespace qv::test
