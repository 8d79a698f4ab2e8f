// The GIF reader on files built here: the first image at its own size, the
// transparent colour, interlacing, damaged LZW data decoded as far as it
// goes, later images checked, and the failures with their messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/gif_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The image layouts below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

const Color kRed = makeColor(255, 0, 0);
const Color kGreen = makeColor(0, 255, 0);
const Color kBlue = makeColor(0, 0, 255);
const Color kGrey = makeColor(90, 90, 90);
// Index 0 red, 1 green, 2 blue, 3 white; the image layouts give indexes into this list.
const std::vector<Color> kFourColors = {kRed, kGreen, kBlue, kWhite};

// LZW codes packed low bit first.
class CodeWriter {
public:
    // The code is shifted above the bits_ already pending and whole bytes leave from the bottom;
    // put(4, 3) then put(3, 3) leaves 0x1C pending in 6 bits and emits nothing yet.
    void put(unsigned code, int width)
    {
        buffer_ |= code << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(buffer_));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    // Flushes a last partial byte with its unused high bits zero.
    std::vector<std::uint8_t> finish()
    {
        if (bits_ > 0)
            out_.push_back(static_cast<std::uint8_t>(buffer_));
        return out_;
    }

private:
    std::vector<std::uint8_t> out_;
    unsigned buffer_ = 0;
    int bits_ = 0;
};

// LZW data coding every index as a literal, with clear codes often enough that
// the code width never grows.
std::vector<std::uint8_t> literalLzw(const std::vector<std::uint8_t>& indexes, int minCodeSize,
                                     bool withEnd = true)
{
    // clear is 2^minCodeSize and End is clear + 1, so with minCodeSize 2 they are 4 and 5 and
    // codes are 3 bits wide.
    const unsigned clear = 1u << minCodeSize;
    const int width = minCodeSize + 1;
    // After a clear the first literal adds no table entry and each later one adds one from clear +
    // 2 upward, so clear - 2 literals stop the next free code at 2 * clear - 1, one short of a
    // wider code; for minCodeSize 2 that is two literals, the second adding entry 6 and leaving 7
    // free.
    const std::size_t perClear = clear - 2;
    CodeWriter w;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (i % perClear == 0)
            w.put(clear, width);
        w.put(indexes[i], width);
    }
    // withEnd false leaves out the End code, for cases about data that stops without it.
    if (withEnd)
        w.put(clear + 1, width);
    return w.finish();
}

// GIF tables store red, green, blue, three bytes per entry, the reverse of the bitmap order.
void putTable(Bytes& b, const std::vector<Color>& table)
{
    for (Color c : table)
        b.u8(static_cast<unsigned>(redOf(c)))
            .u8(static_cast<unsigned>(greenOf(c)))
            .u8(static_cast<unsigned>(blueOf(c)));
}

// The table's size field: 2^(field + 1) entries.
unsigned sizeField(std::size_t entries)
{
    unsigned field = 0;
    while ((std::size_t{2} << field) < entries)
        ++field;
    return field;
}

// Signature, screen width and height, flags with 0x80 for a global table plus its size field, then
// zero background index and aspect bytes; an empty table sets no flag and writes no table.
Bytes header(int width, int height, const std::vector<Color>& globalTable, const char* signature = "GIF89a")
{
    Bytes b;
    b.text(signature).u16(static_cast<unsigned>(width)).u16(static_cast<unsigned>(height));
    b.u8(globalTable.empty() ? 0 : 0x80 | sizeField(globalTable.size())).u8(0).u8(0);
    putTable(b, globalTable);
    return b;
}

void graphicControl(Bytes& b, int transparentIndex)
{
    // Extension 0x21 with label 0xF9 and a 4-byte block: flags 1 mark the transparent index as
    // present, the delay is zero, then the index and the block terminator.
    b.u8(0x21).u8(0xF9).u8(4).u8(1).u16(0).u8(static_cast<unsigned>(transparentIndex)).u8(0);
}

void subBlocks(Bytes& b, const std::vector<std::uint8_t>& data)
{
    // 600 bytes become blocks of 255, 255 and 90, each led by its length, then the zero-length
    // block.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        b.u8(static_cast<unsigned>(n));
        b.append(std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(i),
                                           data.begin() + static_cast<std::ptrdiff_t>(i + n)));
    }
    b.u8(0);
}

struct ImageLayout {
    int width = 0;
    int height = 0;
    // Ignored when lzw is set; reordered into pass order when interlaced.
    std::vector<std::uint8_t> indexes;  // rows top to bottom
    std::vector<Color> localTable;
    bool interlaced = false;
    int minCodeSize = 2;
    std::optional<std::vector<std::uint8_t>> lzw;  // instead of coding indexes
};

