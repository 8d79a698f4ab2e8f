// Hue, saturation and lightness: the two conversions and the three shifts,
// checked against a plain reference written from the formulas.
#include <climits>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "adjust/color_adjust.h"
#include "adjust/hsl.h"
#include "adjust/hsl_tables.h"
#include "adjust_fixtures.h"

namespace qv {
namespace {

using test::pictureOf;
using test::randomPicture;
using test::samePicture;

// Reference conversions: every step in double precision and in the order the
// model defines, rounding with the default ties-to-even mode.
int roundEven(double x)
{
    // std::nearbyint follows the current rounding mode, which by default sends ties to even: 127.5
    // gives 128 and 8.5 gives 8.
    return static_cast<int>(std::nearbyint(x));
}

// When two channels tie for the maximum, red wins over green and green over blue. Example: (255,
// 0, 1) gives max = 1 and min = 0, so l = 0.5. Then s = 1 / (2 - 1) = 1, and h = (-1/255) / 6 + 1
// = 0.99935, which is 359.76 degrees. That rounds to 360 and is reported as 0.
Hsl referenceRgbToHsl(int red, int green, int blue)
{
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    double max = r, min = r;
    if (g > max)
        max = g;
    if (b > max)
        max = b;
    if (g < min)
        min = g;
    if (b < min)
        min = b;
    const double l = (max + min) / 2;
    double h = 0, s = 0;
    // A grey with max equal to min keeps h and s at 0.
    if (max != min) {
        if (l < 0.5)
            s = (max - min) / (max + min);
        else
            s = (max - min) / (2 - max - min);
        const double d = max - min;
        if (r == max)
            h = (g - b) / d;
        else if (g == max)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h = h / 6;
        if (h < 0)
            h = h + 1;
    }
    // Example: (200, 200, 200) gives l = 0.784, which becomes 78.
    Hsl out{roundEven(h * 360), roundEven(s * 100), roundEven(l * 100)};
    if (out.h == 360)
        out.h = 0;
    return out;
}

// Colours outside h 0..359, s 0..100 and l 0..100 give black. The pure hue is built on six
// 60-degree sectors with slope 4.25, which is 255 / 60, and neighbouring sectors share their
// endpoints. That colour is then pulled toward 128 by the saturation loss d, and then moved toward
// 255 or 0 by e. Each step is rounded separately.
Color referenceHslToRgb(int h, int s, int l)
{
    if (h < 0 || h > 359 || s < 0 || s > 100 || l < 0 || l > 100)
        return makeColor(0, 0, 0);
    int c[3];
    if (h <= 60) {
        c[0] = 255;
        // Example: h = 30 gives 127.5, rounded to the even 128, so the result is (255, 128, 0).
        c[1] = roundEven(h * 4.25);
        c[2] = 0;
    } else if (h <= 120) {
        c[0] = roundEven(255 - (h - 60) * 4.25);
        c[1] = 255;
        c[2] = 0;
    } else if (h <= 180) {
        c[0] = 0;
        c[1] = 255;
        c[2] = roundEven((h - 120) * 4.25);
    } else if (h <= 240) {
        c[0] = 0;
        c[1] = roundEven(255 - (h - 180) * 4.25);
        c[2] = 255;
    } else if (h <= 300) {
        c[0] = roundEven((h - 240) * 4.25);
        c[1] = 0;
        c[2] = 255;
    } else {
        c[0] = 255;
        c[1] = 0;
        c[2] = roundEven(255 - (h - 300) * 4.25);
    }
    // Full saturation gives d = 0 and keeps the hue. s = 0 gives d = 1, which sends every channel
    // to 128.
    const double d = std::fabs((s - 100) / 100.0);
    const double e = (l - 50) / 50.0;
    for (int& v : c) {
        v = roundEven(v - (v - 128) * d);
        if (e > 0)
            v = roundEven((255 - v) * e + v);
        else if (e < 0)
            v = roundEven(v * e + v);
    }
    return makeColor(c[0], c[1], c[2]);
}

// Shifts are at most 180 in either direction and h lies in 0..359, so a single wrap is enough.
Color referenceHue(Color c, int v)
{
    Hsl x = referenceRgbToHsl(redOf(c), greenOf(c), blueOf(c));
    x.h += v;
    if (x.h > 359)
        x.h -= 360;
    if (x.h < 0)
        x.h += 360;
    return referenceHslToRgb(x.h, x.s, x.l);
}

Color referenceSaturation(Color c, int v)
{
    Hsl x = referenceRgbToHsl(redOf(c), greenOf(c), blueOf(c));
    // Saturation is capped at 99, so a shifted colour never reaches d = 0. Example: red (0, 100,
    // 50) shifted by +1 gives s = 99 and d = 0.01. Then 255 - 127 * 0.01 = 253.73, which gives
    // 254, and 0 + 1.28 gives 1, so (254, 1, 1).
    x.s = std::max(0, std::min(99, x.s + v));
    return referenceHslToRgb(x.h, x.s, x.l);
}

Color referenceBrightness(Color c, int v)
{
    Hsl x = referenceRgbToHsl(redOf(c), greenOf(c), blueOf(c));
    // Lightness is capped at 99. Example: white (0, 0, 100) shifted by +100 becomes l = 99 with e
    // = 0.98. Then 128 + 127 * 0.98 = 252.46, so 252.
    x.l = std::min(99, x.l + v);
    // A negative lightness returns black directly rather than passing through the conversion.
    if (x.l < 0)
        return makeColor(0, 0, 0);
    return referenceHslToRgb(x.h, x.s, x.l);
}

// limit is the largest magnitude the shift accepts. The sweep runs from -limit to limit.
struct Shift {
    const char* name;
    void (*apply)(Raster&, int);
    Color (*reference)(Color, int);
    int limit;
};

const Shift kShifts[] = {
    {"adjustHue", adjustHue, referenceHue, 180},
    {"adjustSaturation", adjustSaturation, referenceSaturation, 100},
    {"adjustBrightness", adjustBrightness, referenceBrightness, 100},
};

::testing::AssertionResult matchesReference(const Raster& before, const Raster& after, const Shift& s,
                                            int value)
{
    // Returns the first pixel that differs from the reference, with the input, the result and the
    // expected colour.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const Color want = s.reference(before.pixel(x, y), value);
            if (after.pixel(x, y) != want)
                return ::testing::AssertionFailure()
                       << s.name << "(" << value << ") of " << std::hex << before.pixel(x, y) << " gives "
                       << after.pixel(x, y) << ", expected " << want;
        }
    return ::testing::AssertionSuccess();
}

TEST(AdjustHsl, ConversionToHslMatchesReferenceForEveryColour)
{
    const HslTables& tables = HslTables::instance();
    int mismatches = 0;
    // All 2^24 colours are converted both directly and through the tables. Only the first five
    // mismatches are printed, to keep the log short.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const Hsl want = referenceRgbToHsl(r, g, b);
                const Hsl direct = RgbToHsl(r, g, b);
                const Hsl tabulated = tables.toHsl(r, g, b);
                if (direct.h != want.h || direct.s != want.s || direct.l != want.l || tabulated.h != want.h ||
                    tabulated.s != want.s || tabulated.l != want.l) {
                    if (++mismatches <= 5)
                        ADD_FAILURE()
                            << "RGB " << r << "," << g << "," << b << ": expected " << want.h << "," << want.s
                            << "," << want.l << " direct " << direct.h << "," << direct.s << "," << direct.l
                            << " tables " << tabulated.h << "," << tabulated.s << "," << tabulated.l;
                }
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(AdjustHsl, ConversionToRgbMatchesReferenceOnAndAroundItsDomain)
{
    const HslTables& tables = HslTables::instance();
    int mismatches = 0;
    // The sweep goes two steps past each edge of the domain, so the rejection path is compared
    // too. toBgr writes blue first, so the bytes are reversed into makeColor.
    for (int h = -2; h <= 361; ++h)
        for (int s = -2; s <= 102; ++s)
            for (int l = -2; l <= 102; ++l) {
                const Color want = referenceHslToRgb(h, s, l);
                std::uint8_t bgr[3];
                tables.toBgr(h, s, l, bgr);
                const Color tabulated = makeColor(bgr[2], bgr[1], bgr[0]);
                const Color direct = HslToRgb(h, s, l);
                if (direct != want || tabulated != want) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "HSL " << h << "," << s << "," << l << std::hex << ": expected "
                                      << want << " direct " << direct << " tables " << tabulated;
                }
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(AdjustHsl, KnownConversions)
{
    struct Case {
        int r, g, b;
        Hsl hsl;
    };
    const Case cases[] = {
        {255, 0, 0, {0, 100, 50}},     {0, 255, 0, {120, 100, 50}}, {0, 0, 255, {240, 100, 50}},
        {255, 255, 255, {0, 0, 100}},  {0, 0, 0, {0, 0, 0}},        {200, 200, 200, {0, 0, 78}},
        {255, 0, 1, {0, 100, 50}},      // 359.76 degrees rounds to 360, reported as 0
        {255, 255, 0, {60, 100, 50}},   // red and green tie for the largest: red's branch
        {0, 255, 255, {180, 100, 50}},  // green and blue tie: green's branch
    };
    for (const Case& c : cases) {
        const Hsl got = RgbToHsl(c.r, c.g, c.b);
        EXPECT_EQ(got.h, c.hsl.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(got.s, c.hsl.s) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(got.l, c.hsl.l) << c.r << "," << c.g << "," << c.b;
    }
    EXPECT_EQ(HslToRgb(30, 100, 50), makeColor(255, 128, 0));  // 127.5 goes to the even 128
    EXPECT_EQ(HslToRgb(2, 100, 50), makeColor(255, 8, 0));     // 8.5 goes to 8
    EXPECT_EQ(HslToRgb(0, 0, 50), makeColor(128, 128, 128));
    // 360 lies outside 0..359, so the result is black, like the other out-of-range inputs below.
    EXPECT_EQ(HslToRgb(360, 100, 50), makeColor(0, 0, 0));
    EXPECT_EQ(HslToRgb(0, 101, 50), makeColor(0, 0, 0));
    EXPECT_EQ(HslToRgb(0, 100, -1), makeColor(0, 0, 0));
}

TEST(AdjustHsl, DocumentedPixelResults)
{
    struct Case {
        void (*apply)(Raster&, int);
        int value;
        Color in;
        Color out;
    };
    const Color white = makeColor(255, 255, 255);
    const Color black = makeColor(0, 0, 0);
    // Grey 200 converts to (0, 0, 78) and back as 128 + 127 * 0.56 = 199.12, which gives 199. So
    // any hue shift changes it by the round trip. Grey 128 has l = 50 and e = 0, so it survives.
    // For the hue -1 case, 359 falls in the last sector: 255 - 59 * 4.25 = 4.25, which gives 4.
    const Case cases[] = {
        {adjustHue, 30, makeColor(255, 0, 0), makeColor(255, 128, 0)},
        {adjustHue, 1, makeColor(200, 200, 200), makeColor(199, 199, 199)},
        {adjustHue, -180, makeColor(200, 200, 200), makeColor(199, 199, 199)},
        {adjustHue, 180, makeColor(200, 200, 200), makeColor(199, 199, 199)},
        {adjustHue, 77, makeColor(128, 128, 128), makeColor(128, 128, 128)},
        {adjustHue, 77, white, white},
        {adjustHue, -77, black, black},
        {adjustHue, 180, makeColor(255, 0, 0), makeColor(0, 255, 255)},
        {adjustHue, -1, makeColor(255, 0, 0), makeColor(255, 0, 4)},  // 0 - 1 wraps to 359
        {adjustBrightness, 100, white, makeColor(252, 252, 252)},
        {adjustBrightness, 100, black, makeColor(252, 252, 252)},
        {adjustBrightness, 1, black, makeColor(3, 3, 3)},
        {adjustBrightness, -100, white, black},
        {adjustBrightness, -100, makeColor(200, 100, 100), black},
        {adjustBrightness, 1, makeColor(255, 0, 1), makeColor(255, 5, 5)},
        {adjustSaturation, 1, makeColor(255, 0, 0), makeColor(254, 1, 1)},
        {adjustSaturation, -100, makeColor(255, 0, 0), makeColor(128, 128, 128)},
        {adjustSaturation, -100, makeColor(200, 100, 100), makeColor(151, 151, 151)},
    };
    for (const Case& c : cases) {
        Raster r = pictureOf(1, 1, {c.in});
        c.apply(r, c.value);
        EXPECT_EQ(r.pixel(0, 0), c.out)
            << std::hex << "value " << std::dec << c.value << " on " << std::hex << c.in;
    }
}

TEST(AdjustHsl, AcceptedValuesAreNonZeroWithinTheLimit)
{
    // Hue accepts magnitudes up to 180. Saturation and brightness accept magnitudes up to 100.
    const struct {
        int value;
        bool hue, percent;
    } cases[] = {
        {1, true, true},         {-1, true, true},    {100, true, true},    {-100, true, true},
        {101, true, false},      {-101, true, false}, {180, true, false},   {-180, true, false},
        {0, false, false},       {181, false, false}, {-181, false, false}, {INT_MIN, false, false},
        {INT_MAX, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptedHueShift(c.value), c.hue) << c.value;
        EXPECT_EQ(acceptedPercentShift(c.value), c.percent) << c.value;
    }
    // The limit itself is a real change.
    const Raster before = randomPicture(9, 5, 8);
    Raster r = before.copy();
    adjustHue(r, 180);
    EXPECT_FALSE(samePicture(r, before));
}

TEST(AdjustHsl, EveryAcceptedValueMatchesReferenceOnAwkwardSizes)
{
    const int sizes[][2] = {{1, 64}, {64, 1}, {37, 41}};
    unsigned seed = 1;
    for (const Shift& s : kShifts)
        for (int v = -s.limit; v <= s.limit; ++v) {
            if (v == 0)
                continue;
            // The size is picked from the seed before it increments, so successive values cycle
            // through the three shapes. Every value gets a picture of its own.
            const auto& size = sizes[seed % 3];
            const Raster before = randomPicture(size[0], size[1], seed++);
            Raster after = before.copy();
            s.apply(after, v);
            ASSERT_TRUE(matchesReference(before, after, s, v));
        }
}

TEST(AdjustHsl, HueShiftOfEveryColourMatchesReference)
{
    // One 4096 x 4096 picture holds each 24-bit colour once.
    Raster picture(4096, 4096);
    // 4096 * 4096 is 2^24, and each pixel's bytes come from its own index, so each 24-bit value
    // appears exactly once.
    for (int y = 0; y < 4096; ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < 4096; ++x, p += 3) {
            const int c = y * 4096 + x;
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
    }
    adjustHue(picture, -150);
    int mismatches = 0;
    for (int y = 0; y < 4096; ++y) {
        const std::uint8_t* p = picture.row(y);
        for (int x = 0; x < 4096; ++x, p += 3) {
            const Color in = static_cast<Color>(y * 4096 + x);
            const Color want = referenceHue(in, -150);
            // Each input is rebuilt from its index, and the result is read back in B, G, R byte
            // order.
            if (makeColor(p[2], p[1], p[0]) != want && ++mismatches <= 5)
                ADD_FAILURE() << std::hex << in << " gives " << makeColor(p[2], p[1], p[0]) << ", expected "
                              << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(AdjustHsl, PictureOfAnotherDepthIsBroughtTo24Bits)
{
    // The palette colours become the pixels once the picture is converted to Bgr24. The first two
    // expected results match the documented 24-bit cases.
    Raster indexed(3, 1, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(255, 0, 0), makeColor(200, 200, 200), makeColor(10, 20, 30)};
    indexed.row(0)[0] = 0;
    indexed.row(0)[1] = 1;
    indexed.row(0)[2] = 2;
    adjustHue(indexed, 30);
    ASSERT_EQ(indexed.format(), PixelFormat::Bgr24);
    EXPECT_EQ(indexed.pixel(0, 0), makeColor(255, 128, 0));
    EXPECT_EQ(indexed.pixel(1, 0), makeColor(199, 199, 199));
    EXPECT_EQ(indexed.pixel(2, 0), referenceHue(makeColor(10, 20, 30), 30));
}

}  // namespace
}  // namespace qv
