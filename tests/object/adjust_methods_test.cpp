// The colour adjustment and geometry members through the object, called by
// name as pages call them.
#include <cstdint>

#include "object/object_fixture.h"

namespace qvtest {
namespace {

using AdjustMethodsTest = ObjectTest;

// These argument values lie outside each member's accepted range, and they return S_OK even before
// CreateObject. Compared with the E_UNEXPECTED cases below, this shows that out-of-range arguments
// are dropped before the picture is checked.
TEST_F(AdjustMethodsTest, IgnoredArgumentsSucceedWithoutAPicture)
{
    const std::pair<const char*, std::vector<Arg>> ignored[] = {
        {"SetHue", {0L}},           {"SetHue", {181L}},          {"SetSaturation", {101L}},
        {"SetBrightness", {-101L}}, {"SetContrast", {0L}},       {"SetDarkness", {200L}},
        {"SetResizeTo", {0L, 10L}}, {"SetResizeTo", {10L, -1L}}, {"SetImageQuality", {7L}},
    };
    for (const auto& [name, args] : ignored)
        EXPECT_EQ(call(name, args).hr, S_OK) << name;
}

TEST_F(AdjustMethodsTest, IgnoredArgumentsLeaveThePicture)
{
    // Written as -2147483647 - 1 so the value keeps the type long even where long is 32 bits.
    const long kMin = -2147483647L - 1L;
    const std::pair<const char*, std::vector<Arg>> ignored[] = {
        {"SetHue", {0L}},
        {"SetHue", {181L}},
        {"SetHue", {-181L}},
        {"SetHue", {2147483647L}},
        {"SetSaturation", {0L}},
        {"SetSaturation", {101L}},
        {"SetBrightness", {0L}},
        {"SetBrightness", {-101L}},
        {"SetContrast", {0L}},
        {"SetContrast", {-101L}},
        {"SetDarkness", {200L}},
        {"SetDarkness", {kMin}},
        {"SetResizeTo", {0L, 10L}},
        {"SetResizeTo", {10L, 0L}},
        {"SetResizeTo", {-1L, 5L}},
        {"SetResizeTo", {5L, -1L}},
        {"SetResizeTo", {kMin, kMin}},
        {"SetResizeTo", {kMin, 3L}},
    };
    // Invoked with both method and property-get flags. The numeric result is compared with
    // VARIANT_TRUE.
    auto save = [this](const std::string& file) {
        return invokeByName(object_.get(), "SaveBmpToFile", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            {file.c_str()})
            .number;
    };
    const std::string before = dir_.file("before.bmp");
    const std::string after = dir_.file("after.bmp");
    // Each case rebuilds the picture and its gradient, so no earlier case leaks in, and the varied
    // pixels expose any colour change.
    for (const auto& [name, args] : ignored) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        ASSERT_EQ(call("SetGradientStyle", {3L, "#3C6E91", "#F0A01E"}).hr, S_OK);
        ASSERT_EQ(save(before), VARIANT_TRUE);
        EXPECT_EQ(call(name, args).hr, S_OK) << name << "(" << args[0].number << ")";
        ASSERT_EQ(save(after), VARIANT_TRUE);
        // Byte-identical BMP files prove that both the size and every pixel are unchanged.
        EXPECT_EQ(readFile(after), readFile(before)) << name << "(" << args[0].number << ")";
    }
}

// The same members with accepted arguments fail when no picture exists. The failure carries a
// source and a non-empty description as error information.
TEST_F(AdjustMethodsTest, WorkWithoutAPictureFailsWithErrorInformation)
{
    const std::pair<const char*, std::vector<Arg>> needPicture[] = {
        {"SetHue", {30L}},
        {"SetSaturation", {-5L}},
        {"SetBrightness", {5L}},
        {"SetContrast", {5L}},
        {"SetDarkness", {5L}},
        {"SetGray", {}},
        {"SetResizeTo", {10L, 10L}},
        {"SetFlipHorz", {}},
        {"SetFlipVert", {}},
        {"SetRotate", {90L, "FFFFFF"}},
        {"SetCutRectangle", {0L, 0L, 5L, 5L}},
    };
    for (const auto& [name, args] : needPicture) {
        const Outcome o = call(name, args);
        EXPECT_EQ(o.hr, E_UNEXPECTED) << name;
        EXPECT_EQ(o.source, "qvImage.qvImageObject") << name;
        EXPECT_FALSE(o.description.empty()) << name;
    }
}

TEST_F(AdjustMethodsTest, ColourAdjustmentsChangeTheWorkingPicture)
{
    struct Case {
        const char* name;
        std::vector<Arg> args;
        // The expected value is the 0xRRGGBB pixel at (100, 100). For example, brightness -100
        // turns red into black, and saturation -100 turns it into mid grey.
        std::uint32_t expected;  // of a red picture
    };
    const Case cases[] = {
        {"SetHue", {30L}, 0xFF8000},          {"SetSaturation", {-100L}, 0x808080},
        {"SetSaturation", {1L}, 0xFE0101},    {"SetContrast", {-100L}, 0xCD3131},
        {"SetDarkness", {100L}, 0x9B0000},    {"SetGray", {}, 0x4C4C4C},
        {"SetBrightness", {-100L}, 0x000000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        // Fills the whole default 320×240 picture with red, so (100, 100) lies inside it.
        ASSERT_EQ(call("SetBgStyle", {"#FF0000", 0L, ""}).hr, S_OK);
        ASSERT_EQ(call(c.name, c.args).hr, S_OK) << c.name;
        EXPECT_EQ(save().rgb(100, 100), c.expected) << c.name;
    }
}

TEST_F(AdjustMethodsTest, GeometryChangesTheSize)
{
    struct Case {
        const char* name;
        std::vector<Arg> args;
        long width, height;
    };
    // Rotating the 320×240 picture by 90° swaps its sides. Rotating by 30° gives the bounding box
    // 320·cos30 + 240·sin30 ≈ 397 wide and 320·sin30 + 240·cos30 ≈ 368 high. The cut rectangle
    // takes left, top, right, bottom, so (10, 10, 50, 30) keeps 40×20.
    const Case cases[] = {
        {"SetResizeTo", {100L, 50L}, 100, 50},
        {"SetRotate", {90L, ""}, 240, 320},
        {"SetRotate", {30L, "#00FF00"}, 397, 368},
        {"SetCutRectangle", {10L, 10L, 50L, 30L}, 40, 20},
        {"SetCutRectangle", {50L, 10L, 10L, 30L}, 320, 240},  // nothing left to keep: unchanged
        {"SetFlipHorz", {}, 320, 240},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        ASSERT_EQ(call(c.name, c.args).hr, S_OK) << c.name;
        EXPECT_EQ(property("Width"), c.width) << c.name;
        EXPECT_EQ(property("Height"), c.height) << c.name;
    }
}

TEST_F(AdjustMethodsTest, RotationBackgroundComesFromTheColourString)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetRotate", {45L, "#00FF00"}).hr, S_OK);
    // At 45° the corner pixel lies outside the turned picture, so it shows the background colour.
    EXPECT_EQ(save().rgb(0, 0), 0x00FF00u);
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetRotate", {45L, "not a colour"}).hr, S_OK);  // malformed text gives white
    EXPECT_EQ(save().rgb(0, 0), 0xFFFFFFu);
}

TEST_F(AdjustMethodsTest, QualityChoosesTheSampling)
{
    // Quality 2 averages a black and white picture into greys; quality 1 does not.
    for (long quality : {1L, 2L}) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        // Paints the left half black. Shrinking to 3×3 puts the middle pixel across the black and
        // white edge, where only averaging can produce grey.
        ASSERT_EQ(call("SetDrawRectangle", {0L, 0L, 160L, 240L, "000000", 0L, ""}).hr, S_OK);
        ASSERT_EQ(call("SetImageQuality", {quality}).hr, S_OK);
        ASSERT_EQ(call("SetResizeTo", {3L, 3L}).hr, S_OK);
        const std::uint32_t middle = save().rgb(1, 1);
        if (quality == 2)
            EXPECT_TRUE(middle != 0 && middle != 0xFFFFFF) << std::hex << middle;
        else
            EXPECT_TRUE(middle == 0 || middle == 0xFFFFFF) << std::hex << middle;
    }
}

