// Output of pictures at every depth a load can leave, and the files read by
// an independent decoder (Pillow).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "codecs/palette_reduce.h"
#include "encode_support.h"

namespace qv::test {
namespace {

// A 16- or 32-bit picture of random bytes.
Raster randomDirect(int width, int height, PixelFormat format, std::uint32_t seed)
{
    // A fixed seed makes each run produce the same picture. Every byte of the stride is filled,
    // padding included.
    std::mt19937 random(seed);
    Raster picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < picture.stride(); ++i)
            picture.row(y)[i] = static_cast<std::uint8_t>(random());
    return picture;
}

// Converts a copy, so the picture passed in keeps its original depth.
Raster converted(const Raster& picture)
{
    Raster copy = picture.copy();
    copy.convertTo24();
    return copy;
}

// Encoding a 16- or 32-bit picture must give exactly the bytes produced by encoding its 24-bit
// conversion; 8-bit pictures are only checked with JPEG.
TEST(EncodeOtherDepths, ConvertedPicturesGiveTheSameFilesAsTheir24BitCopies)
{
    struct Encoder {
        const char* name;
        std::function<Bytes(const Raster&)> encode;
    };
    const Encoder encoders[] = {
        {"BMP", encodedBmp},
        {"PNG", encodedPng},
        {"GIF", encodedGif},
        {"JPEG", [](const Raster& p) { return encodedJpeg(p, 80); }},
    };
    struct Picture {
        const char* name;
        Raster raster;
        bool bmpKeepsDepth;
    };
    Picture pictures[] = {
        {"32-bit", randomDirect(37, 29, PixelFormat::Bgrx32, 1), false},
        {"16-bit", randomDirect(37, 29, PixelFormat::Rgb555, 2), false},
        {"8-bit", randomIndexed(37, 29, PixelFormat::Indexed8, 256, 256, 3), true},
    };
    for (const Picture& p : pictures) {
        const Raster asTwentyFour = converted(p.raster);
        for (const Encoder& e : encoders) {
            // Indexed pictures keep their depth except in JPEG.
            if (isIndexed(p.raster.format()) && std::string(e.name) != "JPEG")
                continue;
            SCOPED_TRACE(std::string(p.name) + " " + e.name);
            const Bytes original = e.encode(p.raster);
            ASSERT_FALSE(original.empty());
            // Compares whole files byte for byte.
            EXPECT_TRUE(original == e.encode(asTwentyFour));
        }
    }
}

TEST(EncodeOtherDepths, EncodersLeaveThePictureUnchanged)
{
    // Each encoder takes the picture by const reference; the loop below checks that encoding did
    // not alter its pixel bytes.
    const Raster picture = drawnPicture(64, 48, 4);
    const Raster before = picture.copy();
    encodedBmp(picture);
    encodedPng(picture);
    encodedGif(picture);
    encodedJpeg(picture, 50);
    for (int y = 0; y < picture.height(); ++y)
        ASSERT_EQ(std::memcmp(picture.row(y), before.row(y), 3 * picture.width()), 0) << y;
}

TEST(DecodedByPillow, EveryFormatAndDepthReadsBackExactly)
{
    // The test is skipped instead of failing when no Python with Pillow is found.
    if (pythonWithPillow().empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    struct Case {
        std::string name;
        Bytes file;
        Raster expected;  // the colours Pillow must read
    };
    std::vector<Case> cases;
    for (const PictureSize size : {PictureSize{1, 1}, PictureSize{11, 13}, PictureSize{301, 301}}) {
        const std::string at = " " + std::to_string(size.width) + "x" + std::to_string(size.height);
        const Raster rgb = drawnPicture(size.width, size.height, 40);
        const Raster indexed8 = randomIndexed(size.width, size.height, PixelFormat::Indexed8, 200, 200, 41);
        const Raster indexed4 = randomIndexed(size.width, size.height, PixelFormat::Indexed4, 16, 16, 42);
        Raster grey1 = randomIndexed(size.width, size.height, PixelFormat::Indexed1, 2, 2, 43);
        // The random indexes are kept and only the palette is replaced, making a pure
        // black-and-white 1-bit picture alongside the coloured one below.
        grey1.palette() = {kBlack, kWhite};
        const Raster colour1 = randomIndexed(size.width, size.height, PixelFormat::Indexed1, 2, 2, 44);
        const Raster* all[] = {&rgb, &indexed8, &indexed4, &grey1, &colour1};
        const char* names[] = {"24-bit", "8-bit", "4-bit", "1-bit black and white", "1-bit colours"};
        for (int i = 0; i < 5; ++i) {
            cases.push_back({std::string("BMP ") + names[i] + at, encodedBmp(*all[i]), converted(*all[i])});
            cases.push_back({std::string("PNG ") + names[i] + at, encodedPng(*all[i]), converted(*all[i])});
            // A 24-bit picture goes into GIF through palette reduction, so Pillow must read the
            // reduced colours. Indexed pictures keep their own palette in every format, so their
            // expected colours are just their 24-bit conversion.
            const Raster gifColours = all[i] == &rgb ? converted(ReduceToPalette(rgb)) : converted(*all[i]);
            cases.push_back({std::string("GIF ") + names[i] + at, encodedGif(*all[i]), gifColours.copy()});
        }
    }
    TempDir dir;
    std::vector<std::filesystem::path> files;
    // Every case gets its own file, and all files are handed to one decodeWithPillow call.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        files.push_back(dir.path() / ("picture" + std::to_string(i)));
        writeFile(files.back(), cases[i].file);
    }
    const std::vector<PillowImage> images = decodeWithPillow(files);
    // One decoded image per file, in the same order as the cases.
    ASSERT_EQ(images.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Raster& expected = cases[i].expected;
        ASSERT_EQ(images[i].width, expected.width());
        ASSERT_EQ(images[i].height, expected.height());
        int differences = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const std::uint8_t* p =
                    &images[i].rgb[(static_cast<std::size_t>(y) * expected.width() + x) * 3];
                differences += makeColor(p[0], p[1], p[2]) != expected.pixel(x, y);
            }
        EXPECT_EQ(differences, 0);
    }
}

}  // namespace
}  // namespace qv::test
