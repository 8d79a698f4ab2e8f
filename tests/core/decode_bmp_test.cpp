// The bitmap reader on files built here: depths and the raster formats they
// land in, the pixel data offset, run-length data that overruns or skips,
// short data, and the headers it refuses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codecs/bmp_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The tables below name only the fields a case sets; the rest keep their
// defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

// A bitmap file; the colours-used field counts the table given unless set.
struct BmpLayout {
    // 12 selects the short core header, whose size fields are 16 bits and whose table entries take
    // three bytes; any other value writes the 40-byte layout and pads it with zeros up to this
    // size.
    std::uint32_t headerSize = 40;
    int width = 2;
    int height = 2;
    int planes = 1;
    int bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    // Zero writes the table's own entry count instead, so a case sets this only to claim a count
    // different from the entries it gives.
    std::uint32_t colorsUsed = 0;
    std::vector<Color> table;
    // Written straight after the information header and before the colour table, where the
    // bit-field cases need them.
    std::vector<std::uint32_t> masks;  // after a 40-byte header
    std::vector<std::uint8_t> gap;     // between table and pixels
    std::vector<std::uint8_t> pixels;
    // Left empty, bmpFile writes the true start of the pixels; a case sets it to make the file
    // header point somewhere else.
    std::optional<std::uint32_t> dataOffset;  // default: where the pixels start
};

// The information header, masks, table and gap are gathered first so their total size is known
// when the 14-byte file header is written ahead of them; with the defaults (40-byte header, no
// table) the pixels start at byte 54.
std::vector<std::uint8_t> bmpFile(const BmpLayout& s)
{
    Bytes info;
    info.u32(s.headerSize);
    // The core header keeps width, height, planes and bits as 16-bit values and has no
    // compression, size or colour-count fields.
    if (s.headerSize == 12) {
        info.u16(static_cast<unsigned>(s.width)).u16(static_cast<unsigned>(s.height));
        info.u16(static_cast<unsigned>(s.planes)).u16(static_cast<unsigned>(s.bits));
    } else {
        info.u32(static_cast<std::uint32_t>(s.width)).u32(static_cast<std::uint32_t>(s.height));
        info.u16(static_cast<unsigned>(s.planes)).u16(static_cast<unsigned>(s.bits));
        const auto used = s.colorsUsed ? s.colorsUsed : static_cast<std::uint32_t>(s.table.size());
        // Field order after planes and bits: compression, image size, the two resolution fields,
        // colours used, and a zero important-colour count.
        info.u32(s.compression).u32(s.imageSize).u32(2835).u32(2835).u32(used).u32(0);
        // Pads headers longer than 40 bytes with zeros; at 40 nothing is added.
        info.fill(s.headerSize - 40, 0);
    }
    for (std::uint32_t m : s.masks)
        info.u32(m);
    // Entries are stored blue, green, red, with a fourth zero byte except in the core header, so a
    // 3-entry table takes 12 bytes after a 40-byte header and 9 after a core one.
    for (Color c : s.table) {
        info.u8(static_cast<unsigned>(blueOf(c)))
            .u8(static_cast<unsigned>(greenOf(c)))
            .u8(static_cast<unsigned>(redOf(c)));
        if (s.headerSize != 12)
            info.u8(0);
    }
    info.append(s.gap);
    // Offset of the first pixel byte: 14 for the file header plus everything gathered in info; a
    // 40-byte header, a 3-entry table and a 4-byte gap give 14 + 40 + 12 + 4 = 70.
    const std::uint32_t pixelsAt = 14 + static_cast<std::uint32_t>(info.size());
    Bytes file;
    // The file-size field counts the pixels too; the next four bytes are the reserved zero fields.
    file.text("BM").u32(pixelsAt + static_cast<std::uint32_t>(s.pixels.size())).u32(0);
    // dataOffset changes only this field; the pixel bytes still follow at pixelsAt, so a wrong
    // offset tests how the reader treats it.
    file.u32(s.dataOffset.value_or(pixelsAt));
    file.append(info.data()).append(s.pixels);
    return file.data();
}

const Color kRed = makeColor(255, 0, 0);
const Color kGreen = makeColor(0, 255, 0);
const Color kBlue = makeColor(0, 0, 255);