void image(Bytes& b, const ImageLayout& s)
{
    // Image separator 0x2C, left and top both 1, then the image's own width and height.
    b.u8(0x2C).u16(1).u16(1).u16(static_cast<unsigned>(s.width)).u16(static_cast<unsigned>(s.height));
    unsigned flags = s.interlaced ? 0x40 : 0;
    if (!s.localTable.empty())
        flags |= 0x80 | sizeField(s.localTable.size());
    b.u8(flags);
    putTable(b, s.localTable);
    std::vector<std::uint8_t> stored = s.indexes;
    // Stored order follows the four interlace passes: every 8th row from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1; for 11 rows that is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
    if (s.interlaced) {
        stored.clear();
        const int start[4] = {0, 4, 2, 1};
        const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < s.height; y += step[pass])
                for (int x = 0; x < s.width; ++x)
                    stored.push_back(s.indexes[static_cast<std::size_t>(y * s.width + x)]);
    }
    b.u8(static_cast<unsigned>(s.minCodeSize));
    // The size byte goes out as given, but literal coding clamps it to 2..11 so codes stay within
    // 12 bits; supplied lzw data is written untouched.
    subBlocks(b, s.lzw ? *s.lzw : literalLzw(stored, std::clamp(s.minCodeSize, 2, 11)));
}

// Decodes into an empty raster with white as the fill colour.
Raster decode(const std::vector<std::uint8_t>& file)
{
    Raster picture;
    DecodeGifData(file, picture, kWhite);
    return picture;
}

TEST(DecodeGifTest, TheFirstImageIsDrawnAtItsOwnSizeAndLaterOnesAreIgnored)
{
    Bytes b = header(4, 3, kFourColors);
    image(b, {.width = 2, .height = 2, .indexes = {0, 1, 2, 3}});
    // The first image is 2 x 2 on a 4 x 3 screen; the result has its four pixels, and the second
    // image's all-white data shows nowhere.
    image(b, {.width = 4, .height = 3, .indexes = std::vector<std::uint8_t>(12, 3)});
    b.u8(0x3B);
    const Raster picture = decode(b.data());
    EXPECT_EQ(picture.format(), PixelFormat::Bgr24);
    EXPECT_EQ(colors(picture), kFourColors);
}

TEST(DecodeGifTest, ZeroImageSizesTakeTheScreenSizeAndLocalTablesWin)
{
    Bytes b = header(3, 1, kFourColors);
    // Zero sizes mean the 3 x 1 screen; the two-entry local table replaces the global one, so
    // indexes 0, 1, 1 read grey, blue, blue.
    image(b, {.width = 0, .height = 0, .indexes = {0, 1, 1}, .localTable = {kGrey, kBlue}});
    b.u8(0x3B);
    EXPECT_EQ(colors(decode(b.data())), (std::vector<Color>{kGrey, kBlue, kBlue}));
}

TEST(DecodeGifTest, EveryPixelOfTheTransparentColorLeavesTheTarget)
{
    // Entries 0 and 2 share a colour: both are left out when 0 is transparent.
    const std::vector<Color> table = {kRed, kGreen, kRed, kBlue};
    const struct {
        const char* name;
        int transparentIndex;
        std::vector<Color> expected;
    } cases[] = {
        {"index 0", 0, {kGrey, kGreen, kGrey, kBlue}},
        {"index 3", 3, {kRed, kGreen, kRed, kGrey}},
        {"index past the table", 7, {kRed, kGreen, kRed, kBlue}},
    };
    for (const auto& c : cases) {
        Bytes b = header(2, 2, table);
        graphicControl(b, c.transparentIndex);
        image(b, {.width = 2, .height = 2, .indexes = {0, 1, 2, 3}});
        b.u8(0x3B);
        // The target starts grey, so a pixel left out shows grey and a drawn one its colour.
        Raster target(2, 2);
        target.fill(kGrey);
        DecodeGifData(b.data(), target, kBlack);
        EXPECT_EQ(colors(target), c.expected) << c.name;
    }
}

TEST(DecodeGifTest, TheTargetTakesTheImageSizeWithNewAreaInTheFillColor)
{
    Bytes b = header(2, 2, kFourColors);
    graphicControl(b, 0);
    image(b, {.width = 2, .height = 2, .indexes = {0, 1, 0, 2}});
    b.u8(0x3B);
    Raster target(2, 1);
    target.fill(kGrey);
    // The 2 x 1 grey target grows to 2 x 2 and the new row takes kBlack, the fill colour passed
    // here; index 0 is transparent.
    DecodeGifData(b.data(), target, kBlack);
    // Transparent pixels: (0, 0) keeps the old grey, (0, 1) is new area in
    // the fill colour.
    EXPECT_EQ(colors(target), (std::vector<Color>{kGrey, kGreen, kBlack, kBlue}));
}

