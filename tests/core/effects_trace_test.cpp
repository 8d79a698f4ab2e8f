// Trace and the halftone palette behind it.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "effects/effects.h"
#include "effects/halftone.h"
#include "effects_reference.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// Finds the palette entry closest to a colour by squared RGB distance, checking every entry. The
// strict < keeps the lowest index on ties, and -1 marks that no entry has been scored yet.
int bruteForceNearest(int r, int g, int b)
{
    const auto& palette = halftonePalette();
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = r - redOf(palette[i]), dg = g - greenOf(palette[i]), db = b - blueOf(palette[i]);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

TEST(Halftone, PaletteIsACubeAndGreys)
{
    const auto& palette = halftonePalette();
    // All 256 entries must be distinct colours.
    std::set<Color> distinct(palette.begin(), palette.end());
    EXPECT_EQ(distinct.size(), 256u);
    EXPECT_EQ(palette[0], makeColor(0, 0, 0));
    EXPECT_EQ(palette[215], makeColor(255, 255, 255));
    // The first 216 entries form a cube indexed 36 r + 6 g + b in steps of 51. Step 5 red, 2 green
    // and 1 blue gives (255, 102, 51).
    EXPECT_EQ(palette[36 * 5 + 6 * 2 + 1], makeColor(255, 102, 51));
    // Entries 216..255 are greys, and each is strictly brighter than the one before.
    for (int i = 216; i < 256; ++i) {
        EXPECT_EQ(redOf(palette[i]), greenOf(palette[i]));
        EXPECT_EQ(redOf(palette[i]), blueOf(palette[i]));
        if (i > 216) {
            EXPECT_GT(redOf(palette[i]), redOf(palette[i - 1]));
        }
    }
}

TEST(Halftone, IndexIsTheNearestEntry)
{
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 3)
                ASSERT_EQ(halftoneIndex(r, g, b), bruteForceNearest(r, g, b)) << r << ", " << g << ", " << b;
    // Besides the coarse grid, every grey and every colour one blue step off grey is checked. The
    // (v < 255) term keeps blue within 255.
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(halftoneIndex(v, v, v), bruteForceNearest(v, v, v)) << "grey " << v;
        ASSERT_EQ(halftoneIndex(v, v, v + (v < 255)), bruteForceNearest(v, v, v + (v < 255)))
            << "near grey " << v;
    }
}

TEST(Halftone, ReducesAnyRasterToIndices)
{
    const Image image = randomImage(13, 5, 30);
    Raster rgb = toRaster(image);
    // A Bgr24 raster reduces to one halftone index per pixel, in a 256-entry indexed raster.
    const Raster indices = reduceToHalftone(rgb);
    ASSERT_EQ(indices.format(), PixelFormat::Indexed8);
    ASSERT_EQ(indices.palette().size(), 256u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            const Rgb& p = image.at(x, y);
            ASSERT_EQ(indices.row(y)[x], halftoneIndex(p.r, p.g, p.b));
        }
    Raster indexed(4, 1, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(250, 3, 3), makeColor(0, 0, 0)};
    indexed.row(0)[0] = 0;
    indexed.row(0)[1] = 1;
    indexed.row(0)[2] = 0;
    indexed.row(0)[3] = 1;
    // An indexed source is reduced through its own palette colours. (250, 3, 3) lands on 36 * 5,
    // the cube's pure red, and black lands on 0.
    const Raster fromIndexed = reduceToHalftone(indexed);
    EXPECT_EQ(fromIndexed.row(0)[0], 36 * 5);
    EXPECT_EQ(fromIndexed.row(0)[1], 0);
    EXPECT_EQ(fromIndexed.row(0)[2], 36 * 5);
}

// Builds a picture that is white (the Image fill) left of column firstBlack and black from it on.
Image halfWhiteHalfBlack(int w, int h, int firstBlack)
{
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = firstBlack; x < w; ++x)
            image.at(x, y) = {0, 0, 0};
    return image;
}

TEST(Trace, WhiteBlackEdgeExample)
{
    const Image start = halfWhiteHalfBlack(10, 4, 5);
    struct Case {
        std::int32_t intensity;
        int markedRows;  // column 4, rows 0..markedRows-1
    };
    // Pass 1 scans rows 0..h-2 and finds white (4, y) before black (5, y) on rows 0..2. That sets
    // black as the reference index and marks (4, y) itself. Pass 2 scans backwards and reaches row
    // 3: black (5, 3) matches the reference, so its left neighbour (4, 3) is marked. Indices come
    // from the start picture once, so later passes only repeat these marks.
    for (const Case& c : {Case{1, 3}, Case{2, 4}, Case{5, 4}, Case{INT_MAX, 4}}) {
        Raster r = toRaster(start);
        trace(r, c.intensity);
        Image expected = start;
        for (int y = 0; y < c.markedRows; ++y)
            expected.at(4, y) = {0, 0, 0};
        EXPECT_TRUE(samePixels(r, expected)) << "intensity " << c.intensity;
    }
}

TEST(Trace, NothingForZeroOrOneColour)
{
    const Image start = halfWhiteHalfBlack(10, 4, 5);
    // An intensity of zero or less runs no pass.
    for (std::int32_t n : {0, -1, INT_MIN}) {
        Raster r = toRaster(start);
        trace(r, n);
        EXPECT_TRUE(samePixels(r, start)) << "intensity " << n;
    }
    // (100, 100, 100) and (101, 99, 100) both map to one grey entry.
    Image similar(6, 6, {100, 100, 100});
    similar.at(2, 3) = {101, 99, 100};
    // This precondition checks that the two colours really share an index, so no pixel differs
    // from its neighbours and nothing can be marked.
    ASSERT_EQ(halftoneIndex(100, 100, 100), halftoneIndex(101, 99, 100));
    Raster r = toRaster(similar);
    trace(r, 3);
    EXPECT_TRUE(samePixels(r, similar));
}

TEST(Trace, MatchesPassByPassReference)
{
    // The sizes include single rows and columns, and widths below 3, where the reference clips its
    // scan ranges at the picture's edges.
    const int sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 5}, {3, 4}, {4, 3}, {9, 7}, {17, 12}};
    for (auto [w, h] : sizes) {
        const Image start = randomImage(w, h, static_cast<unsigned>(w * 13 + h), 3);
        for (std::int32_t n : {1, 2, 3, 5}) {
            Raster r = toRaster(start);
            trace(r, n);
            EXPECT_TRUE(samePixels(r, referenceTrace(start, n))) << sizeName(w, h) << " intensity " << n;
        }
    }
}

}  // namespace
}  // namespace qv::test
