// The PCX and DCX readers on files built here: the five pixel layouts, the
// colour tables, runs that cross lines, the header checks, data cut short,
// and DCX page tables.
#include <gtest/gtest.h>

#include "codecs/pcx_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The layouts below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

const Color kRed = makeColor(255, 0, 0);
const Color kGreen = makeColor(0, 255, 0);
const Color kBlue = makeColor(0, 0, 255);

struct PcxLayout {
    // These defaults describe a 2 x 1 picture with one 8-bit plane and lines of 2 bytes.
    int version = 5;
    int encoding = 1;
    int bitsPerPlane = 8;
    int planes = 1;
    // The bounds are inclusive: width is xMax − xMin + 1, so 0 to 1 gives the 2 pixels the cases
    // expect.
    int xMin = 0, yMin = 0, xMax = 1, yMax = 0;
    int bytesPerLine = 2;
    std::vector<Color> headerPalette;              // up to 16 entries
    std::vector<std::uint8_t> data;                // run-length coded
    std::optional<std::vector<Color>> vgaPalette;  // the trailing 256 entries
    // This byte is written just before the trailing palette. The header test changes it to 11 to
    // see that it is refused.
    int paletteMarker = 12;
};

std::vector<std::uint8_t> pcxFile(const PcxLayout& s)
{
    Bytes b;
    // The header starts with 10, then the version, the encoding and the bits per plane, followed
    // by the four window bounds and a resolution of 72 by 72.
    b.u8(10).u8(static_cast<unsigned>(s.version)).u8(static_cast<unsigned>(s.encoding));
    b.u8(static_cast<unsigned>(s.bitsPerPlane));
    b.u16(static_cast<unsigned>(s.xMin)).u16(static_cast<unsigned>(s.yMin));
    b.u16(static_cast<unsigned>(s.xMax)).u16(static_cast<unsigned>(s.yMax));
    b.u16(72).u16(72);
    for (std::size_t i = 0; i < 16; ++i) {
        // Header palette entries past the given list are written as black.
        const Color c = i < s.headerPalette.size() ? s.headerPalette[i] : kBlack;
        b.u8(static_cast<unsigned>(redOf(c)))
            .u8(static_cast<unsigned>(greenOf(c)))
            .u8(static_cast<unsigned>(blueOf(c)));
    }
    b.u8(0).u8(static_cast<unsigned>(s.planes)).u16(static_cast<unsigned>(s.bytesPerLine));
    // By this point 68 header bytes have been written, so 60 zeros bring the header to 128 bytes.
    b.fill(128 - b.size(), 0);
    b.append(s.data);
    // The marker plus 256 RGB entries makes 769 bytes, the amount the DCX test places before page
    // 2.
    if (s.vgaPalette) {
        b.u8(static_cast<unsigned>(s.paletteMarker));
        for (std::size_t i = 0; i < 256; ++i) {
            const Color c = i < s.vgaPalette->size() ? (*s.vgaPalette)[i] : kBlack;
            b.u8(static_cast<unsigned>(redOf(c)))
                .u8(static_cast<unsigned>(greenOf(c)))
                .u8(static_cast<unsigned>(blueOf(c)));
        }
    }
    return b.data();
}

