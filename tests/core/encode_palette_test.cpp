// Palette reduction for GIF output: the edge cases of counting, masking,
// choosing and mapping, and agreement with a plain restart-from-scratch
// reading of the rules on pictures that force many masking steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>

#include "codecs/palette_reduce.h"
#include "encode_support.h"

namespace qv::test {
namespace {

const Color kGrey = makeColor(128, 128, 128);

void setPixel(Raster& picture, int x, int y, Color c)
{
    std::uint8_t* p = picture.row(y) + 3 * x;
    p[0] = static_cast<std::uint8_t>(blueOf(c));
    p[1] = static_cast<std::uint8_t>(greenOf(c));
    p[2] = static_cast<std::uint8_t>(redOf(c));
}

// A picture of the colours in order, filled row by row from the bottom-left
// pixel (the order the reduction counts in), padded with the last colour.
Raster pictureInScanOrder(const std::vector<Color>& colours, int width)
{
    const int height = static_cast<int>((colours.size() + width - 1) / width);
    Raster picture(width, height);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        const Color c = colours[std::min(i, colours.size() - 1)];
        setPixel(picture, static_cast<int>(i % width), height - 1 - static_cast<int>(i / width), c);
    }
    return picture;
}

int distance(Color a, Color b)
{
    const int dr = redOf(a) - redOf(b);
    const int dg = greenOf(a) - greenOf(b);
    const int db = blueOf(a) - blueOf(b);
    return dr * dr + dg * dg + db * db;
}

// The rules as written: restart the count from the first pixel after every
// overflow, pick by count, map the rest to the nearest palette colour.
struct Reduction {
    std::vector<Color> palette;
    std::vector<std::uint8_t> indexes;  // rows top to bottom
};

Reduction reduceByTheRules(const Raster& picture)
{
    unsigned mr = 255, mg = 255, mb = 255;
    std::vector<Color> colours;
    std::vector<std::uint64_t> counts;
    std::unordered_map<Color, std::size_t> entryOf;
    auto masked = [&](Color c) { return makeColor(redOf(c) & mr, greenOf(c) & mg, blueOf(c) & mb); };
    for (bool complete = false; !complete;) {
        colours.clear();
        counts.clear();
        entryOf.clear();
        complete = true;
        for (int y = picture.height() - 1; y >= 0 && complete; --y)
            for (int x = 0; x < picture.width(); ++x) {
                const Color c = masked(picture.pixel(x, y));
                const auto found = entryOf.find(c);
                if (found != entryOf.end()) {
                    ++counts[found->second];
                } else if (colours.size() < 2049) {
                    entryOf[c] = colours.size();
                    colours.push_back(c);
                    counts.push_back(1);
                } else {
                    if (mr < mg)
                        mg = (mg << 1) & 255;
                    else if (mr > mb)
                        mr = (mr << 1) & 255;
                    else
                        mb = (mb << 1) & 255;
                    complete = false;
                    break;
                }
            }
    }
    Reduction r;
    r.palette.assign(256, kGrey);
    std::vector<int> indexOfEntry(colours.size(), -1);
    for (std::size_t i = 0; i < 256 && i < colours.size(); ++i) {
        std::size_t best = colours.size();
        for (std::size_t e = 0; e < colours.size(); ++e)
            if (indexOfEntry[e] < 0 && (best == colours.size() || counts[e] > counts[best]))
                best = e;
        indexOfEntry[best] = static_cast<int>(i);
        r.palette[i] = colours[best];
    }
    for (std::size_t e = 0; e < colours.size(); ++e) {
        if (indexOfEntry[e] >= 0)
            continue;
        int best = 0;
        for (int i = 1; i < 256; ++i)
            if (distance(colours[e], r.palette[i]) < distance(colours[e], r.palette[best]))
                best = i;
        indexOfEntry[e] = best;
    }
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            r.indexes.push_back(
                static_cast<std::uint8_t>(indexOfEntry[entryOf.at(masked(picture.pixel(x, y)))]));
    return r;
}

std::vector<std::uint8_t> indexesOf(const Raster& reduced)
{
    std::vector<std::uint8_t> indexes;
    for (int y = 0; y < reduced.height(); ++y)
        indexes.insert(indexes.end(), reduced.row(y), reduced.row(y) + reduced.width());
    return indexes;
}

TEST(ReduceToPalette, OneColourTakesEntryZeroAndGreyFillsTheRest)
{
    Raster picture(13, 7);
    picture.fill(makeColor(10, 200, 30));
    const Raster reduced = ReduceToPalette(picture);
    ASSERT_EQ(reduced.format(), PixelFormat::Indexed8);
    ASSERT_EQ(reduced.palette().size(), 256u);
    EXPECT_EQ(reduced.palette()[0], makeColor(10, 200, 30));
    EXPECT_EQ(std::count(reduced.palette().begin() + 1, reduced.palette().end(), kGrey), 255);
    const auto indexes = indexesOf(reduced);
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), 0), 13 * 7);
}

TEST(ReduceToPalette, ThreeHundredColoursKeepTheMostFrequentExactly)
{
    // Colour i appears i + 1 times: colours 299 down to 44 take the palette in
    // that order; colours 0 to 43 take their nearest palette colour.
    std::mt19937 random(1);
    std::vector<Color> distinct;
    while (distinct.size() < 300) {
        const Color c = random() & 0xFFFFFF;
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end())
            distinct.push_back(c);
    }
    std::vector<Color> pixels;
    for (std::size_t i = 0; i < distinct.size(); ++i)
        pixels.insert(pixels.end(), i + 1, distinct[i]);
    std::shuffle(pixels.begin(), pixels.end(), random);
    const Raster picture = pictureInScanOrder(pixels, 150);  // 45150 pixels, no padding
    const Raster reduced = ReduceToPalette(picture);

    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(reduced.palette()[i], distinct[299 - i]) << "palette entry " << i;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const Color c = picture.pixel(x, y);
            const std::size_t rank = std::find(distinct.begin(), distinct.end(), c) - distinct.begin();
            const unsigned index = reduced.row(y)[x];
            if (rank >= 44) {
                ASSERT_EQ(index, 299 - rank);
            } else {
                for (int j = 0; j < 256; ++j)
                    ASSERT_GE(distance(c, reduced.palette()[j]), distance(c, reduced.palette()[index]));
            }
        }
}

