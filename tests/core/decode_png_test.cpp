// The PNG reader on files built here: the formats each colour type and bit
// depth lands in, the gamma rule, transparency over the background colour,
// interlacing, warnings that do not stop decoding, and the header checks
// with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codecs/png_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The file layouts below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

const Color kRed = makeColor(255, 0, 0);

Color grey(int v)
{
    return makeColor(v, v, v);
}

// gAMA holds the file gamma times 100,000.
PngChunk gama(std::uint32_t value)
{
    // The value is stored as four big-endian bytes.
    return PngChunk{"gAMA", bigEndian32(value)};
}

TEST(DecodePngTest, EveryColorTypeAndDepthBecomes24Bits)
{
    const struct {
        const char* name;
        PngLayout layout;
        std::vector<Color> expected;
    } cases[] = {
        {"grey 1 bit: pure black and white",
         {.width = 3, .depth = 1, .scanlines = {0, 0b10100000}},
         {kWhite, kBlack, kWhite}},
        {"grey 2 bits: 0, 85, 170, 255",
         {.width = 4, .depth = 2, .scanlines = {0, 0b00011011}},
         {grey(0), grey(85), grey(170), grey(255)}},
        {"grey 4 bits", {.width = 2, .depth = 4, .scanlines = {0, 0x1F}}, {grey(17), grey(255)}},
        {"grey 16 bits keeps the high byte",
         {.width = 2, .depth = 16, .scanlines = {0, 0x12, 0xFF, 0xAB, 0x01}},
         {grey(0x12), grey(0xAB)}},
        {"RGB 16 bits",
         {.depth = 16, .colorType = 2, .scanlines = {0, 0xFF, 0, 0x80, 0xFF, 0x10, 0xFF}},
         {makeColor(0xFF, 0x80, 0x10)}},
        {"palette 2 bits",
         {.width = 3,
          .depth = 2,
          .colorType = 3,
          .scanlines = {0, 0b10010000},
          .chunks = {PngChunk{"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}}}},
         {makeColor(7, 8, 9), makeColor(4, 5, 6), makeColor(1, 2, 3)}},
        {"palette 1 bit takes its two colours from PLTE",
         {.width = 2,
          .depth = 1,
          .colorType = 3,
          .scanlines = {0, 0b01000000},
          .chunks = {PngChunk{"PLTE", {9, 9, 9, 200, 0, 0}}}},
         {makeColor(9, 9, 9), makeColor(200, 0, 0)}},
        {"index past PLTE is black",
         {.width = 2, .colorType = 3, .scanlines = {0, 0, 5}, .chunks = {PngChunk{"PLTE", {255, 0, 0}}}},
         {kRed, kBlack}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster picture = DecodePngData(pngFile(c.layout));
        EXPECT_EQ(picture.format(), PixelFormat::Bgr24);
        EXPECT_EQ(colors(picture), c.expected);
    }
}

TEST(DecodePngTest, GammaIsCorrectedForADisplayGammaOfTwo)
{
    const std::vector<std::uint8_t> ramp = {0, 128, 64, 255};
    const auto srgb = PngChunk{"sRGB", {0}};
    const struct {
        const char* name;
        int depth;
        std::vector<PngChunk> chunks;
        std::vector<Color> expected;
    } cases[] = {
        {"no gAMA, no sRGB: file gamma 0.5, unchanged", 8, {}, {grey(0), grey(128), grey(64), grey(255)}},
        {"gAMA 0.45455 darkens", 8, {gama(45455)}, {grey(0), grey(119), grey(56), grey(255)}},
        {"sRGB turns correction off", 8, {gama(45455), srgb}, {grey(0), grey(128), grey(64), grey(255)}},
        {"gAMA 0.51 is within 0.05 of no correction",
         8,
         {gama(51000)},
         {grey(0), grey(128), grey(64), grey(255)}},
        {"gAMA 0 counts as missing", 8, {gama(0)}, {grey(0), grey(128), grey(64), grey(255)}},
        {"gAMA 1.0 brightens", 8, {gama(100000)}, {grey(0), grey(181), grey(128), grey(255)}},
    };
    for (const auto& c : cases) {
        PngLayout s{.width = 4, .depth = c.depth, .chunks = c.chunks};
        // Each row is filter byte 0 followed by the four samples.
        s.scanlines = {0};
        s.scanlines.insert(s.scanlines.end(), ramp.begin(), ramp.end());
        EXPECT_EQ(colors(DecodePngData(pngFile(s))), c.expected) << c.name;
    }

    // Bit depths 1 and 2 are never corrected.
    PngLayout twoBit{.width = 4, .depth = 2, .scanlines = {0, 0b00011011}, .chunks = {gama(100000)}};
    EXPECT_EQ(colors(DecodePngData(pngFile(twoBit))),
              (std::vector<Color>{grey(0), grey(85), grey(170), grey(255)}));
}

TEST(DecodePngTest, TransparencyIsCompositedOverTheBackgroundColorOrBlack)
{
    // RGBA: opaque red, fully transparent, half transparent white.
    const std::vector<std::uint8_t> rgba = {0, 255, 0, 0, 255, 9, 9, 9, 0, 255, 255, 255, 128};
    // For RGB, bKGD holds three 16-bit samples, here 255 each.
    const auto whiteBackground = PngChunk{"bKGD", {0, 255, 0, 255, 0, 255}};
    const struct {
        const char* name;
        std::vector<PngChunk> chunks;
        std::vector<Color> expected;
    } cases[] = {
        {"no bKGD: black", {}, {kRed, kBlack, grey(128)}},
        {"bKGD white", {whiteBackground}, {kRed, kWhite, kWhite}},
    };
    for (const auto& c : cases) {
        PngLayout s{.width = 3, .colorType = 6, .scanlines = rgba, .chunks = c.chunks};
        EXPECT_EQ(colors(DecodePngData(pngFile(s))), c.expected) << c.name;
    }

    // A tRNS key on grey and a tRNS alpha table on a palette.
    PngLayout keyed{.width = 2, .scanlines = {0, 7, 8}, .chunks = {PngChunk{"tRNS", {0, 7}}}};
    EXPECT_EQ(colors(DecodePngData(pngFile(keyed))), (std::vector<Color>{kBlack, grey(8)}));
    PngLayout palette{
        .width = 2,
        .colorType = 3,
        .scanlines = {0, 0, 1},
        .chunks = {PngChunk{"PLTE", {255, 0, 0, 0, 0, 255}}, PngChunk{"tRNS", {0}}, PngChunk{"bKGD", {1}}}};
    EXPECT_EQ(colors(DecodePngData(pngFile(palette))),
              (std::vector<Color>{makeColor(0, 0, 255), makeColor(0, 0, 255)}));
}

TEST(DecodePngTest, InterlacedFilesGiveTheSamePicture)
{
    // A 3 x 3 grey picture, stored plainly and as the seven Adam7 passes
    // (pass by pass, each row with its filter byte).
    const std::vector<std::uint8_t> plain = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    std::vector<std::uint8_t> interlaced;
    // These are the Adam7 start column, start row, column step and row step for each of the seven
    // passes.
    const int startX[7] = {0, 4, 0, 2, 0, 1, 0};
    const int startY[7] = {0, 0, 4, 0, 2, 0, 1};
    const int stepX[7] = {8, 8, 4, 4, 2, 2, 1};
    const int stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
        // Passes whose start column lies past the 3-pixel width contribute no rows. A start row
        // past the height leaves the inner loop empty.
        if (startX[pass] >= 3)
            continue;
        for (int y = startY[pass]; y < 3; y += stepY[pass]) {
            interlaced.push_back(0);
            for (int x = startX[pass]; x < 3; x += stepX[pass])
                interlaced.push_back(static_cast<std::uint8_t>(1 + y * 3 + x));
        }
    }
    const PngLayout a{.width = 3, .height = 3, .scanlines = plain};
    const PngLayout b{.width = 3, .height = 3, .interlace = 1, .scanlines = interlaced};
    const std::vector<Color> expected = {grey(1), grey(2), grey(3), grey(4), grey(5),
                                         grey(6), grey(7), grey(8), grey(9)};
    EXPECT_EQ(colors(DecodePngData(pngFile(a))), expected);
    EXPECT_EQ(colors(DecodePngData(pngFile(b))), expected);
}

TEST(DecodePngTest, ADamagedAncillaryChunkDoesNotStopDecoding)
{
    // The tEXt chunk is built with the false flag, yet the single pixel must still decode to grey
    // 77.
    const PngLayout s{.width = 1, .scanlines = {0, 77}, .chunks = {PngChunk{"tEXt", {'a', 0, 'b'}, false}}};
    EXPECT_EQ(colors(DecodePngData(pngFile(s))), std::vector<Color>{grey(77)});
}

TEST(DecodePngTest, HeaderChecksAndTheirMessages)
{
    std::vector<std::uint8_t> badSignature = pngFile({.scanlines = {0, 0}});
    // Changing byte 1 breaks the 8-byte signature.
    badSignature[1] = 'Q';
    std::vector<std::uint8_t> truncated = pngFile({.width = 2, .height = 2, .scanlines = {0, 1, 2, 0, 3, 4}});
    truncated.resize(truncated.size() - 20);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"signature", badSignature, "PNG file is not valid or corrupted"},
        {"too short for a signature", {0x89, 'P', 'N'}, "PNG file is not valid or corrupted"},
        {"RGB at 4 bits", pngFile({.depth = 4, .colorType = 2, .scanlines = {0, 0}}),
         "Invalid color type for bit depth"},
        {"grey+alpha at 2 bits", pngFile({.depth = 2, .colorType = 4, .scanlines = {0, 0}}),
         "Invalid color type for bit depth"},
        {"palette at 16 bits", pngFile({.depth = 16, .colorType = 3, .scanlines = {0, 0}}),
         "Invalid color type for bit depth"},
        {"colour type 5", pngFile({.colorType = 5, .scanlines = {0, 0}}), "Invalid color type for bit depth"},
        {"bit depth 3", pngFile({.depth = 3, .scanlines = {0, 0}}), "Invalid bit depth"},
        {"interlace 2", pngFile({.interlace = 2, .scanlines = {0, 0}}), "Interlace type not valid"},
    };
    for (const auto& c : cases) {
        try {
            DecodePngData(c.file);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // The library's own messages pass through.
    EXPECT_THROW(DecodePngData(truncated), Error);
}

TEST(DecodePngTest, IconPicturesKeepTheirAlpha)
{
    const PngLayout s{.width = 2,
                      .colorType = 6,
                      .scanlines = {0, 10, 20, 30, 40, 50, 60, 70, 0},
                      .chunks = {gama(100000)}};
    // The RGBA path returns pixels as B, G, R, A. The gAMA of 1.0 leaves them unchanged: first
    // pixel 10, 20, 30, 40 becomes 30, 20, 10, 40.
    const RgbaPicture p = DecodePngRgba(pngFile(s));
    ASSERT_EQ(p.width, 2);
    EXPECT_EQ(p.pixels, (std::vector<std::uint8_t>{30, 20, 10, 40, 70, 60, 50, 0}));
}

// From disk the reader fetches the file through a buffer of its own, and
// requests larger than that buffer straight from the file: the same picture as
// from the bytes in memory, and the same refusal of a file cut short.
TEST(DecodePngTest, FilesOnDiskGiveThePictureOfTheSameBytesInMemory)
{
    PngLayout s{.width = 300,
                .height = 200,
                .colorType = 2,
                .chunks = {PngChunk{"tEXt", std::vector<std::uint8_t>(200000, 'x')}}};
    for (int y = 0; y < s.height; ++y) {
        // y % 5 cycles through the five filter types 0 to 4.
        s.scanlines.push_back(static_cast<std::uint8_t>(y % 5));  // every filter type
        for (int x = 0; x < s.width * 3; ++x)
            s.scanlines.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) ^ (x >> 3)));
    }
    const std::vector<std::uint8_t> bytes = pngFile(s);
    const Raster expected = DecodePngData(bytes);
    const TempDir dir;
    Raster read;
    DecodePng(FileHandle(dir.write("large.png", bytes)), read);
    ASSERT_EQ(read.width(), expected.width());
    ASSERT_EQ(read.height(), expected.height());
    // stride × height compares the whole pixel buffer, including any row padding.
    const std::size_t size = expected.stride() * static_cast<std::size_t>(expected.height());
    EXPECT_EQ(std::vector<std::uint8_t>(read.data(), read.data() + size),
              std::vector<std::uint8_t>(expected.data(), expected.data() + size));

    // Dropping the last 100 bytes must be refused both from memory and from disk.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 100);
    EXPECT_THROW(DecodePngData(cut), Error);
    EXPECT_THROW(DecodePng(FileHandle(dir.write("cut.png", cut)), read), Error);
}

}  // namespace
}  // namespace qv::decode_test
