// The Targa reader on files built here: row order, pixel depths, colour maps,
// run-length packets across rows, and the failures.
#include <gtest/gtest.h>

#include "codecs/tga_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The layouts below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

// Checks the Targa decoder against files that tgaFile assembles in memory from a TgaLayout. The
// layout's defaults describe an uncompressed 2 x 1 true-colour picture at 24 bits, so each case
// states only the fields it changes. Every case decodes with DecodeTgaData and compares the
// raster's colours, top row first and left to right, or, for bad input, the text of the thrown
// Error. Pixel bytes in the files are in blue, green, red order, so {255, 0, 0} is blue. Failures
// found while reading the header carry one message and those found while reading pixels another.
const Color kRed = makeColor(255, 0, 0);
const Color kGreen = makeColor(0, 255, 0);
const Color kBlue = makeColor(0, 0, 255);

struct TgaLayout {
    int imageType = 2;
    // 1 when a colour map follows the identification field; mapFirst, mapLength and mapEntryBits
    // then size it.
    int mapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 2;
    int height = 1;
    int bits = 24;
    // Bit 5 (0x20) puts the first stored row at the top; bit 4 (0x10) marks right-to-left order.
    int descriptor = 0;
    std::vector<std::uint8_t> id;
    std::vector<std::uint8_t> map;
    std::vector<std::uint8_t> data;
};

// Writes the 18-byte Targa header in its standard field order: identification length, map type,
// image type, the map's first index, length and entry size, a zero x and y origin, width, height,
// pixel depth and descriptor. It then appends the identification field, map and pixel data exactly
// as given, so a case can make any of them shorter than the header declares.
std::vector<std::uint8_t> tgaFile(const TgaLayout& s)
{
    Bytes b;
    b.u8(static_cast<unsigned>(s.id.size()))
        .u8(static_cast<unsigned>(s.mapType))
        .u8(static_cast<unsigned>(s.imageType));
    b.u16(static_cast<unsigned>(s.mapFirst))
        .u16(static_cast<unsigned>(s.mapLength))
        .u8(static_cast<unsigned>(s.mapEntryBits));
    b.u16(0).u16(0).u16(static_cast<unsigned>(s.width)).u16(static_cast<unsigned>(s.height));
    b.u8(static_cast<unsigned>(s.bits)).u8(static_cast<unsigned>(s.descriptor));
    b.append(s.id).append(s.map).append(s.data);
    return b.data();
}

TEST(DecodeTgaTest, TopDownFilesComeOutTheSameAsBottomUpOnes)
{
    // 1 x 2: red above blue.
    const TgaLayout bottomUp{.width = 1, .height = 2, .data = {255, 0, 0, 0, 0, 255}};
    // Bit 5 of the descriptor makes the first stored row the top one, so the same two pixels are
    // stored in the opposite order.
    const TgaLayout topDown{.width = 1, .height = 2, .descriptor = 0x20, .data = {0, 0, 255, 255, 0, 0}};
    const std::vector<Color> expected = {kRed, kBlue};
    // With no descriptor bits the bottom row is stored first: blue, {255, 0, 0}, comes first in
    // the data but last in the result.
    EXPECT_EQ(colors(DecodeTgaData(tgaFile(bottomUp))), expected);
    EXPECT_EQ(colors(DecodeTgaData(tgaFile(topDown))), expected);

    // The right-to-left bit is ignored.
    const TgaLayout rightToLeft{.descriptor = 0x10, .data = {0, 0, 255, 255, 0, 0}};
    // The pixels come out in stored order, red then blue, even though bit 4 asks for right to
    // left.
    EXPECT_EQ(colors(DecodeTgaData(tgaFile(rightToLeft))), (std::vector<Color>{kRed, kBlue}));
}

