// The TIFF reader on files built here: the picture formats, white-is-zero
// inversion, colour maps, the RGBA reader's path and its failure, the
// compression rules, and the failures with their messages.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "load/picture_file.h"
#include "codecs/tiff_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

// The page layouts below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::decode_test {
namespace {

// Checks the TIFF decoders against little-endian files that tiffFile builds from TiffPage
// descriptions, with one directory per page and a single strip holding the page's data.
// DecodeTiffData reads bytes in memory and either returns a raster or throws an Error whose text
// names the failing step. DecodeTiff reads from a file handle into a raster it is given, and on
// failure that raster keeps its pixels. Samples of up to 8 bits are decoded directly, with
// white-is-zero inverted by the decoder, while deeper samples pass through the RGBA reader, which
// inverts by itself. PictureFile::readInto is shown leaving its target as it was on a file that
// DecodeTiff rejects.
const Color kRed = makeColor(255, 0, 0);
const Color kBlue = makeColor(0, 0, 255);

Color grey(int v)
{
    return makeColor(v, v, v);
}

// One page: a single uncompressed strip unless the data is left empty.
struct TiffPage {
    int width = 2;
    int height = 1;
    std::vector<unsigned> bits = {8};  // empty: no BitsPerSample tag
    int photometric = 1;               // -1: no tag
    // The TIFF Compression code: 1 is none, 4 Group 4 fax, 5 LZW, and 8 and 32946 deflate.
    int compression = 1;
    // PlanarConfiguration; 1 keeps each pixel's samples together.
    int planar = 1;
    std::vector<unsigned> colormap;  // red, green, blue runs of 2^bits each
    std::vector<std::uint8_t> data;
    // Lets a case point the strip anywhere, such as past the end of the file.
    std::optional<std::uint32_t> stripOffset;  // instead of where the data lands
};

// TIFF field type codes: SHORT for 16-bit values, LONG for 32-bit ones.
constexpr unsigned kShort = 3;
constexpr unsigned kLong = 4;

// One directory entry before layout: its tag, field type and values.
struct Entry {
    unsigned tag;
    unsigned type;
    std::vector<std::uint32_t> values;
};

// Little-endian TIFF with the pages' directories chained in order.
std::vector<std::uint8_t> tiffFile(const std::vector<TiffPage>& pages)
{
    // The 8-byte header: II for little-endian order, the number 42, and offset 8 for the first
    // directory, which starts right after it.
    Bytes file;
    file.text("II").u16(42).u32(8);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const TiffPage& page = pages[p];
        // A map keyed by tag writes the entries in ascending tag order, as TIFF requires of a
        // directory.
        std::map<unsigned, Entry> entries;
        auto add = [&](unsigned tag, unsigned type, std::vector<std::uint32_t> values) {
            entries[tag] = Entry{tag, type, std::move(values)};
        };
        // ImageWidth and ImageLength.
        add(256, kLong, {static_cast<std::uint32_t>(page.width)});
        add(257, kLong, {static_cast<std::uint32_t>(page.height)});
        // BitsPerSample, left out when the page's list is empty.
        if (!page.bits.empty())
            add(258, kShort, {page.bits.begin(), page.bits.end()});
        add(259, kShort, {static_cast<std::uint32_t>(page.compression)});
        if (page.photometric >= 0)
            add(262, kShort, {static_cast<std::uint32_t>(page.photometric)});
        // StripOffsets: a single LONG, so its value fits inside the entry, where the loop below
        // writes the strip's real position or the page's stripOffset.
        add(273, kLong, {0});  // patched below
        // SamplesPerPixel follows the number of bit depths but is never below 1.
        add(277, kShort, {static_cast<std::uint32_t>(std::max<std::size_t>(1, page.bits.size()))});
        // RowsPerStrip equal to the height keeps the whole picture in one strip; StripByteCounts
        // is the data's size as given, compressed or not.
        add(278, kLong, {static_cast<std::uint32_t>(page.height)});
        add(279, kLong, {static_cast<std::uint32_t>(page.data.size())});
        add(284, kShort, {static_cast<std::uint32_t>(page.planar)});
        // ColorMap, written only when the page supplies one.
        if (!page.colormap.empty())
            add(320, kShort, {page.colormap.begin(), page.colormap.end()});

        // Directory, then out-of-line values, then the strip.
        const std::size_t start = file.size();
        // The entry count, 12 bytes per entry and the next directory's offset: the default page's
        // 10 entries take 2 + 120 + 4 = 126 bytes.
        const std::size_t directoryBytes = 2 + entries.size() * 12 + 4;
        std::size_t extra = start + directoryBytes;
        std::vector<std::uint8_t> outOfLine;
        std::vector<std::size_t> valueOffsets;
        for (const auto& [tag, e] : entries) {
            // A value wider than 4 bytes, such as three SHORT bit depths (6 bytes) or a colour
            // map, cannot sit inside the entry. It goes after the directory, and the entry holds
            // its file offset. A zero in valueOffsets means inline, which cannot clash with a real
            // offset because out-of-line values always follow the header and directory.
            const std::size_t bytes = e.values.size() * (e.type == kShort ? 2 : 4);
            valueOffsets.push_back(bytes > 4 ? extra + outOfLine.size() : 0);
            if (bytes > 4) {
                Bytes v;
                for (std::uint32_t x : e.values)
                    e.type == kShort ? v.u16(x) : v.u32(x);
                outOfLine.insert(outOfLine.end(), v.data().begin(), v.data().end());
            }
        }
        // The strip follows the out-of-line values, and the next page's directory follows the
        // strip; the last page's next offset is 0, which ends the chain.
        const std::size_t dataAt = extra + outOfLine.size();
        const std::size_t next = p + 1 < pages.size() ? dataAt + page.data.size() : 0;
        file.u16(static_cast<unsigned>(entries.size()));
        std::size_t i = 0;
        for (const auto& [tag, e] : entries) {
            file.u16(tag).u16(e.type).u32(static_cast<std::uint32_t>(e.values.size()));
            // Where the strip lies, unless the case substitutes its own offset.
            const std::uint32_t stripAt = page.stripOffset.value_or(static_cast<std::uint32_t>(dataAt));
            if (valueOffsets[i] != 0) {
                file.u32(static_cast<std::uint32_t>(valueOffsets[i]));
            } else if (tag == 273) {
                file.u32(stripAt);
            } else {
                Bytes v;
                for (std::uint32_t x : e.values)
                    e.type == kShort ? v.u16(x) : v.u32(x);
                // Pads inline values to the 4-byte field: a single SHORT becomes its two bytes and
                // two zeros.
                v.fill(4 - v.size(), 0);
                file.append(v.data());
            }
            ++i;
        }
        file.u32(static_cast<std::uint32_t>(next));
        file.append(outOfLine).append(page.data);
    }
    return file.data();
}

