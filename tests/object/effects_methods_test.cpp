// The gradient and effect members through the object, called by name as
// pages call them.
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "object/object_fixture.h"

namespace qvtest {
namespace {

using EffectMethodsTest = ObjectTest;

// One member name with the arguments passed to it by name.
struct MemberCall {
    const char* name;
    std::vector<Arg> args;
};

// Each gradient and effect member, with arguments valid on the default 320 x 240 picture. The
// first test shows each of them also needs a picture.
const MemberCall kMembers[] = {
    {"SetGradientStyle", {3L, "FF0000", "0000FF"}},
    {"qvInvertColor", {}},
    {"qvAddColorNoise", {40L}},
    {"qvAddMonoNoise", {40L}},
    {"qvSplitBlur", {2L}},
    {"qvGaussianBlur", {1L}},
    {"qvMosaic", {8L}},
    {"qvSplitlight", {2L}},
    {"qvTile", {3L}},
    {"qvEmboss", {}},
    {"qvSolorize", {127L}},
    {"qvPosterize", {32L}},
    {"qvTrace", {2L}},
};

// Each member called before CreateObject fails with E_UNEXPECTED and error information that names
// the object.
TEST_F(EffectMethodsTest, WithoutPictureEveryMemberFails)
{
    for (const MemberCall& m : kMembers) {
        const Outcome o = call(m.name, m.args);
        EXPECT_EQ(o.hr, E_UNEXPECTED) << m.name;
        EXPECT_EQ(o.source, "qvImage.qvImageObject") << m.name;
        EXPECT_FALSE(o.description.empty()) << m.name;
    }
}

// Applies every member in turn to one picture. The check then samples every eighth pixel and
// requires at least one sample that is not white.
TEST_F(EffectMethodsTest, EveryMemberWorksOnAPicture)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    for (const MemberCall& m : kMembers)
        EXPECT_EQ(call(m.name, m.args).hr, S_OK) << m.name;
    // After all of them the picture is still 320 x 240 and not white.
    const SavedPicture picture = save();
    // 320 / 8 = 40 columns and 240 / 8 = 30 rows give 1200 samples; white counts those that are
    // pure white.
    int white = 0;
    for (int y = 0; y < 240; y += 8)
        for (int x = 0; x < 320; x += 8)
            white += picture.rgb(x, y) == 0xFFFFFF;
    EXPECT_LT(white, 40 * 30);
}

TEST_F(EffectMethodsTest, GradientAndInversionReachThePicture)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    // The pixel checks show layout 1 blending left to right: column 0 takes the first colour and
    // column 319 the second.
    ASSERT_EQ(call("SetGradientStyle", {13L, "#000000", "FFFFFF"}).hr, S_OK);  // out of range: layout 1
    SavedPicture picture = save();
    EXPECT_EQ(picture.rgb(0, 100), 0x000000u);
    EXPECT_EQ(picture.rgb(319, 100), 0xFFFFFFu);
    // Inverting swaps the two ends exactly, since 0x000000 and 0xFFFFFF are each other's
    // complement.
    ASSERT_EQ(call("qvInvertColor").hr, S_OK);
    picture = save();
    EXPECT_EQ(picture.rgb(0, 100), 0xFFFFFFu);
    EXPECT_EQ(picture.rgb(319, 100), 0x000000u);
}

// qvSplitBlur with -1 or 240 on the 240-row picture fails with the row message, so 240 already
// lies past the last row.
TEST_F(EffectMethodsTest, BlurOutsideThePictureFailsWithTheRowMessage)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    for (long amount : {-1L, 240L}) {
        const Outcome o = call("qvSplitBlur", {amount});
        EXPECT_EQ(o.hr, E_UNEXPECTED) << amount;
        EXPECT_EQ(o.description, "Scan line index out of range") << amount;
    }
    // With height 3, qvGaussianBlur 0 fails with the same message while -1 succeeds, and
    // qvPosterize 0 succeeds. These edges differ from member to member and are fixed here.
    ASSERT_EQ(invokeByName(object_.get(), "Height", DISPATCH_PROPERTYPUT, {3L}).hr, S_OK);
    EXPECT_EQ(call("qvGaussianBlur", {0L}).description, "Scan line index out of range");
    EXPECT_EQ(call("qvGaussianBlur", {-1L}).hr, S_OK);
    EXPECT_EQ(call("qvPosterize", {0L}).hr, S_OK);
}

// The noise after a fresh load of the library needs a process in which
// nothing has drawn yet: the test runs itself again with only this test
// selected, and the child checks the pixel.
TEST_F(EffectMethodsTest, NoiseRightAfterLoad)
{
    // Unset in the parent run. Each child gets it set to color or mono.
    const char* role = std::getenv("QV_FRESH_NOISE");
    if (role == nullptr) {
        // The child is this same test binary, found through /proc/self/exe, so this test needs
        // Linux.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        for (const char* kind : {"color", "mono"}) {
            const std::string command =
                std::string("QV_FRESH_NOISE=") + kind + " '" + self +
                "' --gtest_filter=EffectMethodsTest.NoiseRightAfterLoad > /dev/null 2>&1";
            const int status = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << " noise in a fresh process";
        }
        return;
    }
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetBgStyle", {"808080", 0L, ""}).hr, S_OK);
    const bool color = std::string(role) == "color";
    // Applies noise of amount 100 over the flat grey 808080 background. Each kind runs in its own
    // process, so the colour run cannot disturb the mono one.
    ASSERT_EQ(call(color ? "qvAddColorNoise" : "qvAddMonoNoise", {100L}).hr, S_OK);
    EXPECT_EQ(save().rgb(0, 0), color ? 0xA4514Eu : 0x4E4E4Eu);
}

}  // namespace
}  // namespace qvtest