TEST(DecodeBmpTest, PixelsKeepTheFileDepthWhereARasterFormatHoldsIt)
{
    // Each case: a 2 x 2 picture, rows stored bottom-up; the top row is red,
    // blue, the bottom row green, white.
    const std::vector<Color> redBlueGreenWhite = {kRed, kBlue, kGreen, kWhite};
    // expected lists colours top row first, so the row stored last in pixels comes first in it;
    // every row is padded to a multiple of four bytes, hence the zeros after each. In the 1-bit
    // case 0x40 is bits 0 then 1, green then white on the bottom row. The formats show 5-6-5 and
    // 32-bit bit-field data converted to Bgr24 while plain 16- and 32-bit data keep Rgb555 and
    // Bgrx32.
    const struct {
        const char* name;
        BmpLayout layout;
        PixelFormat format;
        std::vector<Color> expected;
    } cases[] = {
        {"1 bit",
         {.bits = 1, .table = {kGreen, kWhite}, .pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
         PixelFormat::Indexed1,
         {kWhite, kGreen, kGreen, kWhite}},
        {"4 bits",
         {.bits = 4, .table = redBlueGreenWhite, .pixels = {0x23, 0, 0, 0, 0x01, 0, 0, 0}},
         PixelFormat::Indexed4,
         redBlueGreenWhite},
        {"8 bits",
         {.bits = 8, .table = redBlueGreenWhite, .pixels = {2, 3, 0, 0, 0, 1, 0, 0}},
         PixelFormat::Indexed8,
         redBlueGreenWhite},
        {"16 bits 5-5-5",
         {.bits = 16, .pixels = {0xE0, 0x03, 0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00}},
         PixelFormat::Rgb555,
         redBlueGreenWhite},
        {"16 bits 5-6-5",
         {.bits = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixels = {0xE0, 0x07, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00}},
         PixelFormat::Bgr24,
         redBlueGreenWhite},
        {"24 bits",
         {.bits = 24, .pixels = {0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}},
         PixelFormat::Bgr24,
         redBlueGreenWhite},
        {"32 bits",
         {.bits = 32, .pixels = {0, 255, 0, 9, 255, 255, 255, 9, 0, 0, 255, 9, 255, 0, 0, 9}},
         PixelFormat::Bgrx32,
         redBlueGreenWhite},
        {"32-bit fields",
         {.bits = 32,
          .compression = 3,
          .masks = {0xFF000000, 0x00FF0000, 0x0000FF00},
          .pixels = {0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 0}},
         PixelFormat::Bgr24,
         redBlueGreenWhite},
        {"core header",
         {.headerSize = 12,
          .bits = 8,
          .table = std::vector<Color>(256, kGreen),
          .pixels = {0, 0, 0, 0, 0, 0, 0, 0}},
         PixelFormat::Indexed8,
         std::vector<Color>(4, kGreen)},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case name on any failure inside this iteration.
        SCOPED_TRACE(c.name);
        const Raster picture = DecodeBmpData(bmpFile(c.layout));
        EXPECT_EQ(picture.format(), c.format);
        EXPECT_EQ(colors(picture), c.expected);
    }
}

TEST(DecodeBmpTest, PixelDataStartsAtTheDataOffsetWhenItLiesPastTheColorTable)
{
    // Two red/blue indexes, preceded by a gap of four bytes that read as
    // green if the data offset were ignored.
    BmpLayout s{.width = 2, .height = 1, .bits = 8, .table = {kRed, kBlue, kGreen}};
    // The gap holds index 2, green, so any green in the result means the reader started at the
    // table's end instead of at the offset 70 the file header gives.
    s.gap = {2, 2, 2, 2};
    s.pixels = {0, 1, 0, 0};
    const std::vector<std::uint8_t> withGap = bmpFile(s);
    EXPECT_EQ(colors(DecodeBmpData(withGap)), (std::vector<Color>{kRed, kBlue}));

    // An offset pointing into the colour table or past the end of the file is
    // not believed: the pixels follow the table.
    BmpLayout plain{
        .width = 2, .height = 1, .bits = 8, .table = {kRed, kBlue, kGreen}, .pixels = {0, 1, 0, 0}};
    // 20 falls inside the information header, 54 is where the colour table starts, and 100000 lies
    // past the end of this 70-byte file; each is expected to give way to the position right after
    // the table.
    for (std::uint32_t offset : {20u, 54u, 100000u}) {
        plain.dataOffset = offset;
        EXPECT_EQ(colors(DecodeBmpData(bmpFile(plain))), (std::vector<Color>{kRed, kBlue})) << offset;
    }
}

TEST(DecodeBmpTest, RunLengthDataBecomes24BitsAndUnreachedPixelsStayBlack)
{
    // Index 0 is red, 1 blue, 2 green; run-length data paints from the bottom row up.
    const std::vector<Color> table = {kRed, kBlue, kGreen};
    // Trace of the first case: 3,1 paints three blues on the bottom row, 0,0 ends the line, 2,2
    // paints two greens at the start of the top row and 0,1 ends the bitmap, leaving the top-right
    // pixel black. In the delta case 0,2,1,1 moves one right and one up before 1,2 paints a single
    // green. In RLE4, 3,0x12 alternates the nibbles as blue, green, blue, and the absolute run 0,3
    // takes nibbles 2, 1, 0 from two bytes.
    const struct {
        const char* name;
        std::uint32_t compression;
        int bits;
        std::vector<std::uint8_t> data;
        std::vector<Color> expected;  // 3 x 2, top row first
    } cases[] = {
        {"RLE8 runs and end of line",
         1,
         8,
         {3, 1, 0, 0, 2, 2, 0, 1},
         {kGreen, kGreen, kBlack, kBlue, kBlue, kBlue}},
        {"RLE8 absolute run, padded",
         1,
         8,
         {0, 3, 0, 1, 2, 0, 0, 0, 1, 2, 0, 1},
         {kGreen, kBlack, kBlack, kRed, kBlue, kGreen}},
        {"RLE8 run past the row end is clipped",
         1,
         8,
         {200, 1, 0, 0, 1, 2, 0, 1},
         {kGreen, kBlack, kBlack, kBlue, kBlue, kBlue}},
        {"RLE8 delta skips pixels",
         1,
         8,
         {0, 2, 1, 1, 1, 2, 0, 1},
         {kBlack, kGreen, kBlack, kBlack, kBlack, kBlack}},
        {"RLE8 data ends early", 1, 8, {1, 1}, {kBlack, kBlack, kBlack, kBlue, kBlack, kBlack}},
        {"RLE8 moves below the picture", 1, 8, {0, 2, 0, 9, 3, 1}, std::vector<Color>(6, kBlack)},
        {"RLE4 alternating run",
         2,
         4,
         {3, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1},
         {kGreen, kBlue, kRed, kBlue, kGreen, kBlue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout s{.width = 3,
                    .height = 2,
                    .bits = c.bits,
                    .compression = c.compression,
                    .table = table,
                    .pixels = c.data};
        const Raster picture = DecodeBmpData(bmpFile(s));
        // Every run-length case comes out as Bgr24, while the uncompressed 8-bit picture stays
        // indexed.
        EXPECT_EQ(picture.format(), PixelFormat::Bgr24);
        EXPECT_EQ(colors(picture), c.expected);
    }
}

TEST(DecodeBmpTest, ShortPixelDataLeavesTheMissingRowsZero)
{
    // Bottom row present, top row missing: index 0 (red) there.
    BmpLayout s{.width = 2, .height = 2, .bits = 8, .table = {kRed, kBlue}, .pixels = {1, 1, 0, 0}};
    // Rows are 4 bytes here, so {1,1,0,0} is exactly the bottom row; the zeroed top row reads as
    // index 0, red.
    EXPECT_EQ(colors(DecodeBmpData(bmpFile(s))), (std::vector<Color>{kRed, kRed, kBlue, kBlue}));

    // 24 bits: the missing half of the top row is black.
    BmpLayout wide{
        .width = 2, .height = 2, .bits = 24, .pixels = {255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255}};
    // 24-bit rows of 2 pixels take 8 bytes, so 11 bytes hold the bottom row and only the first
    // pixel of the top one.
    EXPECT_EQ(colors(DecodeBmpData(bmpFile(wide))), (std::vector<Color>{kWhite, kBlack, kWhite, kWhite}));

    // Less than half of the pixel data: refused before the picture is made.
    wide.pixels.resize(7);
    // Seven of the 16 bytes the picture needs is under half, and decoding is expected to throw.
    EXPECT_THROW(DecodeBmpData(bmpFile(wide)), Error);
}

TEST(DecodeBmpTest, TopDownRowsAndIndexesPastTheTable)
{
    // A negative height stores rows top-down, so the first row in the data is the top one; index 7
    // lies past the two-entry table and reads as black.
    BmpLayout s{
        .width = 2, .height = -2, .bits = 8, .table = {kRed, kBlue}, .pixels = {0, 1, 0, 0, 1, 7, 0, 0}};
    EXPECT_EQ(colors(DecodeBmpData(bmpFile(s))), (std::vector<Color>{kRed, kBlue, kBlue, kBlack}));
}

TEST(DecodeBmpTest, RefusedFilesFailWithOneMessage)
{
    // Every case below starts from this 1 x 1 24-bit file, one 4-byte padded row.
    const BmpLayout good{.width = 1, .height = 1, .bits = 24, .pixels = {1, 2, 3, 0}};
    auto with = [&](auto change) {
        BmpLayout s = good;
        change(s);
        return bmpFile(s);
    };
    // The good file with one 32-bit field of the headers replaced.
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        // Writes value little-endian over the four bytes at offset; offset 14 is the first field
        // after the 14-byte file header, the information header's size.
        std::vector<std::uint8_t> file = bmpFile(good);
        for (int i = 0; i < 4; ++i)
            file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return file;
    };
    std::vector<std::uint8_t> wrongSignature = bmpFile(good);
    // Breaks the second signature byte.
    wrongSignature[1] = 'A';
    std::vector<std::uint8_t> cutHeader = bmpFile(good);
    // 30 bytes end inside the information header.
    cutHeader.resize(30);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"signature", wrongSignature},
        {"header cut short", cutHeader},
        {"empty file", {}},
        {"16-byte header", patched(14, 16)},
        {"header longer than the file", patched(14, 4000)},
        {"two planes", with([](BmpLayout& s) { s.planes = 2; })},
        {"2 bits", with([](BmpLayout& s) { s.bits = 2; })},
        {"zero width", with([](BmpLayout& s) { s.width = 0; })},
        {"negative width", with([](BmpLayout& s) { s.width = -1; })},
        {"zero height", with([](BmpLayout& s) { s.height = 0; })},
        {"JPEG compression", with([](BmpLayout& s) { s.compression = 4; })},
        {"RLE8 at 24 bits", with([](BmpLayout& s) { s.compression = 1; })},
        {"top-down RLE8", with([](BmpLayout& s) {
             s.bits = 8;
             s.height = -1;
             s.compression = 1;
             s.table = {kRed};
         })},
        {"colour table past the end", with([](BmpLayout& s) {
             s.bits = 8;
             s.colorsUsed = 305402420;
         })},
    };
    for (const auto& c : cases) {
        try {
            DecodeBmpData(c.file);
            // Reached only when a case decodes instead of throwing.
            ADD_FAILURE() << c.name << " decoded";
        } catch (const Error& e) {
            // Every refusal shares this one message, whatever the cause.
            EXPECT_STREQ(e.what(), "Bitmap image is not valid") << c.name;
        }
    }
}