TEST_F(AdjustMethodsTest, QualitiesOtherThanOneAndTwoSampleAutomatically)
{
    // Automatic sampling of a small picture takes the nearest pixel, so the
    // black and white picture stays black and white; each value replaces a
    // smooth quality set before it.
    for (long quality : {0L, -1L, 3L, 100L, -2147483647L - 1L, 2147483647L}) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        ASSERT_EQ(call("SetDrawRectangle", {0L, 0L, 160L, 240L, "000000", 0L, ""}).hr, S_OK);
        ASSERT_EQ(call("SetImageQuality", {2L}).hr, S_OK);
        ASSERT_EQ(call("SetImageQuality", {quality}).hr, S_OK);
        ASSERT_EQ(call("SetResizeTo", {3L, 3L}).hr, S_OK);
        const std::uint32_t middle = save().rgb(1, 1);
        EXPECT_TRUE(middle == 0 || middle == 0xFFFFFF) << quality << ": " << std::hex << middle;
    }
}

// The oversized resize is rejected as a whole, leaving 320×240. Extreme angles are accepted.
TEST_F(AdjustMethodsTest, TooLargeAResultFailsAndKeepsThePicture)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    const Outcome o = call("SetResizeTo", {100000L, 100000L});
    EXPECT_EQ(o.hr, E_UNEXPECTED);
    EXPECT_FALSE(o.description.empty());
    EXPECT_EQ(property("Width"), 320);
    EXPECT_EQ(property("Height"), 240);
    EXPECT_EQ(call("SetRotate", {-2147483647L - 1L, "FFFFFF"}).hr, S_OK);
    EXPECT_EQ(call("SetRotate", {2147483647L, "FFFFFF"}).hr, S_OK);
}

TEST_F(AdjustMethodsTest, DrawingStateSurvivesAReplacedRaster)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetBgStyle", {"#0000FF", 0L, ""}).hr, S_OK);  // the fill colour becomes blue
    ASSERT_EQ(call("SetResizeTo", {100L, 100L}).hr, S_OK);
    // Widening the 100×100 result to 150 adds columns. The pixel at x = 140 is new, and it must be
    // blue: the fill colour from SetBgStyle must survive the raster that SetResizeTo replaced.
    ASSERT_EQ(invokeByName(object_.get(), "Width", DISPATCH_PROPERTYPUT, {150L}).hr, S_OK);
    EXPECT_EQ(save().rgb(140, 50), 0x0000FFu);
}

}  // namespace
}  // namespace qvtest
