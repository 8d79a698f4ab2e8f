// Point effects: invert, noise, split light, solarise, posterise.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "base/error.h"
#include "effects/channel_table.h"
#include "effects/effects.h"
#include "effects/random_state.h"
#include "effects/random_state_testing.h"
#include "effects/splitlight_curve.h"
#include "effects_reference.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// The shared random source as a fresh load has it, restored afterwards so
// that tests do not depend on one another.
class FreshRandomState {
public:
    // exchangeRandomStateForTesting sets the shared state and returns the previous one. The
    // constructor therefore starts from state 0 and keeps the old state for the destructor to put
    // back.
    FreshRandomState() : saved_(exchangeRandomStateForTesting(0)) {}
    ~FreshRandomState() { exchangeRandomStateForTesting(saved_); }

private:
    std::uint32_t saved_;
};

// These amounts sit around zero, the byte limits and the int32 extremes. The reference casts
// negative amounts to uint32, which turns them into huge draw ranges.
const std::int32_t kAwkwardAmounts[] = {0,    1,  2,  3,   7,    100,     255,         256,     511,
                                        1000, -1, -2, -10, -255, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1};

// Pixels (0, 0) and (1, 0) are set to white and pure red, so the expected values can be checked by
// hand as well as against the reference.
TEST(PointEffects, InvertSwapsEveryChannelAndUndoesItself)
{
    Image start = randomImage(11, 13, 1);
    start.at(0, 0) = {255, 255, 255};
    start.at(1, 0) = {255, 0, 0};
    Raster r = toRaster(start);
    invertColor(r);
    const Image expected = referenceInvert(start);
    ASSERT_TRUE(samePixels(r, expected));
    EXPECT_EQ(expected.at(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(expected.at(1, 0), (Rgb{0, 255, 255}));
    // Inverting twice gives 255 - (255 - c) = c on every channel.
    invertColor(r);
    EXPECT_TRUE(samePixels(r, start));
}

// samePixels fails on any raster that is not Bgr24. The check therefore also proves that
// invertColor converted the indexed raster before inverting it.
TEST(PointEffects, EffectsBringThePictureTo24BitsFirst)
{
    Raster indexed(3, 2, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(10, 20, 30), makeColor(200, 100, 50)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            indexed.row(y)[x] = static_cast<std::uint8_t>((x + y) % 2);
    invertColor(indexed);
    Image expected(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected.at(x, y) = (x + y) % 2 ? Rgb{55, 155, 205} : Rgb{245, 235, 225};
    EXPECT_TRUE(samePixels(indexed, expected));
}

TEST(RandomSource, FreshLoadSequence)
{
    FreshRandomState fresh;
    // From state 0 the first draw moves the state to 1, and (1 * 100) >> 32 is 0. This is the
    // first value in the list.
    const std::uint32_t expected[] = {0, 3, 86, 20, 27, 67};
    for (std::uint32_t e : expected)
        EXPECT_EQ(RandomBelow(100), e);
    // A range of 0 gives (state * 0) >> 32, which is 0.
    EXPECT_EQ(RandomBelow(0), 0u);
}

TEST(RandomSource, ReservedBlockReplaysTheSameDraws)
{
    FreshRandomState fresh;
    ReferenceRandom reference;
    for (std::uint64_t count : {1ull, 2ull, 7ull, 1000ull, 123457ull}) {
        // The test expects reserveRandomDraws to advance the shared state by the block's count of
        // draws and to return the state from before the block. Stepping one draw at a time from
        // that state must then retrace the reference draw for draw.
        const std::uint32_t before = reserveRandomDraws(RandomStep::jump(count));
        EXPECT_EQ(before, reference.state);
        std::uint32_t s = before;
        const RandomStep one = RandomStep::jump(1);
        for (std::uint64_t i = 0; i < count; ++i) {
            s = one.apply(s);
            reference.below(1);
            ASSERT_EQ(s, reference.state);
        }
    }
    // After every block, the next live draw must continue from the reference's state. This proves
    // that each reservation moved the shared state by exactly its count.
    EXPECT_EQ(RandomBelow(1000), reference.below(1000));
}

// Three threads draw at the same time. The final state must equal the reference advanced by the
// total number of draws: 2 * 200000 single draws, plus 20 colour-noise passes of three draws per
// pixel over 64 * 48 pixels. Any draw lost to a race would leave a different state.
TEST(RandomSource, ConcurrentDrawsLoseNoStep)
{
    FreshRandomState fresh;
    constexpr int kDrawsPerThread = 200000;
    Raster picture = toRaster(randomImage(64, 48, 2));
    std::thread single([] {
        for (int i = 0; i < kDrawsPerThread; ++i)
            ASSERT_LT(RandomBelow(7), 7u);
    });
    std::thread rows([&picture] {
        for (int i = 0; i < 20; ++i)
            addColorNoise(picture, 9);
    });
    for (int i = 0; i < kDrawsPerThread; ++i)
        ASSERT_LT(RandomBelow(1000), 1000u);
    single.join();
    rows.join();
    ReferenceRandom reference;
    for (std::uint64_t i = 0; i < 2ull * kDrawsPerThread + 20ull * 64 * 48 * 3; ++i)
        reference.below(1);
    EXPECT_EQ(exchangeRandomStateForTesting(0), reference.state);
}

TEST(Noise, FreshLoadExampleOnGrey)
{
    const Image grey = flatImage(2, 2, {128, 128, 128});
    {
        FreshRandomState fresh;
        Raster r = toRaster(grey);
        addColorNoise(r, 100);
        // From state 0 the first draws are 0, 3 and 86, and h = 100 / 2 = 50. Blue is drawn first:
        // 128 + 0 - 50 = 78, green 128 + 3 - 50 = 81, red 128 + 86 - 50 = 164.
        EXPECT_EQ(toImage(r).at(0, 0), (Rgb{164, 81, 78}));
    }
    {
        FreshRandomState fresh;
        Raster r = toRaster(grey);
        addMonoNoise(r, 100);
        // Mono noise draws once per pixel. The draw of 0 gives 128 - 50 = 78 on all channels.
        EXPECT_EQ(toImage(r).at(0, 0), (Rgb{78, 78, 78}));
    }
}

TEST(Noise, MatchesReferenceForEveryKindOfAmount)
{
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {11, 13}, {37, 3}};
    for (auto [w, h] : sizes) {
        const Image start = randomImage(w, h, 3);
        for (std::int32_t amount : kAwkwardAmounts) {
            SCOPED_TRACE(sizeName(w, h) + " amount " + std::to_string(amount));
            FreshRandomState fresh;
            ReferenceRandom reference;
            Raster r = toRaster(start);
            addColorNoise(r, amount);
            // One ReferenceRandom serves both effects, so the mono-noise reference continues from
            // where the colour-noise draws left the state, just as the live source does.
            Image expected = referenceColorNoise(start, amount, reference);
            ASSERT_TRUE(samePixels(r, expected));
            addMonoNoise(r, amount);
            expected = referenceMonoNoise(expected, amount, reference);
            ASSERT_TRUE(samePixels(r, expected));
        }
    }
}

// Amount 0 draws below(0) = 0 with h = 0. Amount 1 draws below(1), which is always 0, also with h
// = 0. Neither changes a pixel, but each call still spends its draws: 3 + 3 + 1 per pixel over 9 *
// 4 pixels.
TEST(Noise, SmallAmountsChangeNothingButStillDraw)
{
    const Image start = randomImage(9, 4, 4);
    FreshRandomState fresh;
    Raster r = toRaster(start);
    addColorNoise(r, 0);
    addColorNoise(r, 1);
    addMonoNoise(r, 1);
    EXPECT_TRUE(samePixels(r, start));
    ReferenceRandom reference;
    for (int i = 0; i < 9 * 4 * (3 + 3 + 1); ++i)
        reference.below(1);
    EXPECT_EQ(exchangeRandomStateForTesting(0), reference.state);
}

TEST(Noise, ClampingOnlyMovesAwayFromTheLimits)
{
    FreshRandomState fresh;
    Raster white = toRaster(flatImage(20, 20, {255, 255, 255}));
    Raster black = toRaster(flatImage(20, 20, {0, 0, 0}));
    addColorNoise(white, 60);
    addMonoNoise(black, 60);
    int darkened = 0, brightened = 0;
    for (const Rgb& p : toImage(white).pixels)
        darkened += p.r < 255 || p.g < 255 || p.b < 255;
    for (const Rgb& p : toImage(black).pixels)
        brightened += p.r > 0;
    EXPECT_GT(darkened, 300);
    EXPECT_GT(brightened, 150);
}

TEST(Noise, NegativeAmountDrivesChannelsToTheLimits)
{
    FreshRandomState fresh;
    Raster r = toRaster(flatImage(30, 30, {128, 128, 128}));
    addColorNoise(r, -10);
    int atLimit = 0, low = 0;
    for (const Rgb& p : toImage(r).pixels)
        for (int c : {p.r, p.g, p.b}) {
            atLimit += c == 0 || c == 255;
            low += c == 0;
        }
    EXPECT_EQ(atLimit, 30 * 30 * 3);
    EXPECT_GT(low, 30 * 30 * 3 / 4);
    EXPECT_LT(low, 30 * 30 * 3 * 3 / 4);
}

// The table is checked against the formula for every value, then against fixed samples, which
// include the exact half at 85 -> 128.
TEST(Splitlight, CurveMatchesTheFormulaAndItsSamples)
{
    const ChannelTable& curve = SplitlightCurve();
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(curve[v], referenceCurve(v)) << "v = " << v;
    const int samples[][2] = {{0, 0},     {1, 2},     {10, 16},   {32, 50},   {64, 98},   {85, 128},
                              {128, 181}, {192, 236}, {230, 252}, {240, 254}, {254, 255}, {255, 255}};
    for (auto [v, expected] : samples)
        EXPECT_EQ(curve[v], expected) << "v = " << v;
}

TEST(Splitlight, PassesAndAmounts)
{
    struct Case {
        std::int32_t amount;
        Rgb expected;
    };
    // Amounts of zero or less make no pass. One pass maps 10, 64 and 128 to 16, 98 and 181, and a
    // second pass maps those to 25, 145 and 229.
    const Case cases[] = {{0, {10, 64, 128}}, {-3, {10, 64, 128}}, {1, {16, 98, 181}}, {2, {25, 145, 229}}};
    for (const Case& c : cases) {
        Raster r = toRaster(flatImage(3, 2, {10, 64, 128}));
        splitlight(r, c.amount);
        EXPECT_TRUE(samePixels(r, flatImage(3, 2, c.expected))) << "amount " << c.amount;
    }
}

TEST(Splitlight, RepeatedPassesMatchReference)
{
    const Image start = randomImage(13, 11, 5);
    for (std::int32_t amount : {1, 3, 6, 12, 40}) {
        Raster r = toRaster(start);
        splitlight(r, amount);
        EXPECT_TRUE(samePixels(r, referenceSplitlight(start, amount))) << "amount " << amount;
    }
}

// The curve keeps 0 at 0 and raises every other value until it reaches 255, where it stays (254 ->
// 255 -> 255). A huge amount must therefore end once a pass changes nothing, and the two-second
// limit tests that early stop. Pixel (0, 0) supplies the extremes 0, 1 and 254.
TEST(Splitlight, HugeAmountEndsQuicklyAtFullBrightness)
{
    Image start = randomImage(64, 64, 6);
    start.at(0, 0) = {0, 1, 254};
    Raster r = toRaster(start);
    const auto began = std::chrono::steady_clock::now();
    splitlight(r, INT_MAX);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    Image expected = start;
    for (Rgb& p : expected.pixels)
        p = {p.r ? 255 : 0, p.g ? 255 : 0, p.b ? 255 : 0};
    EXPECT_TRUE(samePixels(r, expected));
}

TEST(Solorize, InvertsPixelsBrighterThanTheAmount)
{
    struct Case {
        std::int32_t amount;
        Rgb in, out;
    };
    // The mean is the integer quotient (r + g + b) / 3, and only a mean above the amount inverts.
    // 400 / 3 = 133 inverts at 132 but not at 133. Black's mean of 0 is above -1 and INT_MIN, and
    // no mean exceeds INT_MAX.
    const Case cases[] = {
        {127, {200, 100, 100}, {55, 155, 155}},   // mean 133
        {127, {150, 100, 100}, {150, 100, 100}},  // mean 116
        {255, {255, 255, 255}, {255, 255, 255}}, {-1, {0, 0, 0}, {255, 255, 255}},
        {132, {200, 100, 100}, {55, 155, 155}},  {133, {200, 100, 100}, {200, 100, 100}},
        {INT_MIN, {0, 0, 0}, {255, 255, 255}},   {INT_MAX, {255, 255, 255}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        Raster r = toRaster(flatImage(2, 3, c.in));
        solorize(r, c.amount);
        EXPECT_TRUE(samePixels(r, flatImage(2, 3, c.out))) << "amount " << c.amount << " on " << c.in;
    }
}

TEST(Solorize, MatchesReference)
{
    const Image start = randomImage(17, 9, 7);
    for (std::int32_t amount : {-1, 0, 50, 127, 200, 255}) {
        Raster r = toRaster(start);
        solorize(r, amount);
        EXPECT_TRUE(samePixels(r, referenceSolorize(start, amount))) << "amount " << amount;
    }
    // Every mean is at least 0, so an amount of -1 inverts every pixel, the same result as
    // invertColor.
    Raster r = toRaster(start);
    solorize(r, -1);
    Raster inverted = toRaster(start);
    invertColor(inverted);
    EXPECT_TRUE(samePixels(r, toImage(inverted)));
}

TEST(Posterize, ChannelLevels)
{
    struct Case {
        std::int32_t amount;
        int in, out;
    };
    // Each level is amount * round(c / amount), halves to even, clamped to 0..255. 15 / 10 = 1.5
    // -> 2 -> 20, while 25 / 10 = 2.5 -> 2 -> 20. 150 / 300 = 0.5 -> 0, but 151 / 300 -> 1 -> 300,
    // clamped to 255. 240 / 32 = 7.5 -> 8 -> 256 -> 255.
    const Case cases[] = {
        {1, 15, 15},    {1, 255, 255},  {10, 15, 20},      {10, 25, 20},      {10, 14, 10},  {2, 255, 255},
        {32, 255, 255}, {32, 239, 224}, {32, 240, 255},    {300, 149, 0},     {300, 150, 0}, {300, 151, 255},
        {511, 255, 0},  {-10, 15, 20},  {INT_MIN, 255, 0}, {INT_MAX, 200, 0},
    };
    for (const Case& c : cases) {
        Raster r = toRaster(flatImage(1, 1, {c.in, c.in, c.in}));
        posterize(r, c.amount);
        EXPECT_EQ(toImage(r).at(0, 0), (Rgb{c.out, c.out, c.out}))
            << "amount " << c.amount << " channel " << c.in;
    }
}

TEST(Posterize, MatchesReferenceAndNegativeEqualsPositive)
{
    const Image start = randomImage(10, 7, 8);
    for (std::int32_t amount : {1, 2, 3, 10, 32, 100, 255, 256, 510, 511}) {
        const Image expected = referencePosterize(start, amount);
        Raster positive = toRaster(start), negative = toRaster(start);
        posterize(positive, amount);
        // (-a) * round(c / -a) equals a * round(c / a), because halves-to-even rounding is
        // symmetric about zero.
        posterize(negative, -amount);
        EXPECT_TRUE(samePixels(positive, expected)) << "amount " << amount;
        EXPECT_TRUE(samePixels(negative, expected)) << "amount " << -amount;
    }
}

TEST(Posterize, ZeroLeavesThePictureUnchanged)
{
    const Image start = randomImage(5, 5, 9);
    Raster r = toRaster(start);
    // A zero amount must neither throw nor change a pixel.
    EXPECT_NO_THROW(posterize(r, 0));
    EXPECT_TRUE(samePixels(r, start));
}

}  // namespace
}  // namespace qv::test