TEST(DecodeBmpTest, PicturesPastThePixelCeilingFailBeforeAllocating)
{
    ::setenv("QV_MAX_PIXELS", "100", 1);
    // With the ceiling at 100, 11 x 10 = 110 pixels is refused and 10 x 10 = 100 passes, so the
    // limit itself is allowed; rows of 33 bytes pad to 36 and 30 to 32, hence 360 and 320 bytes.
    const BmpLayout big{.width = 11, .height = 10, .bits = 24, .pixels = std::vector<std::uint8_t>(360)};
    const BmpLayout fits{.width = 10, .height = 10, .bits = 24, .pixels = std::vector<std::uint8_t>(320)};
    EXPECT_THROW(DecodeBmpData(bmpFile(big)), Error);
    EXPECT_NO_THROW(DecodeBmpData(bmpFile(fits)));
    ::unsetenv("QV_MAX_PIXELS");
}

TEST(DecodeBmpTest, FileReaderReplacesTheTargetOnlyOnSuccess)
{
    const TempDir dir;
    const BmpLayout s{.width = 3, .height = 1, .bits = 8, .table = {kBlue}, .pixels = {0, 0, 0, 0}};
    Raster target(5, 5);
    // The 5 x 5 target is replaced by the decoded 3 x 1 picture, format included.
    DecodeBmp(FileHandle(dir.write("a.bmp", bmpFile(s))), target);
    EXPECT_EQ(target.width(), 3);
    EXPECT_EQ(target.format(), PixelFormat::Indexed8);

    // A file holding only the signature fails, and the target keeps the width 3 from the previous
    // decode.
    EXPECT_THROW(DecodeBmp(FileHandle(dir.write("b.bmp", {'B', 'M'})), target), Error);
    EXPECT_EQ(target.width(), 3);
    // A path naming no file also throws Error.
    EXPECT_THROW(DecodeBmp(FileHandle((dir.path() / "missing.bmp").string()), target), Error);
}