TEST(DecodeGifTest, InterlacedRowsComeOutInOrder)
{
    // Rows carry indexes 0, 1, 2, 3 repeating, so a row put in the wrong place changes colour.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 11; ++y)
        rows.push_back(static_cast<std::uint8_t>(y % 4));
    Bytes b = header(1, 11, kFourColors);
    image(b, {.width = 1, .height = 11, .indexes = rows, .interlaced = true});
    b.u8(0x3B);
    std::vector<Color> expected;
    for (std::uint8_t i : rows)
        expected.push_back(kFourColors[i]);
    EXPECT_EQ(colors(decode(b.data())), expected);
}

TEST(DecodeGifTest, APlainTextBlockDropsTheGraphicControlBeforeIt)
{
    Bytes b = header(2, 1, kFourColors);
    graphicControl(b, 0);
    // A plain text extension, label 0x01, with one 2-byte block and its terminator; after it index
    // 0 is no longer transparent and reads red.
    b.u8(0x21).u8(0x01).u8(2).u8(0).u8(0).u8(0);
    image(b, {.width = 2, .height = 1, .indexes = {0, 1}});
    b.u8(0x3B);
    EXPECT_EQ(colors(decode(b.data())), (std::vector<Color>{kRed, kGreen}));
}

TEST(DecodeGifTest, SignaturesAreComparedWithoutRegardToCase)
{
    const struct {
        const char* signature;
        bool accepted;
    } cases[] = {{"GIF89a", true}, {"GIF87a", true}, {"gif89A", true}, {"GIF88a", false}, {"JIF89a", false}};
    for (const auto& c : cases) {
        Bytes b = header(1, 1, kFourColors, c.signature);
        image(b, {.width = 1, .height = 1, .indexes = {2}});
        b.u8(0x3B);
        if (c.accepted) {
            EXPECT_EQ(colors(decode(b.data())), std::vector<Color>{kBlue}) << c.signature;
            continue;
        }
        try {
            decode(b.data());
            ADD_FAILURE() << c.signature;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Unknown GIF version");
        }
    }
}

TEST(DecodeGifTest, DamagedDataDecodesAsFarAsItGoes)
{
    // A 2 x 2 image of index 3 whose data goes wrong after the first pixel;
    // the pixels not reached keep index 0 (red).
    CodeWriter unresolvable;
    unresolvable.put(4, 3);
    unresolvable.put(3, 3);
    unresolvable.put(7, 3);  // the next free code is 6: 7 names no string
    const struct {
        const char* name;
        std::vector<std::uint8_t> lzw;
        int minCodeSize;
        std::vector<Color> expected;
    } cases[] = {
        {"unresolvable code", unresolvable.finish(), 2, {kWhite, kRed, kRed, kRed}},
        // Code sizes outside 2..9 are clamped: data coded at the clamped
        // size decodes whole, and such an image needs no End code.
        {"code size 12, read as 9", literalLzw({3, 1, 2, 0}, 9), 12, {kWhite, kGreen, kBlue, kRed}},
        {"code size 1, read as 2", literalLzw({3, 1, 2, 0}, 2), 1, {kWhite, kGreen, kBlue, kRed}},
        {"code size 12 without an End code",
         literalLzw({3, 1, 2, 0}, 9, false),
         12,
         {kWhite, kGreen, kBlue, kRed}},
    };
    for (const auto& c : cases) {
        Bytes b = header(2, 2, kFourColors);
        // indexes is empty because every case supplies its own LZW data.
        image(b, {.width = 2, .height = 2, .indexes = {}, .minCodeSize = c.minCodeSize, .lzw = c.lzw});
        b.u8(0x3B);
        EXPECT_EQ(colors(decode(b.data())), c.expected) << c.name;
    }
}

TEST(DecodeGifTest, CodesPastTheLastPixelAreDropped)
{
    Bytes b = header(2, 1, kFourColors);
    // Five literals for a two-pixel image: 1 and 2 fill it, and the trailing 3s are expected to
    // leave no trace.
    image(b, {.width = 2, .height = 1, .indexes = {}, .lzw = literalLzw({1, 2, 3, 3, 3}, 2)});
    b.u8(0x3B);
    EXPECT_EQ(colors(decode(b.data())), (std::vector<Color>{kGreen, kBlue}));
}

