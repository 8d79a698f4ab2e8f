// SetLoadImage and SetDrawImage through the object, called by name as pages
// call them, on bitmap files written here.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "object/object_fixture.h"

namespace qvtest {
namespace {

// A 24-bit bitmap file of one colour (0xRRGGBB).
void writeFlatBmp(const std::string& path, int width, int height, std::uint32_t rgb)
{
    // Rows are padded to a multiple of four bytes: width 20 gives 60 bytes, and width 5 gives 15
    // rounded up to 16.
    const int stride = (3 * width + 3) / 4 * 4;
    // The file and info headers take the first 54 bytes, before the pixel rows.
    std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(stride) * height, 0);
    auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // Offset 2 holds the whole file size, offset 10 where pixels begin, and offset 14 the info
    // header size 40; width and height follow at 18 and 22.
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    // One plane at offset 26 and 24 bits per pixel at offset 28; compression and the remaining
    // fields stay zero.
    b[26] = 1;
    b[28] = 24;
    // A positive height stores rows bottom-up, which does not matter for a single colour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + 3u * x;
            // Pixels are stored blue, green, red, so the lowest byte of 0xRRGGBB goes first.
            b[at] = static_cast<std::uint8_t>(rgb);
            b[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
            b[at + 2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each test gets a 20 x 10 red bitmap and a file name with no file behind it, both in the test's
// own folder.
class LoadMethodsTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        red_ = dir_.file("red.bmp");
        writeFlatBmp(red_, 20, 10, 0xFF0000);
        missing_ = dir_.file("missing.bmp");
    }

    std::string red_;
    std::string missing_;
};

// SetLoadImage and SetDrawImage on a missing file succeed both before and after CreateObject.
TEST_F(LoadMethodsTest, AMissingFileSucceedsWithOrWithoutAPicture)
{
    for (bool withPicture : {false, true}) {
        if (withPicture) {
            ASSERT_EQ(call("CreateObject").hr, S_OK);
        }
        EXPECT_EQ(call("SetLoadImage", {missing_.c_str(), 3L}).hr, S_OK);
        EXPECT_EQ(call("SetDrawImage", {missing_.c_str(), 0L, 0L, 10L, 10L, -1L, 255L, ""}).hr, S_OK);
    }
    // The picture created on the second pass still has width 320, so the missing file changed
    // nothing.
    EXPECT_EQ(property("Width"), 320);
}

TEST_F(LoadMethodsTest, WithoutAPictureOnlyTheModesThatSwallowFailuresSucceed)
{
    // Modes 2 and 3 swallow every failure, the missing picture too, and
    // change nothing; mode 1 (and what counts as 1) and SetDrawImage fail.
    const struct {
        const char* name;
        std::vector<Arg> args;
        HRESULT expected;
    } cases[] = {
        {"SetLoadImage", {red_.c_str(), 1L}, E_UNEXPECTED},
        {"SetLoadImage", {red_.c_str(), 0L}, E_UNEXPECTED},
        {"SetLoadImage", {red_.c_str(), 4L}, E_UNEXPECTED},
        {"SetLoadImage", {red_.c_str(), 2L}, S_OK},
        {"SetLoadImage", {red_.c_str(), 3L}, S_OK},
        {"SetDrawImage", {red_.c_str(), 0L, 0L, 0L, 0L, 0L, 255L, ""}, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        // The label takes its number from the second argument, which is the mode for SetLoadImage
        // and the x coordinate for SetDrawImage.
        const std::string label = std::string(c.name) + " mode " + std::to_string(c.args[1].number);
        const Outcome o = call(c.name, c.args);
        EXPECT_EQ(o.hr, c.expected) << label;
        if (FAILED(c.expected)) {
            EXPECT_EQ(o.source, "qvImage.qvImageObject") << label;
        }
        // No call may leave a picture behind; even a successful mode 2 or 3 load creates none, so
        // Width still fails.
        EXPECT_EQ(invokeByName(object_.get(), "Width", DISPATCH_PROPERTYGET).hr, E_UNEXPECTED)
            << label << ": the object has no picture afterwards";
    }
}

TEST_F(LoadMethodsTest, AFileTooLargeToReadIsThereButReadsNothing)
{
    // A sparse file past the 4 GiB a picture file may have: it exists, so a
    // load without a picture is still a misuse, and a load with one reads
    // nothing and leaves the picture alone.
    const std::string huge = dir_.file("huge.bmp");
    std::ofstream{huge}.close();
    // 4 GiB plus one byte is just past the limit.
    std::filesystem::resize_file(huge, (std::uintmax_t{4} << 30) + 1);
    // Mode 1 without a picture fails because the file exists; the first test shows that a missing
    // file would have succeeded.
    EXPECT_EQ(call("SetLoadImage", {huge.c_str(), 1L}).hr, E_UNEXPECTED);
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    EXPECT_EQ(call("SetLoadImage", {huge.c_str(), 3L}).hr, S_OK);
    EXPECT_EQ(property("Width"), 320);
    EXPECT_EQ(property("Height"), 240);
}

// Only mode 3 takes the file's 20 x 10 size; modes 1, 2 and 7 keep 320 x 240, and every mode
// leaves red at (0,0).
TEST_F(LoadMethodsTest, LoadModesDecideTheSize)
{
    const struct {
        long mode;
        long width, height;
    } cases[] = {{1, 320, 240}, {2, 320, 240}, {3, 20, 10}, {7, 320, 240}};
    for (const auto& c : cases) {
        // Each case starts from a fresh white picture.
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        EXPECT_EQ(call("SetLoadImage", {red_.c_str(), c.mode}).hr, S_OK) << c.mode;
        EXPECT_EQ(property("Width"), c.width) << c.mode;
        EXPECT_EQ(property("Height"), c.height) << c.mode;
        EXPECT_EQ(save().rgb(0, 0), 0xFF0000u) << c.mode;
    }
}

TEST_F(LoadMethodsTest, ModesOtherThanTwoAndThreePaste)
{
    // The 20 x 10 red file pasted covers only the top-left of the white
    // 320 x 240 picture; scaled to fit, it covers all of it.
    const struct {
        long mode;
        std::uint32_t outside;
    } cases[] = {{1, 0xFFFFFF}, {0, 0xFFFFFF},    {-1, 0xFFFFFF},
                 {4, 0xFFFFFF}, {1000, 0xFFFFFF}, {2, 0xFF0000}};
    for (const auto& c : cases) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        ASSERT_EQ(call("SetLoadImage", {red_.c_str(), c.mode}).hr, S_OK) << c.mode;
        // (19,9) is the file's last pixel, and (20,10) lies just past it diagonally.
        EXPECT_EQ(save().rgb(19, 9), 0xFF0000u) << c.mode;
        EXPECT_EQ(save().rgb(20, 10), c.outside) << c.mode;
    }
}

TEST_F(LoadMethodsTest, DrawImageBlendsStretchesAndKeys)
{
    // The cases vary the box, the stretch flag (-1 stretches, 0 keeps the file's own size), the
    // opacity from 0 to 255 and the key colour.
    const struct {
        const char* name;
        std::vector<Arg> args;  // after the file name
        int x, y;
        std::uint32_t expected;
    } cases[] = {
        {"opaque", {10L, 10L, 0L, 0L, 0L, 255L, ""}, 15, 15, 0xFF0000},
        {"half over white", {10L, 10L, 0L, 0L, 0L, 128L, ""}, 15, 15, 0xFF7F7F},
        {"keyed out", {10L, 10L, 0L, 0L, 0L, 255L, "FF0000"}, 15, 15, 0xFFFFFF},
        {"own size without stretching", {10L, 10L, 100L, 100L, 0L, 255L, ""}, 50, 50, 0xFFFFFF},
        {"stretched to the box", {10L, 10L, 100L, 100L, -1L, 255L, ""}, 50, 50, 0xFF0000},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(call("CreateObject").hr, S_OK);
        std::vector<Arg> args = {red_.c_str()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(call("SetDrawImage", args).hr, S_OK) << c.name;
        EXPECT_EQ(save().rgb(c.x, c.y), c.expected) << c.name;
        // (5,5) lies above and left of (10,10) in every case, so nothing may be drawn there.
        EXPECT_EQ(save().rgb(5, 5), 0xFFFFFFu) << c.name;
    }
}

}  // namespace
}  // namespace qvtest
