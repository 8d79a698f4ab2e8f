// Contrast, darkness and grey, channel by channel.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "adjust/color_adjust.h"
#include "adjust_fixtures.h"

namespace qv {
namespace {

using test::pictureOf;
using test::randomPicture;
using test::samePicture;

// Values below 0 become 0 and values above 255 become 255. Anything in between is truncated toward
// zero, so 12.9 gives 12.
int clampRef(double v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

// The formulas in floating point, truncating with std::trunc.
int referenceContrast(int c, int v)
{
    // The distance from 127 is scaled by v/255 and truncated. The channel then moves that far away
    // from 127, or toward it when v is negative, because d is then negative. Example: c = 200, v =
    // 100 gives trunc(73 * 100 / 255) = trunc(28.6) = 28, so 228. Example: c = 0, v = -100 gives d
    // = trunc(-49.8) = -49, so 0 + 49 = 49.
    const double d = std::trunc(std::abs(127 - c) * v / 255.0);
    return clampRef(c > 127 ? c + d : c - d);
}

// Example: c = 255, v = 100 gives 255 - 100 = 155. Example: c = 200, v = -100 gives 200 -
// trunc(-78.4) = 278, clamped to 255. Example: c = 254, v = 1 gives trunc(0.996) = 0, so 254 is
// unchanged.
int referenceDarkness(int c, int v)
{
    return clampRef(c - std::trunc(c * v / 255.0));
}

// Every byte value in every channel position: pixel i holds (i, 255 - i, i * 7 mod 256).
Raster everyByte()
{
    // Red and green each run through all 256 values. Because 7 is odd, i * 7 mod 256 is a
    // permutation, so blue also takes each byte value exactly once.
    std::vector<Color> colors;
    for (int i = 0; i < 256; ++i)
        colors.push_back(makeColor(i, 255 - i, (i * 7) & 255));
    return pictureOf(256, 1, colors);
}

// Pairs a function under test with a per-channel reference, so one loop can check both
// adjustments.
struct ChannelMap {
    const char* name;
    void (*apply)(Raster&, int);
    int (*reference)(int, int);
};

const ChannelMap kMaps[] = {
    {"adjustContrast", adjustContrast, referenceContrast},
    {"adjustDarkness", adjustDarkness, referenceDarkness},
};

// A zero value is skipped because acceptedPercentShift rejects it. Each value starts from a fresh
// copy of the same picture, and ASSERT stops at the first wrong pixel rather than reporting
// hundreds.
TEST(AdjustChannel, EveryValueOnEveryByte)
{
    const Raster before = everyByte();
    for (const ChannelMap& m : kMaps)
        for (int v = -100; v <= 100; ++v) {
            if (v == 0)
                continue;
            Raster r = before.copy();
            m.apply(r, v);
            for (int x = 0; x < 256; ++x) {
                const Color in = before.pixel(x, 0);
                const Color want = makeColor(m.reference(redOf(in), v), m.reference(greenOf(in), v),
                                             m.reference(blueOf(in), v));
                ASSERT_EQ(r.pixel(x, 0), want) << m.name << "(" << v << ") of " << std::hex << in;
            }
        }
}

TEST(AdjustChannel, DocumentedPixelResults)
{
    struct Case {
        void (*apply)(Raster&, int);
        int value;
        Color in;
        Color out;
    };
    // Channel 128 is a fixed point: trunc(1 * 100 / 255) = 0. In the clamped case, 0 - trunc(127 *
    // 100 / 255) = -49 clamps to 0. Also 255 + trunc(128 * 100 / 255) = 305 clamps to 255, and 127
    // gets d = 0. For darkness 1, 254 stays because trunc(254 / 255) = 0, while 255 loses 1.
    const Case cases[] = {
        {adjustContrast, 100, makeColor(200, 100, 100), makeColor(228, 90, 90)},
        {adjustContrast, -100, makeColor(0, 0, 0), makeColor(49, 49, 49)},
        {adjustContrast, -100, makeColor(255, 255, 255), makeColor(205, 205, 205)},
        {adjustContrast, 100, makeColor(128, 128, 128), makeColor(128, 128, 128)},
        {adjustContrast, -100, makeColor(128, 128, 128), makeColor(128, 128, 128)},
        {adjustContrast, 100, makeColor(0, 127, 255), makeColor(0, 127, 255)},  // clamped at both ends
        {adjustDarkness, 100, makeColor(255, 255, 255), makeColor(155, 155, 155)},
        {adjustDarkness, -100, makeColor(200, 100, 100), makeColor(255, 139, 139)},
        {adjustDarkness, 1, makeColor(254, 255, 0), makeColor(254, 254, 0)},
    };
    for (const Case& c : cases) {
        Raster r = pictureOf(1, 1, {c.in});
        c.apply(r, c.value);
        EXPECT_EQ(r.pixel(0, 0), c.out) << "value " << c.value << " on " << std::hex << c.in;
    }
}

TEST(AdjustChannel, GreyWeights)
{
    // The expected greys follow (77r + 151g + 28b) >> 8. For pure red, 19635 >> 8 = 76. For green,
    // 38505 >> 8 = 150. For blue, 7140 >> 8 = 27. The weights sum to 256, so white stays 255 and
    // (1, 1, 1) stays 1.
    const Color in[] = {makeColor(255, 0, 0),     makeColor(0, 255, 0), makeColor(0, 0, 255),
                        makeColor(255, 255, 255), makeColor(0, 0, 0),   makeColor(1, 1, 1)};
    const int grey[] = {76, 150, 27, 255, 0, 1};
    // The picture is one column of six rows, so pixel(0, i) reads row i.
    Raster r = pictureOf(1, 6, {in[0], in[1], in[2], in[3], in[4], in[5]});
    makeGray(r);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.pixel(0, i), makeColor(grey[i], grey[i], grey[i])) << i;
}

TEST(AdjustChannel, AcceptedPercentsAreNonZeroUpToAHundred)
{
    // Both limits of plus or minus 1 and plus or minus 100 are accepted. Zero, values one past the
    // range, and the int extremes are rejected.
    const std::pair<int, bool> cases[] = {{1, true},     {-1, true},       {100, true},
                                          {-100, true},  {0, false},       {101, false},
                                          {-101, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& [value, accepted] : cases)
        EXPECT_EQ(acceptedPercentShift(value), accepted) << value;
}

TEST(AdjustChannel, OneRowAndOneColumnPictures)
{
    // Pictures one pixel wide and one pixel tall exercise rows and columns of a single element.
    for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}}) {
        const Raster before = randomPicture(w, h, 5);
        Raster dark = before.copy();
        adjustDarkness(dark, 50);
        Raster grey = before.copy();
        makeGray(grey);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Color c = before.pixel(x, y);
                EXPECT_EQ(dark.pixel(x, y),
                          makeColor(referenceDarkness(redOf(c), 50), referenceDarkness(greenOf(c), 50),
                                    referenceDarkness(blueOf(c), 50)));
                // The integer weights add to 256, so shifting right by 8 floors the weighted mean.
                const int g = (77 * redOf(c) + 151 * greenOf(c) + 28 * blueOf(c)) >> 8;
                EXPECT_EQ(grey.pixel(x, y), makeColor(g, g, g));
            }
    }
}

TEST(AdjustChannel, PictureOfAnotherDepthIsBroughtTo24Bits)
{
    // Each pixel is four bytes in B, G, R, X order. The copy for grey is taken before the contrast
    // call, so makeGray also receives the 32-bit picture. Both calls are expected to leave the
    // raster in Bgr24.
    Raster wide(2, 1, PixelFormat::Bgrx32);
    const std::uint8_t pixels[] = {100, 100, 200, 0, 0, 0, 255, 0};  // (200,100,100), (255,0,0)
    std::copy(std::begin(pixels), std::end(pixels), wide.row(0));
    Raster grey = wide.copy();
    adjustContrast(wide, 100);
    ASSERT_EQ(wide.format(), PixelFormat::Bgr24);
    EXPECT_EQ(wide.pixel(0, 0), makeColor(228, 90, 90));
    makeGray(grey);
    ASSERT_EQ(grey.format(), PixelFormat::Bgr24);
    // Pixel 1 is pure red, whose grey is 76 as in GreyWeights.
    EXPECT_EQ(grey.pixel(1, 0), makeColor(76, 76, 76));
}

}  // namespace
}  // namespace qv