TEST(ReduceToPalette, TooManyColoursDropBlueThenRedThenGreenBits)
{
    // Base colours with even values in the varied channels, each in every
    // variant of those channels' lowest bits, make 2 x, 4 x or 8 x as many
    // colours: just enough that one, two or three dropped bits bring them
    // under the table's 2049.
    struct Case {
        const char* name;
        unsigned variedBits;  // 1 blue, 2 red, 4 green
        int bases;
        bool blueEven, redEven, greenEven;
    };
    const Case cases[] = {
        {"3000 colours", 1, 1500, true, false, false},
        {"4800 colours", 1 | 2, 1200, true, true, false},
        {"8800 colours", 1 | 2 | 4, 1100, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(2);
        const Color variedMask = makeColor(c.variedBits & 2 ? 1 : 0, c.variedBits & 4 ? 1 : 0,
                                           c.variedBits & 1 ? 1 : 0);
        std::vector<Color> bases;
        while (static_cast<int>(bases.size()) < c.bases) {
            const Color base = (random() & 0xFFFFFF) & ~variedMask;
            if (std::find(bases.begin(), bases.end(), base) == bases.end())
                bases.push_back(base);
        }
        std::vector<Color> pixels;
        for (const Color base : bases)
            for (Color v = 0; v <= variedMask; ++v)
                if ((v & ~variedMask) == 0)
                    pixels.push_back(base | v);
        std::shuffle(pixels.begin(), pixels.end(), random);
        const Raster reduced = ReduceToPalette(pictureInScanOrder(pixels, 100));

        bool oddBlue = false, oddRed = false, oddGreen = false;
        for (const Color p : reduced.palette()) {
            oddBlue |= blueOf(p) & 1;
            oddRed |= redOf(p) & 1;
            oddGreen |= greenOf(p) & 1;
        }
        EXPECT_EQ(oddBlue, !c.blueEven);
        EXPECT_EQ(oddRed, !c.redEven);
        EXPECT_EQ(oddGreen, !c.greenEven);
    }
}

TEST(ReduceToPalette, EqualCountsGoToTheColourMetFirstFromTheBottomLeft)
{
    const Color a = makeColor(200, 0, 0);
    const Color b = makeColor(0, 0, 200);
    struct Case {
        Color top[2];
        Color bottom[2];
        Color first;
    };
    const Case cases[] = {
        {{a, b}, {b, a}, b},
        {{b, a}, {a, b}, a},
        {{b, b}, {a, a}, a},  // the bottom row is counted before the top row
    };
    for (const Case& c : cases) {
        Raster picture(2, 2);
        for (int x = 0; x < 2; ++x) {
            setPixel(picture, x, 0, c.top[x]);
            setPixel(picture, x, 1, c.bottom[x]);
        }
        const Raster reduced = ReduceToPalette(picture);
        EXPECT_EQ(reduced.palette()[0], c.first);
        EXPECT_EQ(reduced.palette()[1], c.first == a ? b : a);
    }
}

TEST(ReduceToPalette, NearestColourTiesGoToTheLowestIndex)
{
    // 256 frequent colours, among them (102, 0, 0) with the higher count and
    // (100, 0, 0); the single pixel of (101, 0, 0) is as near to both and
    // takes the lower index, that of (102, 0, 0).
    std::vector<Color> pixels;
    pixels.insert(pixels.end(), 10, makeColor(100, 0, 0));
    pixels.insert(pixels.end(), 20, makeColor(102, 0, 0));
    for (int i = 0; i < 254; ++i)
        pixels.insert(pixels.end(), 5, makeColor(i, 255, 255 - i));
    pixels.push_back(makeColor(101, 0, 0));
    const Raster reduced = ReduceToPalette(pictureInScanOrder(pixels, 1));  // one column, bottom to top
    EXPECT_EQ(reduced.palette()[0], makeColor(102, 0, 0));
    EXPECT_EQ(reduced.palette()[1], makeColor(100, 0, 0));
    EXPECT_EQ(reduced.row(0)[0], 0);  // the last pixel in scan order is the top one
}

TEST(ReduceToPalette, AgreesWithCountingFromScratchAfterEveryOverflow)
{
    struct Case {
        const char* name;
        Raster picture;
    };
    Case cases[] = {
        {"255 colours", randomColours(64, 48, 255, 1)},
        {"257 colours", randomColours(64, 48, 257, 2)},
        {"2049 colours", randomColours(120, 100, 2049, 3)},
        {"2050 colours", randomColours(120, 100, 2050, 4)},
        {"all distinct", randomColours(97, 61, 1u << 20, 5)},
        {"many masking steps", randomColours(200, 150, 30000, 6)},
        {"drawn", drawnPicture(301, 301, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reduction expected = reduceByTheRules(c.picture);
        const Raster reduced = ReduceToPalette(c.picture);
        EXPECT_EQ(reduced.palette(), expected.palette);
        EXPECT_TRUE(indexesOf(reduced) == expected.indexes);
    }
}

}  // namespace
}  // namespace qv::test