TEST(DecodePcxTest, PixelLayoutsAndTheirColorTables)
{
    std::vector<Color> header;
    for (int i = 0; i < 16; ++i)
        header.push_back(makeColor(10 * i, 255 - 10 * i, i));
    const struct {
        const char* name;
        PcxLayout layout;
        std::vector<Color> expected;  // 2 x 1
    } cases[] = {
        {"1 bit is black and white whatever the header palette says",
         {.bitsPerPlane = 1, .bytesPerLine = 2, .headerPalette = {kRed, kGreen}, .data = {0x40, 0}},
         {kBlack, kWhite}},
        {"4 bits packed",
         {.bitsPerPlane = 4, .bytesPerLine = 2, .headerPalette = header, .data = {0x21, 0}},
         {header[2], header[1]}},
        {"four 1-bit planes give bits 0 to 3",
         {.bitsPerPlane = 1,
          .planes = 4,
          .bytesPerLine = 2,
          .headerPalette = header,
          .data = {0x80, 0, 0x40, 0, 0xC1, 0xC0, 0, 0, 0}},
         {header[1 | 4], header[2 | 4]}},
        {"8 bits with the trailing palette",
         {.data = {0xC2, 7},
          .vgaPalette =
              [] {
                  std::vector<Color> p(256, kBlack);
                  p[7] = kBlue;
                  return p;
              }()},
         {kBlue, kBlue}},
        {"three 8-bit planes are red, green, blue",
         {.planes = 3, .data = {10, 20, 30, 40, 50, 60}},
         {makeColor(10, 30, 50), makeColor(20, 40, 60)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster picture = DecodePcxData(pcxFile(c.layout));
        EXPECT_EQ(picture.format(), PixelFormat::Bgr24);
        EXPECT_EQ(colors(picture), c.expected);
    }
}

TEST(DecodePcxTest, RunsContinueIntoTheNextLineAndPaddingIsDropped)
{
    // 3 x 2 greys, lines of 4 bytes: one run of 6 covers line 1 and half of
    // line 2; the fourth byte of each line is padding (the 3 is dropped).
    PcxLayout s{.xMax = 2, .yMax = 1, .bytesPerLine = 4, .data = {0xC6, 1, 2, 3}};
    std::vector<Color> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<std::size_t>(i)] = makeColor(i, i, i);
    // With a ramp palette, index i shows as grey i.
    s.vgaPalette = ramp;
    EXPECT_EQ(colors(DecodePcxData(pcxFile(s))),
              (std::vector<Color>{ramp[1], ramp[1], ramp[1], ramp[1], ramp[1], ramp[2]}));
}

TEST(DecodePcxTest, HeaderChecksAndDataCutShort)
{
    // The valid base is 2 x 1 with three 8-bit planes and six data bytes. Each case changes one
    // thing about it.
    const PcxLayout good{.planes = 3, .data = {1, 2, 3, 4, 5, 6}};
    auto with = [&](auto change) {
        PcxLayout s = good;
        change(s);
        return pcxFile(s);
    };
    std::vector<std::uint8_t> notPcx = pcxFile(good);
    // These 100 bytes fall short of the 128-byte header. They are copied before byte 0 is changed,
    // so they still start with 10.
    std::vector<std::uint8_t> cutHeader(notPcx.begin(), notPcx.begin() + 100);
    notPcx[0] = 11;
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"first byte", notPcx, "gbm_read_header failed."},
        {"version 4", with([](PcxLayout& s) { s.version = 4; }), "gbm_read_header failed."},
        {"version 6", with([](PcxLayout& s) { s.version = 6; }), "gbm_read_header failed."},
        {"not run-length coded", with([](PcxLayout& s) { s.encoding = 0; }), "gbm_read_header failed."},
        {"2 bits per plane", with([](PcxLayout& s) {
             s.bitsPerPlane = 2;
             s.planes = 1;
         }),
         "gbm_read_header failed."},
        {"1 bit in 3 planes", with([](PcxLayout& s) { s.bitsPerPlane = 1; }), "gbm_read_header failed."},
        {"Xmax before Xmin", with([](PcxLayout& s) {
             s.xMin = 5;
             s.xMax = 3;
         }),
         "gbm_read_header failed."},
        {"lines too short for the width", with([](PcxLayout& s) { s.bytesPerLine = 1; }),
         "gbm_read_header failed."},
        {"header cut short", cutHeader, "gbm_read_header failed."},
        {"8 bits without the palette marker", with([](PcxLayout& s) {
             s.planes = 1;
             s.vgaPalette = std::vector<Color>(256, kRed);
             s.paletteMarker = 11;
         }),
         "gbm_read_header failed."},
        {"data cut short", with([](PcxLayout& s) { s.data.resize(5); }), "gbm_read_data failed."},
        {"run without its value", with([](PcxLayout& s) { s.data = {1, 2, 3, 4, 5, 0xC1}; }),
         "gbm_read_data failed."},
        {"far too little data for the picture", with([](PcxLayout& s) {
             // The header itself is consistent, with bytesPerLine equal to the 60001-pixel width,
             // so the failure must come from the data read and not the header checks.
             s.xMax = 60000;
             s.yMax = 60000;
             s.bytesPerLine = 60001;
         }),
         "gbm_read_data failed."},
    };
    for (const auto& c : cases) {
        try {
            DecodePcxData(c.file);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// A DCX file: the magic number, the page offsets ending in 0, the pages.
std::vector<std::uint8_t> dcxFile(const std::vector<std::vector<std::uint8_t>>& pages)
{
    Bytes b;
    // 987654321 is the DCX magic number.
    b.u32(987654321);
    // Page 1 starts after the 4-byte magic and the table of offsets plus its 0 terminator. For
    // three pages that is 4 + 4·4 = 20.
    std::uint32_t offset = 4 + 4 * static_cast<std::uint32_t>(pages.size() + 1);
    for (const auto& p : pages) {
        b.u32(offset);
        offset += static_cast<std::uint32_t>(p.size());
    }
    b.u32(0);
    for (const auto& p : pages)
        b.append(p);
    return b.data();
}

TEST(DecodeDcxTest, OnlyPageOneIsReadUpToPageTwo)
{
    // Page 1 is an 8-bit picture whose palette must be found 769 bytes
    // before page 2 starts, not before the end of the file.
    std::vector<Color> palette(256, kBlack);
    palette[5] = kGreen;
    // Page 1 is one pixel with index 5 and a palette whose entry 5 is green.
    const auto page1 = pcxFile({.xMax = 0, .bytesPerLine = 1, .data = {5}, .vgaPalette = palette});
    // Bytes below 0xC0 stand for themselves.
    const auto page2 = pcxFile({.planes = 3, .data = {190, 190, 0, 0, 0, 0}});
    const auto page3 = pcxFile({.planes = 3, .data = {0, 0, 190, 190, 0, 0}});
    // Only page 1 may be decoded, so the result is the single green pixel and not anything from
    // pages 2 or 3.
    EXPECT_EQ(colors(DecodeDcxData(dcxFile({page1, page2, page3}))), std::vector<Color>{kGreen});
    // On its own, page 2 gives red 190 in both pixels from its red plane.
    EXPECT_EQ(colors(DecodeDcxData(dcxFile({page2}))), std::vector<Color>(2, makeColor(190, 0, 0)));
}

TEST(DecodeDcxTest, PageTableChecks)
{
    const auto page = pcxFile({.planes = 3, .data = {1, 2, 3, 4, 5, 6}});
    std::vector<std::uint8_t> wrongMagic = dcxFile({page});
    wrongMagic[0] ^= 1;
    std::vector<std::uint8_t> zeroFirst = dcxFile({page});
    // With one page, its offset is 4 + 4·2 = 12, which fits in byte 4, so clearing that byte makes
    // the whole offset 0.
    zeroFirst[4] = 0;
    std::vector<std::uint8_t> pageTwoPastTheEnd = dcxFile({page, page});
    // This removes page 2 plus 10 bytes of page 1, so page 2's offset now points past the end of
    // the file.
    pageTwoPastTheEnd.resize(pageTwoPastTheEnd.size() - page.size() - 10);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"magic number", wrongMagic, "The DCX file header is not valid"},
        {"page 1 at offset 0", zeroFirst, "The DCX file header is not valid"},
        {"page 2 past the end of the file", pageTwoPastTheEnd, "The DCX file header is not valid"},
        {"no page table", {0xB1, 0x68, 0xDE, 0x3A}, "The DCX file header is not valid"},
        {"page 1 not a PCX picture", dcxFile({{1, 2, 3}}), "gbm_read_header failed."},
    };
    for (const auto& c : cases) {
        try {
            DecodeDcxData(c.file);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace qv::decode_test