TEST(DecodeTiffTest, FormatsAndWhiteIsZeroInversion)
{
    // In 1-bit data, 0b01000000 holds the samples 0 then 1. 4-bit samples scale by 17, so 0x2F
    // gives 2 x 17 = 34 and 15 x 17 = 255, which white-is-zero turns into 221 and 0. In the 16-bit
    // map, 65535 gives 255 and 32768 gives 127, not the 128 its high byte would give. The 16-bit
    // greys are little-endian, so bytes 0x00 0x12 make 0x1200, shown as 0x12.
    const struct {
        const char* name;
        TiffPage page;
        std::vector<Color> expected;
    } cases[] = {
        {"1 bit, white is zero", {.bits = {1}, .photometric = 0, .data = {0b01000000}}, {kWhite, kBlack}},
        {"1 bit, black is zero", {.bits = {1}, .photometric = 1, .data = {0b01000000}}, {kBlack, kWhite}},
        {"4-bit greys", {.bits = {4}, .photometric = 1, .data = {0x2F}}, {grey(34), grey(255)}},
        {"4-bit greys, white is zero", {.bits = {4}, .photometric = 0, .data = {0x2F}}, {grey(221), grey(0)}},
        {"8-bit greys", {.bits = {8}, .photometric = 1, .data = {10, 200}}, {grey(10), grey(200)}},
        {"8-bit greys, white is zero",
         {.bits = {8}, .photometric = 0, .data = {10, 200}},
         {grey(245), grey(55)}},
        {"no photometric tag counts as white is zero",
         {.bits = {8}, .photometric = -1, .data = {0, 255}},
         {kWhite, kBlack}},
        {"RGB", {.bits = {8, 8, 8}, .photometric = 2, .data = {255, 0, 0, 0, 0, 255}}, {kRed, kBlue}},
        {"16-bit colour map, scaled",
         {.bits = {8},
          .photometric = 3,
          .colormap =
              [] {
                  // Three runs of 256 SHORT values, one per channel: index 1 falls in the red run
                  // and 512 + 2 in the blue run.
                  std::vector<unsigned> m(768, 0);
                  m[1] = 65535;        // red of entry 1
                  m[512 + 2] = 32768;  // blue of entry 2
                  return m;
              }(),
          .data = {1, 2}},
         {kRed, makeColor(0, 0, 127)}},
        {"8-bit colour map values taken as they are",
         {.bits = {4},
          .photometric = 3,
          .colormap =
              [] {
                  // 4-bit samples give 16 entries a channel, 48 in all; every value fits in a byte
                  // and comes out unscaled.
                  std::vector<unsigned> m(48, 0);
                  m[1] = 200;
                  m[32 + 15] = 100;
                  return m;
              }(),
          .data = {0x1F}},
         {makeColor(200, 0, 0), makeColor(0, 0, 100)}},
        // More than 8 bits a sample goes through the RGBA reader, which
        // applies white-is-zero itself: no second inversion.
        {"16-bit greys",
         {.bits = {16}, .photometric = 1, .data = {0x00, 0x12, 0xFF, 0xFF}},
         {grey(0x12), kWhite}},
        {"16-bit greys, white is zero",
         {.bits = {16}, .photometric = 0, .data = {0x00, 0x00, 0xFF, 0xFF}},
         {kWhite, kBlack}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster picture = DecodeTiffData(tiffFile({c.page}));
        EXPECT_EQ(picture.format(), PixelFormat::Bgr24);
        EXPECT_EQ(colors(picture), c.expected);
    }
}

TEST(DecodeTiffTest, OnlyTheFirstPageIsRead)
{
    const TiffPage first{.width = 1, .bits = {8}, .data = {40}};
    const TiffPage second{.width = 3, .bits = {8}, .data = {1, 2, 3}};
    // The first directory's next offset points at the 3-pixel second page, yet the result holds
    // only the first page's single pixel.
    EXPECT_EQ(colors(DecodeTiffData(tiffFile({first, second}))), std::vector<Color>{grey(40)});
}

TEST(DecodeTiffTest, CompressionRulesAndOtherFailures)
{
    // A valid 2 x 1 page of 8-bit greys with black as zero; each case changes one thing.
    const TiffPage good{.bits = {8}, .data = {1, 2}};
    auto with = [&](auto change) {
        TiffPage p = good;
        change(p);
        return tiffFile({p});
    };
    // LZW has its own message, while other unknown codes carry their number. Other failures name
    // the step that failed: reading the strip at offset 100000, which lies outside the file, and
    // opening a header whose version is 43 rather than 42.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"LZW", with([](TiffPage& p) { p.compression = 5; }), "LZW compression not supported"},
        {"old-style JPEG", with([](TiffPage& p) { p.compression = 6; }), "Unsupported compression tag, 6"},
        {"no bits per sample", with([](TiffPage& p) { p.bits.clear(); }), "Bits per sample not specified"},
        {"strip outside the file", with([](TiffPage& p) { p.stripOffset = 100000; }), "TIFFReadEncodedStrip"},
        {"not a TIFF", {'I', 'I', 43, 0, 8, 0, 0, 0}, "TIFFClientOpen"},
        // RGB with two channels: the RGBA reader refuses it, and the decoder
        // fails rather than leave a black picture.
        {"RGBA reader fails", with([](TiffPage& p) {
             p.bits = {8, 8};
             p.photometric = 2;
             p.data = {1, 2, 3, 4};
         }),
         "TIFFReadRGBAImage"},
    };
    for (const auto& c : cases) {
        try {
            DecodeTiffData(c.file);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(DecodeTiffTest, BothDeflateCodesAreRead)
{
    // 8 is what today's writers put in a deflate file, 32946 the older code.
    const std::vector<std::uint8_t> pixels = {0, 255, 0, 0, 0, 255, 30, 30, 30, 255, 255, 255};
    // compressBound gives the largest size compress can produce; packed is then cut back to the
    // size actually written.
    uLongf packedSize = compressBound(static_cast<uLong>(pixels.size()));
    std::vector<std::uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, pixels.data(), static_cast<uLong>(pixels.size())), Z_OK);
    packed.resize(packedSize);
    // Both codes carry the same zlib stream for a 2 x 2 RGB page, and each must give the same four
    // colours.
    for (const int compression : {8, 32946}) {
        const TiffPage page{.width = 2,
                            .height = 2,
                            .bits = {8, 8, 8},
                            .photometric = 2,
                            .compression = compression,
                            .data = packed};
        EXPECT_EQ(colors(DecodeTiffData(tiffFile({page}))),
                  (std::vector<Color>{makeColor(0, 255, 0), kBlue, grey(30), kWhite}))
            << compression;
    }
}

TEST(DecodeTiffTest, CcittFilesDoNotNeedBitsPerSample)
{
    // Group 4 data of three zero bytes: whatever reading it gives, the
    // missing tag is not the failure.
    const TiffPage page{.bits = {}, .photometric = 1, .compression = 4, .data = {0, 0, 0}};
    // Success must give the page's width of 2; a throw passes so long as its message is some other
    // one.
    try {
        EXPECT_EQ(DecodeTiffData(tiffFile({page})).width(), 2);
    } catch (const Error& e) {
        EXPECT_STRNE(e.what(), "Bits per sample not specified");
    }
}

TEST(DecodeTiffTest, AMappedFileGivesThePixelsOfItsStrip)
{
    const TempDir dir;
    std::vector<std::uint8_t> rgb;
    std::vector<Color> rgbColors;
    // Three channel bytes per pixel for a 25 x 3 picture; the casts reduce i * 7 and i * 3 + 1
    // modulo 256.
    for (int i = 0; i < 25 * 3; ++i) {
        const auto r = static_cast<std::uint8_t>(i * 7);
        const auto g = static_cast<std::uint8_t>(i * 3 + 1);
        const auto b = static_cast<std::uint8_t>(255 - i);
        rgb.insert(rgb.end(), {r, g, b});
        rgbColors.push_back(makeColor(r, g, b));
    }
    const struct {
        const char* name;
        TiffPage page;
        std::vector<Color> expected;
    } cases[] = {
        // 25 pixels: more than one block of the red-blue swap, and padded rows.
        {"RGB", {.width = 25, .height = 3, .bits = {8, 8, 8}, .photometric = 2, .data = rgb}, rgbColors},
        {"8-bit greys",
         {.width = 3, .height = 2, .bits = {8}, .data = {0, 100, 200, 30, 60, 90}},
         {grey(0), grey(100), grey(200), grey(30), grey(60), grey(90)}},
    };
    for (const auto& c : cases) {
        Raster mapped;
        // DecodeTiff fills the raster it is passed, sized to the page.
        DecodeTiff(FileHandle(dir.write("page.tif", tiffFile({c.page}))), mapped);
        EXPECT_EQ(mapped.width(), c.page.width) << c.name;
        EXPECT_EQ(colors(mapped), c.expected) << c.name;
    }

    // A red 2 x 2 target shows that an empty file throws TIFFOpen and leaves all four pixels red.
    Raster target(2, 2);
    target.fill(kRed);
    try {
        DecodeTiff(FileHandle(dir.write("empty.tif", {})), target);
        ADD_FAILURE() << "an empty file was read";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "TIFFOpen");
    }
    EXPECT_EQ(colors(target), std::vector<Color>(4, kRed));
}

TEST(DecodeTiffTest, AFailedRgbaReadLeavesTheTargetAsItWas)
{
    const TempDir dir;
    // Two samples with RGB photometric are refused by the RGBA reader, as in the failure table
    // above.
    const TiffPage twoChannels{.bits = {8, 8}, .photometric = 2, .data = {1, 2, 3, 4}};
    const std::string path = dir.write("two-channels.tif", tiffFile({twoChannels}));
    Raster target(3, 3);
    target.fill(kRed);
    EXPECT_THROW(DecodeTiff(FileHandle(path), target), Error);
    // PictureFile::open succeeds on this path, and readInto returns without throwing yet leaves
    // the red target as it was.
    const auto file = PictureFile::open(path);
    ASSERT_TRUE(file);
    file->readInto(target);
    EXPECT_EQ(colors(target), std::vector<Color>(9, kRed));

    Raster fresh;
    // On a raster with no pixels, readInto leaves it empty.
    file->readInto(fresh);
    EXPECT_TRUE(fresh.empty());
    // A path with no file behind it also throws.
    EXPECT_THROW(DecodeTiff(FileHandle((dir.path() / "missing.tif").string()), target), Error);
}

}  // namespace
}  // namespace qv::decode_test
