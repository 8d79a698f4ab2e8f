// Every effect at every kind of argument on the smallest and thinnest
// pictures: the result (or the failure) must be the defined one.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/error.h"
#include "effects/effects.h"
#include "effects/random_state_testing.h"
#include "effects_reference.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// Each entry in the table pairs the effect under test with a function that builds its expected
// result from the same start picture and argument.
struct EffectCase {
    const char* name;
    std::function<void(Raster&, std::int32_t)> run;
    // The expected picture, or nothing where the effect must fail with
    // "Scan line index out of range" and leave the picture alone.
    std::function<std::optional<Image>(const Image&, std::int32_t)> expect;
};

// Only std::out_of_range from the reference blur is turned into "must fail"; any other exception
// passes through and ends the test case.
std::optional<Image> blurOrFail(const Image& start, const std::function<void(Image&)>& blur)
{
    Image image = start;
    try {
        blur(image);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    return image;
}

// Every effect takes the same (Raster&, int32) shape; invertColor and emboss drop the argument, so
// for them all eighteen arguments must give the same picture.
const EffectCase kEffects[] = {
    {"invertColor", [](Raster& r, std::int32_t) { invertColor(r); },
     [](const Image& s, std::int32_t) -> std::optional<Image> { return referenceInvert(s); }},
    {"addColorNoise", [](Raster& r, std::int32_t a) { addColorNoise(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> {
         // The ReferenceRandom is local to the lambda, so each expectation gets a new one and no
         // draws carry over from one argument to the next.
         ReferenceRandom random;
         return referenceColorNoise(s, a, random);
     }},
    {"addMonoNoise", [](Raster& r, std::int32_t a) { addMonoNoise(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> {
         ReferenceRandom random;
         return referenceMonoNoise(s, a, random);
     }},
    {"splitlight", [](Raster& r, std::int32_t a) { splitlight(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> { return referenceSplitlight(s, a); }},
    {"solorize", [](Raster& r, std::int32_t a) { solorize(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> { return referenceSolorize(s, a); }},
    {"posterize", [](Raster& r, std::int32_t a) { posterize(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> { return referencePosterize(s, a); }},
    {"splitBlur", [](Raster& r, std::int32_t a) { splitBlur(r, a); },
     [](const Image& s, std::int32_t a) {
         // The reference blurs share the row rule with the real ones, so every size and argument
         // for which the reference throws must also make the real effect throw.
         return blurOrFail(s, [a](Image& i) { referenceSplitBlur(i, a); });
     }},
    {"gaussianBlur", [](Raster& r, std::int32_t a) { gaussianBlur(r, a); },
     [](const Image& s, std::int32_t a) {
         return blurOrFail(s, [a](Image& i) { referenceGaussianBlur(i, a); });
     }},
    {"mosaic", [](Raster& r, std::int32_t a) { mosaic(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> { return referenceMosaic(s, a); }},
    {"emboss", [](Raster& r, std::int32_t) { emboss(r); },
     [](const Image& s, std::int32_t) -> std::optional<Image> { return referenceEmboss(s); }},
    {"tile", [](Raster& r, std::int32_t a) { tile(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> { return referenceTile(s, a); }},
    {"trace", [](Raster& r, std::int32_t a) { trace(r, a); },
     [](const Image& s, std::int32_t a) -> std::optional<Image> { return referenceTrace(s, a, 3); }},
};

// The arguments cover both ends of int32 and their neighbours, the small values around zero, and
// values on either side of 256.
const std::int32_t kArguments[] = {INT_MIN, INT_MIN + 1, -1000, -2, -1,  0,   1,    2,           3,
                                   4,       5,           6,     10, 255, 256, 1000, INT_MAX - 1, INT_MAX};

// The sizes put one-pixel-wide and one-pixel-high pictures next to tiny squares and a few larger
// odd sizes.
const int kSizes[][2] = {{1, 1}, {1, 2}, {2, 1}, {1, 9},   {9, 1},  {2, 2},
                         {3, 3}, {4, 4}, {5, 7}, {12, 10}, {31, 26}};

TEST(EffectExtremes, EveryArgumentOnSmallAndThinPictures)
{
    // Saves the random state that the effects draw from; it is put back at the end so that tests
    // run afterwards see it unchanged.
    const std::uint32_t saved = exchangeRandomStateForTesting(0);
    for (const EffectCase& effect : kEffects)
        for (auto [w, h] : kSizes) {
            const Image start = randomImage(w, h, static_cast<unsigned>(w * 97 + h), 4);
            for (std::int32_t a : kArguments) {
                SCOPED_TRACE(std::string(effect.name) + " " + sizeName(w, h) + " argument " +
                             std::to_string(a));
                // The state is reset before the expectation and again before the run, so both
                // start from state 0 and neither sees what the other drew.
                exchangeRandomStateForTesting(0);
                const std::optional<Image> expected = effect.expect(start, a);
                exchangeRandomStateForTesting(0);
                Raster r = toRaster(start);
                if (expected) {
                    // ASSERT stops the whole test at the first mismatch; the SCOPED_TRACE above
                    // names the effect, size and argument that caused it.
                    ASSERT_NO_THROW(effect.run(r, a));
                    ASSERT_TRUE(samePixels(r, *expected));
                } else {
                    try {
                        effect.run(r, a);
                        FAIL() << "no failure";
                    } catch (const Error& e) {
                        ASSERT_STREQ(e.what(), "Scan line index out of range");
                    }
                    // A failing effect must leave every pixel of the start picture untouched.
                    ASSERT_TRUE(samePixels(r, start));
                }
            }
        }
    exchangeRandomStateForTesting(saved);
}

}  // namespace
}  // namespace qv::test