// Files larger than the reader's first read, whose rows it reads from the
// file straight into the picture: the same picture as from the bytes in memory.
TEST(DecodeBmpTest, LargeFilesFromDiskGiveThePictureOfTheSameBytesInMemory)
{
    // A linear congruential sequence from a fixed seed, so every run builds the same bytes; each
    // byte is the top byte of the state.
    auto noise = [](std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        std::uint32_t seed = 7;
        for (auto& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(seed >> 24);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        BmpLayout layout;
    };
    // Sizes are rows times padded stride: 200 x 3 = 600, 301 padded to 304, 100 x 4 = 400. The
    // row-ending case holds 100 full 900-byte rows plus 250 bytes of the 101st of 150. The
    // image-size case claims 120 rows and 7 bytes while all 150 are present. In the last case
    // colorsUsed claims 20000 entries; two are real and the gap's 19998 four-byte zeros fill out
    // the rest, so the table spans 80000 bytes.
    const std::vector<Case> cases = {
        {"24 bits bottom-up", {.width = 200, .height = 150, .pixels = noise(600 * 150)}},
        {"24 bits top-down", {.width = 200, .height = -150, .pixels = noise(600 * 150)}},
        {"8 bits, padded rows",
         {.width = 301,
          .height = 250,
          .bits = 8,
          .table = {kRed, kGreen, kBlue},
          .pixels = noise(304 * 250)}},
        {"32 bits", {.width = 100, .height = 200, .bits = 32, .pixels = noise(400 * 200)}},
        {"data ending inside a row", {.width = 300, .height = 150, .pixels = noise(900 * 100 + 250)}},
        {"image size shorter than the data",
         {.width = 200, .height = -150, .imageSize = 600 * 120 + 7, .pixels = noise(600 * 150)}},
        {"data offset past a gap",
         {.width = 200, .height = 150, .gap = std::vector<std::uint8_t>(100, 9), .pixels = noise(600 * 150)}},
        {"colour table past the first read",
         {.width = 300,
          .height = 300,
          .bits = 8,
          .colorsUsed = 20000,
          .table = {kRed, kBlue},
          .gap = std::vector<std::uint8_t>(19998 * 4, 0),
          .pixels = noise(300 * 300)}},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = bmpFile(c.layout);
        // Each file must exceed 64 KiB for the case to reach the large-file path.
        ASSERT_GT(bytes.size(), 64u * 1024) << c.name;
        // The in-memory decode of the same bytes is the reference.
        const Raster expected = DecodeBmpData(bytes);
        Raster read;
        DecodeBmp(FileHandle(dir.write("large.bmp", bytes)), read);
        ASSERT_EQ(read.width(), expected.width()) << c.name;
        ASSERT_EQ(read.height(), expected.height()) << c.name;
        ASSERT_EQ(read.format(), expected.format()) << c.name;
        EXPECT_EQ(read.palette(), expected.palette()) << c.name;
        // Compares the whole pixel buffer, padding included: stride times height bytes.
        const std::size_t size = expected.stride() * static_cast<std::size_t>(expected.height());
        EXPECT_EQ(std::vector<std::uint8_t>(read.data(), read.data() + size),
                  std::vector<std::uint8_t>(expected.data(), expected.data() + size))
            << c.name;
    }
}

}  // namespace
}  // namespace qv::decode_test