TEST(DecodeGifTest, LaterImagesAreDecodedWithoutBeingKept)
{
    // A later image is checked, not stored: a damaged one does not fail, and
    // one as large as GIF allows costs no memory.
    CodeWriter unresolvable;
    unresolvable.put(4, 3);
    unresolvable.put(3, 3);
    unresolvable.put(7, 3);
    const struct {
        const char* name;
        ImageLayout later;
    } cases[] = {
        {"unresolvable code", {.width = 2, .height = 2, .indexes = {}, .lzw = unresolvable.finish()}},
        {"code size 12 without an End code",
         {.width = 2,
          .height = 2,
          .indexes = {},
          .minCodeSize = 12,
          .lzw = literalLzw({3, 1, 2, 0}, 9, false)}},
        {"65535 x 65535, three pixels and the End code",
         {.width = 65535, .height = 65535, .indexes = {}, .lzw = literalLzw({1, 2, 3}, 2)}},
    };
    // The first image is the same 2 x 1 blue, green in each case, and only it may appear in the
    // result.
    for (const auto& c : cases) {
        Bytes b = header(2, 1, kFourColors);
        image(b, {.width = 2, .height = 1, .indexes = {2, 1}});
        image(b, c.later);
        b.u8(0x3B);
        EXPECT_EQ(colors(decode(b.data())), (std::vector<Color>{kBlue, kGreen})) << c.name;
    }
}

TEST(DecodeGifTest, FailuresLeaveTheTargetAsItWas)
{
    // Takes b by copy, appends a 2 x 1 image of indexes 1, 2, coded from those unless lzw is
    // given, and returns the copy.
    auto withImage = [](Bytes b, std::optional<std::vector<std::uint8_t>> lzw = std::nullopt) {
        image(b, {.width = 2, .height = 1, .indexes = {1, 2}, .lzw = lzw});
        return b;
    };
    Bytes unknownExtension = header(1, 1, kFourColors);
    // Extension label 0x3A followed at once by a block terminator.
    unknownExtension.u8(0x21).u8(0x3A).u8(0);
    // No global table, and the image gives no local one.
    Bytes noTable = withImage(header(1, 1, {}));
    Bytes cut = withImage(header(1, 1, kFourColors));
    std::vector<std::uint8_t> cutData = cut.data();
    // Drops the final sub-block terminator and the last data byte.
    cutData.resize(cutData.size() - 2);
    Bytes noImage = header(1, 1, kFourColors);
    // Trailer right after the header, with no image.
    noImage.u8(0x3B);
    Bytes noEnd = withImage(header(2, 1, kFourColors), literalLzw({1, 2}, 2, false));
    noEnd.u8(0x3B);
    // One literal for a two-pixel image, and no End.
    Bytes shortData = withImage(header(2, 1, kFourColors), literalLzw({1}, 2, false));
    shortData.u8(0x3B);
    // An empty code list writes just the zero-length terminator block.
    Bytes noData = withImage(header(2, 1, kFourColors), std::vector<std::uint8_t>{});
    noData.u8(0x3B);
    // A good first image, then a second whose data lacks its End code.
    Bytes laterNoEnd = withImage(withImage(header(2, 1, kFourColors)), literalLzw({3, 3}, 2, false));
    laterNoEnd.u8(0x3B);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"unknown extension label", unknownExtension.data(), "Unrecognized extension block: 3a"},
        {"no colour table", noTable.data(), "Wrong number of colors; must be a power of 2"},
        {"file ends inside the image", cutData, "Stream read error"},
        {"no image", noImage.data(), "Stream read error"},
        {"shorter than a signature", {'G', 'I', 'F'}, "Stream read error"},
        {"every pixel but no End code", noEnd.data(), "Stream read error"},
        {"data ends before the last pixel", shortData.data(), "Stream read error"},
        {"no LZW data at all", noData.data(), "Stream read error"},
        {"a later image without its End code", laterNoEnd.data(), "Stream read error"},
    };
    // Each case starts from a grey 3 x 2 target and must both throw the listed message and leave
    // all six pixels grey.
    for (const auto& c : cases) {
        Raster target(3, 2);
        target.fill(kGrey);
        try {
            DecodeGifData(c.file, target, kWhite);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(colors(target), std::vector<Color>(6, kGrey)) << c.name;
    }
}

TEST(DecodeGifTest, AFailureLeavesTheTargetAsItWas)
{
    Raster target(3, 2);
    target.fill(kGrey);
    const TempDir dir;
    // The file holds a signature and one byte of width, so it ends inside the screen header.
    EXPECT_THROW(
        DecodeGif(FileHandle(dir.write("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0})), target, kWhite),
        Error);
    EXPECT_EQ(colors(target), std::vector<Color>(6, kGrey));
}

}  // namespace
}  // namespace qv::decode_test