TEST(DecodeTgaTest, PixelDepthsAndColorMaps)
{
    // The 16-bit case traced: bytes 0x1F 0x80 read as 0x801F give blue 31 and red and green 0, and
    // 31 << 3 is 248; 0x7FE0 gives red and green 31, hence 248, 248, 0. In the map case, index 2
    // is the map's first entry, green, while index 1 lies before it and is black. In the
    // true-colour case the 15-bit entries take two bytes each, so four map bytes are skipped.
    const struct {
        const char* name;
        TgaLayout layout;
        std::vector<Color> expected;
    } cases[] = {
        {"16 bits: channels shifted left by three, top bit ignored",
         {.bits = 16, .data = {0x1F, 0x80, 0xE0, 0x7F}},
         {makeColor(0, 0, 248), makeColor(248, 248, 0)}},
        {"32 bits: alpha dropped", {.bits = 32, .data = {0, 0, 255, 0, 255, 0, 0, 7}}, {kRed, kBlue}},
        {"grey", {.imageType = 3, .bits = 8, .data = {0, 200}}, {kBlack, makeColor(200, 200, 200)}},
        {"colour map from its first index, other entries black",
         {.imageType = 1,
          .mapType = 1,
          .mapFirst = 2,
          .mapLength = 1,
          .mapEntryBits = 24,
          .bits = 8,
          .map = {0, 255, 0},
          .data = {2, 1}},
         {kGreen, kBlack}},
        {"a colour map beside true colour is passed over",
         {.mapType = 1,
          .mapLength = 2,
          .mapEntryBits = 15,
          .map = {9, 9, 9, 9},
          .data = {0, 0, 255, 0, 255, 0}},
         {kRed, kGreen}},
        {"identification field passed over",
         {.id = {'a', 'b', 'c'}, .data = {255, 0, 0, 0, 0, 255}},
         {kBlue, kRed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster picture = DecodeTgaData(tgaFile(c.layout));
        // Every depth, grey and colour-mapped files included, comes out as 24-bit blue-green-red
        // pixels.
        EXPECT_EQ(picture.format(), PixelFormat::Bgr24);
        EXPECT_EQ(colors(picture), c.expected);
    }
}

TEST(DecodeTgaTest, RunLengthPacketsMayCrossRows)
{
    // 2 x 2, top-down: a run of three red, then one raw blue.
    const TgaLayout s{.imageType = 10,
                      .width = 2,
                      .height = 2,
                      .descriptor = 0x20,
                      .data = {0x82, 0, 0, 255, 0x00, 255, 0, 0}};
    // 0x82 has the top bit set, so it repeats the next pixel (0x82 & 0x7F) + 1 = 3 times, filling
    // row 0 and the first pixel of row 1; 0x00 is a raw packet of one pixel.
    EXPECT_EQ(colors(DecodeTgaData(tgaFile(s))), (std::vector<Color>{kRed, kRed, kRed, kBlue}));

    // Colour-mapped run-length data with a packet reaching past the picture.
    const TgaLayout mapped{.imageType = 9,
                           .mapType = 1,
                           .mapLength = 2,
                           .mapEntryBits = 24,
                           .bits = 8,
                           .map = {0, 0, 255, 255, 0, 0},
                           .data = {0x85, 1}};
    // 0x85 asks for six copies of index 1, blue, on a 2 x 1 picture; the four surplus pixels are
    // dropped without an error.
    EXPECT_EQ(colors(DecodeTgaData(tgaFile(mapped))), (std::vector<Color>{kBlue, kBlue}));
}

TEST(DecodeTgaTest, FailuresAndTheirMessages)
{
    // A valid 2 x 1 file at 24 bits. with() copies it, applies one change and builds the file, so
    // each failing case differs from it in one respect.
    const TgaLayout good{.data = {1, 2, 3, 4, 5, 6}};
    auto with = [&](auto change) {
        TgaLayout s = good;
        change(s);
        return tgaFile(s);
    };
    std::vector<std::uint8_t> cutId = with([](TgaLayout& s) {
        s.id = {1, 2, 3};
        s.data.clear();
    });
    // The header announces three identification bytes, but the file ends one byte early, with no
    // map or pixel data after it.
    cutId.resize(cutId.size() - 1);
    // Only two messages occur: one for anything wrong up to the end of the colour map, one for
    // pixel data that runs out.
    const char* header = "gbm_read_header failed.";
    const char* data = "gbm_read_data failed.";
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"no image data type", with([](TgaLayout& s) { s.imageType = 0; }), header},
        {"type 4", with([](TgaLayout& s) { s.imageType = 4; }), header},
        {"true colour at 8 bits", with([](TgaLayout& s) { s.bits = 8; }), header},
        {"true colour at 15 bits", with([](TgaLayout& s) { s.bits = 15; }), header},
        {"grey at 16 bits", with([](TgaLayout& s) {
             s.imageType = 3;
             s.bits = 16;
         }),
         header},
        {"colour map of 16-bit entries", with([](TgaLayout& s) {
             s.imageType = 1;
             s.mapType = 1;
             s.mapLength = 1;
             s.mapEntryBits = 16;
             s.bits = 8;
             s.map = {0, 0};
         }),
         header},
        {"colour-mapped without a map", with([](TgaLayout& s) {
             s.imageType = 1;
             s.bits = 8;
         }),
         header},
        {"zero width", with([](TgaLayout& s) { s.width = 0; }), header},
        {"zero height", with([](TgaLayout& s) { s.height = 0; }), header},
        {"header cut short", {0, 0, 2, 0, 0}, header},
        {"identification field cut short", cutId, header},
        {"colour map cut short", with([](TgaLayout& s) {
             s.mapType = 1;
             // Nine 3-byte entries need 27 bytes but only one is present; the map must be complete
             // even though true-colour pixels never use it.
             s.mapLength = 9;
             s.mapEntryBits = 24;
             s.map = {1};
         }),
         header},
        {"raw data cut short", with([](TgaLayout& s) { s.data.resize(5); }), data},
        {"run-length data cut short", with([](TgaLayout& s) {
             s.imageType = 10;
             // A raw packet of one pixel reads 1, 2, 3; the second pixel then has no packet byte.
             s.data = {0x00, 1, 2, 3};
         }),
         data},
        {"repeated value cut short", with([](TgaLayout& s) {
             s.imageType = 10;
             // A run of two needs a 3-byte value after 0x81, but only two bytes follow.
             s.data = {0x81, 1, 2};
         }),
         data},
        {"a large picture from a few bytes", with([](TgaLayout& s) {
             s.imageType = 10;
             // The header at 65535 x 65535 is accepted; the failure comes from the six data bytes
             // running out and is reported as a data error.
             s.width = 65535;
             s.height = 65535;
         }),
         data},
    };
    for (const auto& c : cases) {
        try {
            DecodeTgaData(c.file);
            // Reached only when no Error was thrown; the case is then marked by its name.
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace qv::decode_test
