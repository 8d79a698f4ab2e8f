// Split blur and Gaussian blur: in-place order, edge rules, failures.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "base/error.h"
#include "effects/effects.h"
#include "effects_reference.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// Runs the effect on a raster copy of start and requires a throw of Error with exactly this
// message; the final pixel check runs after both outcomes, so a failure that has already written
// some rows is caught as well.
void expectScanLineFailure(void (*effect)(Raster&, std::int32_t), const Image& start, std::int32_t amount)
{
    Raster r = toRaster(start);
    try {
        effect(r, amount);
        // Reached only when the effect returned normally, which this helper counts as a failed
        // test.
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
        // The seed comes from the size, so each case gets its own repeatable picture; for example,
        // 7 by 9 gives seed 709.
        const Image start = randomImage(c.w, c.h, static_cast<unsigned>(c.w * 100 + c.h));
        for (std::int32_t a : c.amounts) {
            SCOPED_TRACE(sizeName(c.w, c.h) + " amount " + std::to_string(a));
            // The reference works in place on its own copy, so expected and r both start from the
            // same pixels.
            Image expected = start;
            referenceSplitBlur(expected, a);
            Raster r = toRaster(start);
            splitBlur(r, a);
            EXPECT_TRUE(samePixels(r, expected));
        }
    }
}

// Amount 0 must leave a random picture as it is, and any listed amount must leave a single-colour
// picture as it is.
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
    // On this 5-row picture every negative amount and every amount from 5 (the height) upward must
    // fail, including both ends of the int32 range.
    for (std::int32_t a : {-1, -4, -5, -100, 5, 6, 1000, INT_MIN, INT_MAX})
        expectScanLineFailure(splitBlur, start, a);
    // A single-row picture fails even at amount 1, because it has no second row.
    expectScanLineFailure(splitBlur, randomImage(5, 1, 13), 1);
}

TEST(GaussianBlur, IsRepeatedSplitBlurAtDistanceThree)
{
    const Image start = randomImage(23, 17, 14);
    for (std::int32_t amount : {0, 1, 2, 5}) {
        Image expected = start;
        referenceGaussianBlur(expected, amount);
        Raster r = toRaster(start);
        gaussianBlur(r, amount);
        EXPECT_TRUE(samePixels(r, expected)) << "amount " << amount;
    }
    Raster r = toRaster(start);
    // A negative amount, INT_MIN included, on a 17-row picture must neither throw nor change any
    // pixel.
    gaussianBlur(r, -1);
    gaussianBlur(r, INT_MIN);
    EXPECT_TRUE(samePixels(r, start));
}

TEST(GaussianBlur, FailsOnPicturesAtMostThreeRowsHigh)
{
    // Heights 1 to 3 must fail at every amount, 0 included, so the row check runs even when no
    // pass is made.
    for (int h : {1, 2, 3})
        for (std::int32_t amount : {0, 4, INT_MAX})
            expectScanLineFailure(gaussianBlur, randomImage(9, h, 15), amount);
    // A picture 4 rows high is the lowest that passes, here with no blur pass at all.
    Raster four = toRaster(randomImage(9, 4, 16));
    EXPECT_NO_THROW(gaussianBlur(four, 0));
}

TEST(GaussianBlur, HugeAmountStopsAtTheSettledPicture)
{
    // Passes round down, so a picture settles after a number of passes that
    // grows with its size; from there on every pass leaves it as it is.
    const Image start = randomImage(40, 30, 17);
    Image expected = start;
    referenceGaussianBlur(expected, INT_MAX);
    Raster r = toRaster(start);
    // INT_MAX passes must still return, so the effect has to stop once the picture settles.
    gaussianBlur(r, INT_MAX);
    EXPECT_TRUE(samePixels(r, expected));
    Raster again = toRaster(expected);
    // One more split blur at distance three leaves the settled picture unchanged, which confirms
    // that it really is settled.
    splitBlur(again, 3);
    EXPECT_TRUE(samePixels(again, expected));
}

}  // namespace
}  // namespace qv::test
