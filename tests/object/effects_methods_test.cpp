// The gradient and effect members through the object, called by name as
// pages call them.
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "object/server_fixture.h"

namespace qvtest {
namespace {

// The colour of pixel (x, y) of a saved 24-bit bitmap as 0xRRGGBB.
std::uint32_t bmpPixel(const std::vector<std::uint8_t>& file, int x, int y)
{
    auto read32 = [&](std::size_t at) {
        return file.at(at) | (file.at(at + 1) << 8) | (file.at(at + 2) << 16) | (file.at(at + 3) << 24);
    };
    const int width = read32(18), height = read32(22), offset = read32(10);
    const std::size_t stride = (3u * width + 3u) / 4u * 4u;
    const std::size_t at = offset + static_cast<std::size_t>(height - 1 - y) * stride + 3u * x;
    return (file.at(at + 2) << 16) | (file.at(at + 1) << 8) | file.at(at);
}

class EffectMethodsTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        object_ = create();
        ASSERT_TRUE(object_);
    }
    void TearDown() override
    {
        object_.reset();
        ServerTest::TearDown();
    }
    Outcome call(const char* name, const std::vector<Arg>& args = {})
    {
        return invokeByName(object_.get(), name, DISPATCH_METHOD, args);
    }
    std::vector<std::uint8_t> save()
    {
        const std::string file = dir_.file("picture.bmp");
        const Outcome saved =
            invokeByName(object_.get(), "SaveBmpToFile", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {file.c_str()});
        EXPECT_EQ(saved.number, VARIANT_TRUE);
        return readFile(file);
    }

    qvcom::ComPtr<IqvImageObject> object_;
};

struct MemberCall {
    const char* name;
    std::vector<Arg> args;
};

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

TEST_F(EffectMethodsTest, WithoutPictureEveryMemberFails)
{
    for (const MemberCall& m : kMembers) {
        const Outcome o = call(m.name, m.args);
        EXPECT_EQ(o.hr, E_UNEXPECTED) << m.name;
        EXPECT_EQ(o.source, "qvImage.qvImageObject") << m.name;
        EXPECT_FALSE(o.description.empty()) << m.name;
    }
}

TEST_F(EffectMethodsTest, EveryMemberWorksOnAPicture)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    for (const MemberCall& m : kMembers)
        EXPECT_EQ(call(m.name, m.args).hr, S_OK) << m.name;
    // After all of them the picture is still 320 x 240 and not white.
    const std::vector<std::uint8_t> file = save();
    int white = 0;
    for (int y = 0; y < 240; y += 8)
        for (int x = 0; x < 320; x += 8)
            white += bmpPixel(file, x, y) == 0xFFFFFF;
    EXPECT_LT(white, 40 * 30);
}

TEST_F(EffectMethodsTest, GradientAndInversionReachThePicture)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetGradientStyle", {13L, "#000000", "FFFFFF"}).hr, S_OK);  // out of range: layout 1
    std::vector<std::uint8_t> file = save();
    EXPECT_EQ(bmpPixel(file, 0, 100), 0x000000u);
    EXPECT_EQ(bmpPixel(file, 319, 100), 0xFFFFFFu);
    ASSERT_EQ(call("qvInvertColor").hr, S_OK);
    file = save();
    EXPECT_EQ(bmpPixel(file, 0, 100), 0xFFFFFFu);
    EXPECT_EQ(bmpPixel(file, 319, 100), 0x000000u);
}

TEST_F(EffectMethodsTest, BlurOutsideThePictureFailsWithTheRowMessage)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    for (long amount : {-1L, 240L}) {
        const Outcome o = call("qvSplitBlur", {amount});
        EXPECT_EQ(o.hr, E_UNEXPECTED) << amount;
        EXPECT_EQ(o.description, "Scan line index out of range") << amount;
    }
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
    const char* role = std::getenv("QV_FRESH_NOISE");
    if (role == nullptr) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        for (const char* kind : {"color", "mono"}) {
            const std::string command = std::string("QV_FRESH_NOISE=") + kind + " '" + self +
                                        "' --gtest_filter=EffectMethodsTest.NoiseRightAfterLoad > /dev/null 2>&1";
            const int status = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << " noise in a fresh process";
        }
        return;
    }
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetBgStyle", {"808080", 0L, ""}).hr, S_OK);
    const bool color = std::string(role) == "color";
    ASSERT_EQ(call(color ? "qvAddColorNoise" : "qvAddMonoNoise", {100L}).hr, S_OK);
    EXPECT_EQ(bmpPixel(save(), 0, 0), color ? 0xA4514Eu : 0x4E4E4Eu);
}

}  // namespace
}  // namespace qvtest
