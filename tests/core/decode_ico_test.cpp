// The icon reader on files built here: which directory entry it chooses,
// drawing through the AND mask, alpha in 32-bit and PNG images, and the
// failures.
#include <gtest/gtest.h>

#include <array>

#include "codecs/ico_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The layouts below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

const Color kRed = makeColor(255, 0, 0);
const Color kBlue = makeColor(0, 0, 255);
const Color kGrey = makeColor(90, 90, 90);

// A bitmap image of an icon: the information header with twice the height,
// the colour table, colour rows and AND-mask rows, both bottom-up.
struct DibLayout {
    int width = 1;
    int height = 1;
    int bits = 24;
    std::vector<Color> table;
    std::vector<std::uint8_t> colorRows;  // padded rows, bottom row first
    std::vector<std::uint8_t> maskRows;   // padded 1-bit rows, bottom row first
};

std::vector<std::uint8_t> dibImage(const DibLayout& s)
{
    Bytes b;
    b.u32(40).u32(static_cast<std::uint32_t>(s.width)).u32(static_cast<std::uint32_t>(2 * s.height));
    b.u16(1).u16(static_cast<unsigned>(s.bits)).u32(0).u32(0).u32(0).u32(0);
    b.u32(static_cast<std::uint32_t>(s.table.size())).u32(0);
    for (Color c : s.table)
        b.u8(static_cast<unsigned>(blueOf(c)))
            .u8(static_cast<unsigned>(greenOf(c)))
            .u8(static_cast<unsigned>(redOf(c)))
            .u8(0);
    b.append(s.colorRows).append(s.maskRows);
    return b.data();
}

// A 24-bit image of one colour with an all-zero (opaque) mask.
std::vector<std::uint8_t> flatImage(int width, int height, Color c)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    std::vector<std::uint8_t> rows(stride * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rows.data() + y * stride + x * 3;
            p[0] = static_cast<std::uint8_t>(blueOf(c));
            p[1] = static_cast<std::uint8_t>(greenOf(c));
            p[2] = static_cast<std::uint8_t>(redOf(c));
        }
    return dibImage({.width = width,
                     .height = height,
                     .colorRows = rows,
                     .maskRows = std::vector<std::uint8_t>(maskStride * height, 0)});
}

struct EntryLayout {
    int width;  // as the directory says it (256 is written as 0)
    int height;
    int colors;  // the directory's colour count, 0 for more than 256
    std::vector<std::uint8_t> image;
};

std::vector<std::uint8_t> icoFile(const std::vector<EntryLayout>& entries, unsigned type = 1)
{
    Bytes b;
    b.u16(0).u16(type).u16(static_cast<unsigned>(entries.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const EntryLayout& e : entries) {
        b.u8(static_cast<unsigned>(e.width & 0xFF)).u8(static_cast<unsigned>(e.height & 0xFF));
        b.u8(static_cast<unsigned>(e.colors)).u8(0).u16(1).u16(24);
        b.u32(static_cast<std::uint32_t>(e.image.size())).u32(offset);
        offset += static_cast<std::uint32_t>(e.image.size());
    }
    for (const EntryLayout& e : entries)
        b.append(e.image);
    return b.data();
}

Raster decode(const std::vector<std::uint8_t>& file)
{
    Raster picture;
    DecodeIcoData(file, picture, kWhite);
    return picture;
}

TEST(DecodeIcoTest, TheEntryClosestToThirtyTwoWithTheMostColorsIsChosen)
{
    // Each entry's image is flat in the colour of its position; the chosen
    // one is told by its colour.
    const Color marks[] = {makeColor(1, 0, 0), makeColor(2, 0, 0), makeColor(3, 0, 0)};
    const struct {
        const char* name;
        std::vector<std::array<int, 3>> entries;  // width, height, colours
        int chosen;
    } cases[] = {
        {"32 among 16 and 48", {{16, 16, 0}, {32, 32, 0}, {48, 48, 0}}, 1},
        {"equally far: the smaller, after the larger", {{48, 48, 0}, {16, 16, 0}}, 1},
        {"equally far: the smaller, before the larger", {{16, 16, 0}, {48, 48, 0}}, 0},
        {"above the standard size: the nearer", {{64, 64, 0}, {48, 48, 0}}, 1},
        {"256 (written as 0) against 16", {{256, 256, 0}, {16, 16, 0}}, 1},
        {"more colours win", {{32, 32, 16}, {32, 32, 0}}, 1},
        {"fewer colours lose", {{32, 32, 0}, {32, 32, 16}}, 0},
        {"a full tie goes to the later entry", {{32, 32, 16}, {32, 32, 16}, {32, 32, 16}}, 2},
        {"width and height are judged alike", {{32, 32, 0}, {32, 24, 0}}, 0},
    };
    for (const auto& c : cases) {
        std::vector<EntryLayout> entries;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto [w, h, n] = c.entries[i];
            entries.push_back({w, h, n, flatImage(w, h, marks[i])});
        }
        const Raster picture = decode(icoFile(entries));
        const auto [w, h, n] = c.entries[static_cast<std::size_t>(c.chosen)];
        EXPECT_EQ(picture.width(), w) << c.name;
        EXPECT_EQ(picture.height(), h) << c.name;
        EXPECT_EQ(picture.pixel(0, 0), marks[c.chosen]) << c.name;
    }
}

