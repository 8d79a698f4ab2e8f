// Bitmap output: header fields, row layout and padding, colour tables of
// indexed pictures.
#include <gtest/gtest.h>

#include <string>

#include "codecs/bmp_write.h"
#include "encode_support.h"

namespace qv::test {
namespace {

// Assembles a 32-bit value from the four bytes starting at `at`, least significant byte first, as
// BMP stores its header fields.
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b.at(at) | (std::uint32_t{b.at(at + 1)} << 8) | (std::uint32_t{b.at(at + 2)} << 16) |
           (std::uint32_t{b.at(at + 3)} << 24);
}

// Same as le32 for a two-byte field: the byte at `at` is the low half.
unsigned le16(const Bytes& b, std::size_t at)
{
    return b.at(at) | (unsigned{b.at(at + 1)} << 8);
}

// Members are listed in the order headerOf fills them, which is not their order in the file;
// headerOf pairs each with its file offset.
struct Header {
    std::uint32_t fileSize, dataOffset, infoSize, imageSize, coloursUsed, importantColours;
    std::int32_t width, height;
    unsigned planes, bitsPerPixel;
    std::uint32_t compression, xResolution, yResolution;
};

// Checks the "BM" signature and that the reserved field at bytes 6 to 9 is zero, then reads the
// 14-byte file header and 40-byte info header at fixed offsets. Width and height are read as
// signed because BMP lets the height be negative for top-down rows; the tests expect positive
// heights, meaning bottom-up rows.
Header headerOf(const Bytes& file)
{
    EXPECT_EQ(file.at(0), 'B');
    EXPECT_EQ(file.at(1), 'M');
    EXPECT_EQ(le32(file, 6), 0u) << "reserved";
    // The initialiser follows member order: file size at 2, data offset 10, info size 14, image
    // size 34, colours used 46, important colours 50, width 18, height 22, planes 26, depth 28,
    // compression 30, resolutions 38 and 42.
    return {le32(file, 2),
            le32(file, 10),
            le32(file, 14),
            le32(file, 34),
            le32(file, 46),
            le32(file, 50),
            static_cast<std::int32_t>(le32(file, 18)),
            static_cast<std::int32_t>(le32(file, 22)),
            le16(file, 26),
            le16(file, 28),
            le32(file, 30),
            le32(file, 38),
            le32(file, 42)};
}

TEST(EncodeBmp, TwentyFourBitRowsBottomUpWithZeroPadding)
{
    struct Case {
        PictureSize size;
        std::uint32_t stride;
    };
    // Each stride is 3 bytes per pixel rounded up to a multiple of 4. Width 7 gives 21 rounded to
    // 24, width 11 gives 33 to 36, and width 301 gives 903 to 904.
    const Case cases[] = {{{1, 1}, 4},  {{1, 7}, 4},    {{7, 1}, 24},
                          {{4, 3}, 12}, {{11, 13}, 36}, {{301, 301}, 904}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        Raster picture = drawnPicture(c.size.width, c.size.height, 12);
        // Garbage in the stored padding must not reach the file.
        for (int y = 0; y < picture.height(); ++y)
            for (std::size_t i = 3 * static_cast<std::size_t>(picture.width()); i < picture.stride(); ++i)
                picture.row(y)[i] = 0xA5;
        const Bytes file = encodedBmp(picture);
        // A 24-bit file has no colour table, so the pixels start right after the 54 header bytes
        // and fill stride times height bytes.
        const std::uint32_t imageSize = c.stride * static_cast<std::uint32_t>(c.size.height);
        ASSERT_EQ(file.size(), 54u + imageSize);
        const Header h = headerOf(file);
        EXPECT_EQ(h.fileSize, 54u + imageSize);
        EXPECT_EQ(h.dataOffset, 54u);
        EXPECT_EQ(h.infoSize, 40u);
        EXPECT_EQ(h.width, c.size.width);
        EXPECT_EQ(h.height, c.size.height);
        EXPECT_EQ(h.planes, 1u);
        EXPECT_EQ(h.bitsPerPixel, 24u);
        EXPECT_EQ(h.compression, 0u);
        EXPECT_EQ(h.imageSize, imageSize);
        EXPECT_EQ(h.xResolution, 0u);
        EXPECT_EQ(h.yResolution, 0u);
        EXPECT_EQ(h.coloursUsed, 0u);
        EXPECT_EQ(h.importantColours, 0u);
        int differences = 0;
        for (int y = 0; y < c.size.height; ++y) {
            // Rows are stored bottom-up: picture row y sits at file row height-1-y. With height 3,
            // row 0 starts at 54 + 2 * stride.
            const std::size_t row = 54 + static_cast<std::size_t>(c.size.height - 1 - y) * c.stride;
            for (int x = 0; x < c.size.width; ++x) {
                const std::uint8_t* p = &file[row + 3 * x];
                // Each pixel is stored as blue, green, red, so the bytes are reversed before
                // comparing with the picture's colour.
                differences += makeColor(p[2], p[1], p[0]) != picture.pixel(x, y);
            }
            // Bytes between 3 * width and the stride must be zero, even though the picture's own
            // padding was filled with 0xA5 above.
            for (std::size_t i = 3 * static_cast<std::size_t>(c.size.width); i < c.stride; ++i)
                differences += file[row + i] != 0;
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST(EncodeBmp, IndexedPicturesKeepTheirDepthAndColourTable)
{
    struct Case {
        const char* name;
        PixelFormat format;
        unsigned indexCount;
        std::size_t paletteSize;
        // Colour-table entries written can exceed the palette size: in the last case the indexes
        // reach 255, so all 256 entries are expected, those past the palette black (see the check
        // below).
        std::size_t entries;  // written
    };
    const Case cases[] = {
        {"1-bit", PixelFormat::Indexed1, 2, 2, 2},
        {"4-bit", PixelFormat::Indexed4, 16, 16, 16},
        {"4-bit, 3 colours", PixelFormat::Indexed4, 3, 3, 3},
        {"8-bit", PixelFormat::Indexed8, 256, 256, 256},
        {"8-bit, 20 colours", PixelFormat::Indexed8, 20, 20, 20},
        {"8-bit, indexes past the table", PixelFormat::Indexed8, 256, 20, 256},
    };
    for (const Case& c : cases) {
        for (const PictureSize size : kAwkwardSizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const Raster picture = randomIndexed(size.width, size.height, c.format, c.indexCount,
                                                 c.paletteSize, 3);
            const Bytes file = encodedBmp(picture);
            const int bits = picture.bitsPerPixel();
            // Bits per row are rounded up to whole 32-bit words. A 4-bit row 11 pixels wide is 44
            // bits, which becomes 2 words or 8 bytes; a 1-bit row of 301 pixels becomes 10 words
            // or 40 bytes.
            const std::uint32_t stride = (static_cast<std::uint32_t>(size.width) * bits + 31) / 32 * 4;
            // Each table entry takes 4 bytes (blue, green, red, zero), so the pixels start 4 *
            // entries bytes after the 54-byte header.
            const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(c.entries);
            ASSERT_EQ(file.size(), offset + stride * size.height);
            const Header h = headerOf(file);
            EXPECT_EQ(h.fileSize, file.size());
            EXPECT_EQ(h.dataOffset, offset);
            EXPECT_EQ(h.bitsPerPixel, static_cast<unsigned>(bits));
            EXPECT_EQ(h.coloursUsed, c.entries);
            EXPECT_EQ(h.imageSize, stride * size.height);
            for (std::size_t i = 0; i < c.entries; ++i) {
                // Entries past the end of the palette must come out black.
                const Color expected = i < picture.palette().size() ? picture.palette()[i] : kBlack;
                const std::uint8_t* e = &file[54 + 4 * i];
                EXPECT_EQ(makeColor(e[2], e[1], e[0]), expected) << "entry " << i;
                EXPECT_EQ(e[3], 0) << "entry " << i;
            }
            // Indexes equal, bits past the last pixel and padding zero.
            int differences = 0;
            for (int y = 0; y < size.height; ++y) {
                // As in the 24-bit case, picture row y is file row height-1-y.
                const std::uint8_t* row =
                    &file[offset + static_cast<std::size_t>(size.height - 1 - y) * stride];
                for (int x = 0; x < size.width; ++x) {
                    const int bit = x * bits;
                    // Pixels are packed most significant bits first. A 4-bit pixel at x=1 starts
                    // at bit 4 and is shifted by 8-4-4=0, giving the low nibble; a 1-bit pixel at
                    // x=3 is shifted by 4.
                    differences += ((row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1)) !=
                                   indexAt(picture, x, y);
                }
                // Every bit from the end of the last pixel to the end of the stride must be zero,
                // which covers both the unused bits of the last byte and the padding bytes.
                for (std::uint32_t bit = static_cast<std::uint32_t>(size.width) * bits; bit < stride * 8;
                     ++bit)
                    differences += (row[bit >> 3] >> (7 - (bit & 7))) & 1;
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

TEST(EncodeBmp, PictureWithoutPixelsWritesNothing)
{
    // A picture with no pixels, including one with width 3 but height 0, yields an empty byte
    // string rather than a header-only file.
    EXPECT_TRUE(encodedBmp(Raster()).empty());
    EXPECT_TRUE(encodedBmp(Raster(3, 0)).empty());
}

}  // namespace
}  // namespace qv::test