TEST(DecodeIcoTest, MaskedPixelsLeaveTheTarget)
{
    // 2 x 2, 4 bits: top row red, blue; bottom row blue, red. The mask hides
    // the top-right and bottom-left pixels.
    const DibLayout s{.width = 2,
                      .height = 2,
                      .bits = 4,
                      .table = {kRed, kBlue},
                      .colorRows = {0x10, 0, 0, 0, 0x01, 0, 0, 0},
                      .maskRows = {0x80, 0, 0, 0, 0x40, 0, 0, 0}};
    Raster target(2, 2);
    target.fill(kGrey);
    DecodeIcoData(icoFile({{2, 2, 16, dibImage(s)}}), target, kWhite);
    EXPECT_EQ(colors(target), (std::vector<Color>{kRed, kGrey, kGrey, kRed}));

    // A mask cut off leaves the pixels it does not reach opaque.
    DibLayout noMask = s;
    noMask.maskRows.clear();
    EXPECT_EQ(colors(decode(icoFile({{2, 2, 16, dibImage(noMask)}}))),
              (std::vector<Color>{kRed, kBlue, kBlue, kRed}));
}

TEST(DecodeIcoTest, AlphaIsBlendedOverTheTarget)
{
    // 32 bits, one row: opaque red, transparent, half-covering blue.
    const DibLayout withAlpha{.width = 3,
                              .bits = 32,
                              .colorRows = {0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 128},
                              .maskRows = {0xE0, 0, 0, 0}};
    Raster target(3, 1);
    target.fill(kGrey);
    DecodeIcoData(icoFile({{3, 1, 0, dibImage(withAlpha)}}), target, kWhite);
    EXPECT_EQ(colors(target), (std::vector<Color>{kRed, kGrey, makeColor(45, 45, 173)}));

    // Without any alpha the mask decides, and the pixels are opaque.
    const DibLayout noAlpha{
        .width = 2, .bits = 32, .colorRows = {0, 0, 255, 0, 255, 0, 0, 0}, .maskRows = {0x40, 0, 0, 0}};
    target.fill(kGrey);
    DecodeIcoData(icoFile({{2, 1, 0, dibImage(noAlpha)}}), target, kWhite);
    EXPECT_EQ(colors(target), (std::vector<Color>{kRed, kGrey}));
}

TEST(DecodeIcoTest, PngImagesAreDrawnWithTheirAlpha)
{
    const std::vector<std::uint8_t> png = pngFile(
        {.width = 2, .colorType = 6, .scanlines = {0, 255, 0, 0, 255, 0, 0, 255, 0}});
    Raster target(1, 2);
    target.fill(kGrey);
    DecodeIcoData(icoFile({{2, 1, 0, png}}), target, kBlue);
    // (1, 0) is new area in the fill colour, under a transparent pixel.
    EXPECT_EQ(colors(target), (std::vector<Color>{kRed, kBlue}));
}

TEST(DecodeIcoTest, FailuresAndTheirMessages)
{
    const std::vector<std::uint8_t> good = icoFile({{1, 1, 0, flatImage(1, 1, kRed)}});
    std::vector<std::uint8_t> outside = good;
    outside[18] = 0xFF;  // image offset far past the end
    std::vector<std::uint8_t> cutRows = good;
    cutRows.resize(6 + 16 + 40 + 2);
    cutRows[14] = static_cast<std::uint8_t>(40 + 2);  // size in the directory
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"cursor type", icoFile({{1, 1, 0, flatImage(1, 1, kRed)}}, 2), "Icon image is not valid"},
        {"empty directory", icoFile({}), "Icon image is not valid"},
        {"directory cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 12),
         "Icon image is not valid"},
        {"image outside the file", outside, "Icon image is not valid"},
        {"colour rows cut short", cutRows, "Icon image is not valid"},
        {"image is no bitmap", icoFile({{1, 1, 0, {1, 2, 3, 4, 5, 6}}}), "Icon image is not valid"},
        {"damaged PNG image", icoFile({{1, 1, 0, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}}}),
         nullptr},
    };
    for (const auto& c : cases) {
        Raster target(1, 1);
        target.fill(kGrey);
        try {
            DecodeIcoData(c.file, target, kWhite);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.name;
            }
        }
        EXPECT_EQ(colors(target), std::vector<Color>{kGrey}) << c.name;
    }
}

}  // namespace
}  // namespace qv::decode_test
