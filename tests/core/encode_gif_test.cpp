// GIF output: exact bytes of a small fixture, a strict reading of the file,
// LZW through several table resets, indexed depths, failures.
#include <gtest/gtest.h>

#include <string>

#include "codecs/gif_write.h"
#include "codecs/palette_reduce.h"
#include "base/error.h"
#include "encode_support.h"

namespace qv::test {
namespace {

// ---- a strict reading of the file -------------------------------------------

struct GifImage {
    std::string error;  // empty when the file was read
    int screenWidth = 0;
    int screenHeight = 0;
    std::uint8_t screenFlags = 0;
    std::vector<Color> table;
    int width = 0;
    int height = 0;
    int minCodeSize = 0;
    // Decoded pixel indexes in file order, filled by decodeLzw.
    std::vector<std::uint8_t> indexes;
    // Every Clear after the first: the decoder's next free code and the code
    // read just before it.
    std::vector<unsigned> nextCodeBeforeClear;
    std::vector<unsigned> codeBeforeClear;
};

// Reads the file front to back, least significant byte first for 16-bit values. decodeGif calls
// has before each run of reads so truncated input becomes an error message.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    bool has(std::size_t n) const { return bytes_.size() - at_ >= n; }
    unsigned u8() { return bytes_.at(at_++); }
    unsigned u16()
    {
        const unsigned lo = u8();
        // The low byte is read into its own variable first, because two u8 calls in one expression
        // would have no defined order.
        return lo | (u8() << 8);
    }
    std::size_t at() const { return at_; }

private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
};

// Decodes the LZW data as a decoder must: the width grows when the next free
// code reaches 2^width. Every code must be complete, the data must end with
// the End code right after the last pixel, and nothing but zero padding bits
// may follow it.
void decodeLzw(const Bytes& data, GifImage& image)
{
    // The roots are the codes below 2^minCodeSize, Clear is the next code and End the one after.
    // With minCodeSize 8 that gives Clear 256, End 257 and the first free code 258.
    const unsigned clear = 1u << image.minCodeSize;
    const unsigned end = clear + 1;
    // For each code: the code of its string minus the last byte, that last byte, and the string's
    // first byte. 4096 entries cover every 12-bit code.
    std::vector<std::uint16_t> prefix(4096);
    std::vector<std::uint8_t> suffix(4096);
    std::vector<std::uint8_t> first(4096);
    // Each root code stands for the single index equal to itself.
    for (unsigned i = 0; i < clear; ++i)
        suffix[i] = first[i] = static_cast<std::uint8_t>(i);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;

    std::size_t bit = 0;
    // Takes `width` bits least significant first, crossing byte boundaries. It returns false when
    // fewer than `width` bits are left.
    auto readCode = [&](int width, unsigned& code) {
        if (bit + width > data.size() * 8)
            return false;
        code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1u) << i;
        return true;
    };
    // Walks the prefix chain from the code down to a root, collecting last bytes, then appends
    // them reversed so the string comes out in order.
    auto output = [&](unsigned code) {
        std::vector<std::uint8_t> string;
        for (; code >= clear; code = prefix[code])
            string.push_back(suffix[code]);
        string.push_back(static_cast<std::uint8_t>(code));
        image.indexes.insert(image.indexes.end(), string.rbegin(), string.rend());
    };

    int width = image.minCodeSize + 1;
    unsigned next = clear + 2;
    int previous = -1;
    unsigned lastCode = 0;
    bool firstCode = true;
    while (true) {
        unsigned code;
        if (!readCode(width, code)) {
            image.error = "data ends inside a code";
            return;
        }
        // A stream must open with a Clear before any other code.
        if (firstCode && code != clear) {
            image.error = "the first code is not a Clear";
            return;
        }
        // A Clear restores the starting width and free code. Each Clear after the first also
        // records what the table looked like just before it.
        if (code == clear) {
            if (!firstCode) {
                image.nextCodeBeforeClear.push_back(next);
                image.codeBeforeClear.push_back(lastCode);
            }
            firstCode = false;
            width = image.minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            lastCode = code;
            continue;
        }
        if (code == end)
            break;
        // Right after a Clear there is no previous string to extend, so only a root is valid.
        // Clear and End were already handled above.
        if (previous < 0) {
            if (code >= clear) {
                image.error = "a string code right after a Clear";
                return;
            }
            output(code);
        } else {
            // A code equal to next is the string not yet in the table; it is allowed only while
            // the table has room. Once next reaches 4096, nothing more is added and only existing
            // codes may follow.
            if (code > next || (code == next && next >= 4096)) {
                image.error = "a code beyond the table";
                return;
            }
            if (next < 4096) {
                prefix[next] = static_cast<std::uint16_t>(previous);
                first[next] = first[previous];
                // The new entry is the previous string plus the first byte of the current code's
                // string. When the current code is the new entry itself, that byte is the previous
                // string's first byte.
                suffix[next] = code == next ? first[previous] : first[code];
                ++next;
            }
            output(code);
            // The width grows once the next free code no longer fits. At width 9, next reaching
            // 512 switches to 10 bits. The width never grows past 12.
            if (next == (1u << width) && width < 12)
                ++width;
        }
        previous = static_cast<int>(code);
        lastCode = code;
        // Checked after every code, so a stream with extra pixels fails before it can grow
        // further.
        if (image.indexes.size() > pixels) {
            image.error = "more pixels than the image holds";
            return;
        }
    }
    // After End, the pixel count must match exactly, End's last bit must fall in the last data
    // byte, and any bits above it in that byte must be zero.
    if (image.indexes.size() != pixels)
        image.error = "End code before the last pixel";
    else if ((bit + 7) / 8 != data.size())
        image.error = "bytes after the End code";
    else if ((bit & 7) && (data.back() >> (bit & 7)) != 0)
        image.error = "padding bits after the End code are not zero";
}

// Accepts only one layout: a GIF87a header, a screen descriptor with a global table, one image
// descriptor at the origin with no local table, LZW sub-blocks and the trailer. Any extension
// block or second image fails. The first failure is left in error.
GifImage decodeGif(const Bytes& file)
{
    GifImage image;
    Reader in(file);
    // 13 bytes cover the 6-byte signature and the 7-byte screen descriptor.
    if (!in.has(13) || std::string(file.begin(), file.begin() + 6) != "GIF87a") {
        image.error = "no GIF87a header";
        return image;
    }
    for (int i = 0; i < 6; ++i)
        in.u8();
    image.screenWidth = static_cast<int>(in.u16());
    image.screenHeight = static_cast<int>(in.u16());
    image.screenFlags = static_cast<std::uint8_t>(in.u8());
    // The background index and aspect byte must be zero, and bit 0x80, the global-table flag, must
    // be set.
    if (in.u8() != 0 || in.u8() != 0 || !(image.screenFlags & 0x80)) {
        image.error = "unexpected screen descriptor";
        return image;
    }
    // The low three flag bits give the table size as 2 << n. Flags 0xF7 mean 256 entries, 0xB3
    // mean 16 and 0x80 mean 2.
    const std::size_t entries = std::size_t{2} << (image.screenFlags & 7);
    // 3 bytes per table entry, plus 10 bytes of image descriptor and 1 byte of minimum code size.
    if (!in.has(3 * entries + 11)) {
        image.error = "truncated header";
        return image;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned r = in.u8();
        const unsigned g = in.u8();
        image.table.push_back(makeColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(in.u8())));
    }
    if (in.u8() != 0x2C || in.u16() != 0 || in.u16() != 0) {
        image.error = "no image descriptor at the origin";
        return image;
    }
    image.width = static_cast<int>(in.u16());
    image.height = static_cast<int>(in.u16());
    // Zero image flags: no local table and no interlacing.
    if (in.u8() != 0) {
        image.error = "unexpected image flags";
        return image;
    }
    image.minCodeSize = static_cast<int>(in.u8());
    if (image.minCodeSize < 2 || image.minCodeSize > 8) {
        image.error = "bad minimum code size";
        return image;
    }
    Bytes data;
    // Every sub-block but the last must hold 255 bytes; after a shorter one only the zero
    // terminator may follow.
    bool shortBlockSeen = false;
    while (true) {
        if (!in.has(1)) {
            image.error = "no block terminator";
            return image;
        }
        const unsigned length = in.u8();
        if (length == 0)
            break;
        if (shortBlockSeen) {
            image.error = "a sub-block after a short one";
            return image;
        }
        shortBlockSeen = length < 255;
        if (!in.has(length)) {
            image.error = "truncated sub-block";
            return image;
        }
        for (unsigned i = 0; i < length; ++i)
            data.push_back(static_cast<std::uint8_t>(in.u8()));
    }
    // The trailer byte 0x3B must be the very last byte of the file.
    if (!in.has(1) || in.u8() != 0x3B || in.at() != file.size()) {
        image.error = "no trailer at the end of the file";
        return image;
    }
    decodeLzw(data, image);
    return image;
}

// Collects indexes row by row, matching the order decodeLzw produces.
Bytes indexesOf(const Raster& indexed)
{
    Bytes indexes;
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexes.push_back(static_cast<std::uint8_t>(indexAt(indexed, x, y)));
    return indexes;
}

// Returns the message of the Error the encoder throws, or an empty string when encoding succeeds.
std::string errorOf(const Raster& picture)
{
    MemorySink sink;
    try {
        EncodeGif(picture, sink);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// ---- the tests -------------------------------------------------------------

TEST(EncodeGif, SmallFixtureGivesTheExpectedBytes)
{
    // Top row green-red: red, red, green; bottom row green, green, red. From
    // the bottom row up both colours count 3 and green is met first, so green
    // is index 0 and red index 1; the pixels top to bottom are 1 1 0 0 0 1.
    const Color green = makeColor(0, 128, 0);
    const Color red = makeColor(255, 0, 0);
    Raster picture(3, 2);
    const Color rows[2][3] = {{red, red, green}, {green, green, red}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            picture.row(y)[3 * x] = static_cast<std::uint8_t>(blueOf(rows[y][x]));
            picture.row(y)[3 * x + 1] = static_cast<std::uint8_t>(greenOf(rows[y][x]));
            picture.row(y)[3 * x + 2] = static_cast<std::uint8_t>(redOf(rows[y][x]));
        }

    // Screen 3 by 2 little-endian, then flags 0xF7 (global table of 256 entries), background 0 and
    // aspect 0. Then green as entry 0 and red as entry 1.
    Bytes expected = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0xF7, 0, 0, 0, 128, 0, 255, 0, 0};
    // The 254 unused entries of the 256-entry table are expected to be 128, 128, 128.
    for (int i = 2; i < 256; ++i)
        expected.insert(expected.end(), {128, 128, 128});
    // Image separator, position 0,0, size 3 by 2, no flags, minimum code size 8.
    expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 8});
    // Codes, 9 bits each, least significant bit first: Clear 256, 1, 1, 0,
    // 260 (the string 0 0), 1, End 257.
    expected.insert(expected.end(), {8, 0x00, 0x03, 0x04, 0x00, 0x40, 0x30, 0x40, 0x40, 0, 0x3B});
    // Seven 9-bit codes make 63 bits, hence one sub-block of 8 bytes, then the terminator and the
    // trailer.
    EXPECT_EQ(encodedGif(picture), expected);
}

TEST(EncodeGif, PicturesReadBackAsTheirReducedIndexes)
{
    for (const PictureSize size : kAwkwardSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Raster picture = drawnPicture(size.width, size.height, 21);
        const Raster reduced = ReduceToPalette(picture);
        const Bytes file = encodedGif(picture);
        const GifImage image = decodeGif(file);
        ASSERT_EQ(image.error, "");
        EXPECT_EQ(image.screenWidth, size.width);
        EXPECT_EQ(image.screenHeight, size.height);
        EXPECT_EQ(image.width, size.width);
        EXPECT_EQ(image.height, size.height);
        // 0xF7 is a global table of 256 entries, whatever the number of colours after reduction.
        EXPECT_EQ(image.screenFlags, 0xF7);
        EXPECT_EQ(image.minCodeSize, 8);
        EXPECT_EQ(image.table, reduced.palette());
        EXPECT_TRUE(image.indexes == indexesOf(reduced));
        EXPECT_EQ(file[10], 0xF7);
        // The screen descriptor ends at byte 13 and the table adds 768 bytes, so the image
        // separator is at 781. After the 9 bytes of separator, position and size come the flags at
        // 790 and the code size at 791.
        EXPECT_EQ(file[781], 0x2C);
        EXPECT_EQ(file[790], 0);
        EXPECT_EQ(file[791], 8);
    }
}

TEST(EncodeGif, LzwStartsNewTablesRightAfterCode4094)
{
    struct Case {
        const char* name;
        Raster picture;
    };
    Case cases[] = {
        {"random indexes", randomColours(301, 301, 256, 4)},
        {"few colours, long strings", randomColours(400, 300, 3, 5)},
        {"drawn picture", drawnPicture(640, 480, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster reduced = ReduceToPalette(c.picture);
        const GifImage image = decodeGif(encodedGif(c.picture));
        ASSERT_EQ(image.error, "");
        EXPECT_TRUE(image.indexes == indexesOf(reduced));
        // Each case is large enough to fill the 4096-entry table at least three times.
        EXPECT_GE(image.nextCodeBeforeClear.size(), 3u);
        for (std::size_t i = 0; i < image.nextCodeBeforeClear.size(); ++i) {
            // The table had just received 4094, and the code before the
            // Clear is one pixel.
            EXPECT_EQ(image.nextCodeBeforeClear[i], 4095u) << "reset " << i;
            EXPECT_LT(image.codeBeforeClear[i], 256u) << "reset " << i;
        }
    }
}

TEST(EncodeGif, IndexedPicturesKeepTheirIndexesAndTable)
{
    struct Case {
        PixelFormat format;
        std::size_t paletteSize;
        std::uint8_t screenFlags;
        int minCodeSize;
    };
    // A 1-bit picture still uses minimum code size 2, the smallest the decoder accepts. 0xB3 is
    // the table flag plus 3 for 16 entries; 0x80 gives 2 entries.
    const Case cases[] = {
        {PixelFormat::Indexed1, 2, 0x80, 2},
        {PixelFormat::Indexed4, 16, 0xB3, 4},
        {PixelFormat::Indexed4, 3, 0xB3, 4},  // a short table is filled up to 16 entries
        {PixelFormat::Indexed8, 256, 0xF7, 8},
    };
    for (const Case& c : cases) {
        for (const PictureSize size : kAwkwardSizes) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " bits, table " +
                         std::to_string(c.paletteSize) + ", " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const unsigned indexCount = static_cast<unsigned>(std::min<std::size_t>(c.paletteSize, 256));
            const Raster picture = randomIndexed(size.width, size.height, c.format, indexCount, c.paletteSize,
                                                 8);
            const Bytes file = encodedGif(picture);
            const GifImage image = decodeGif(file);
            ASSERT_EQ(image.error, "");
            EXPECT_EQ(image.screenFlags, c.screenFlags);
            EXPECT_EQ(image.minCodeSize, c.minCodeSize);
            std::vector<Color> table = picture.palette();
            // The expected table is the palette padded with black to 2^depth entries: 2, 16 or
            // 256.
            table.resize(std::size_t{1} << picture.bitsPerPixel(), kBlack);
            EXPECT_EQ(image.table, table);
            EXPECT_TRUE(image.indexes == indexesOf(picture));
        }
    }
}

TEST(EncodeGif, EveryCodeIsCompleteForAnyLengthOfData)
{
    // The End code is read one bit wider when the last code's table entry
    // fills the width; with 1-bit pictures that bit can fall past a byte
    // boundary. Many lengths and contents cover those cases.
    int decoded = 0;
    for (int width = 1; width <= 40; ++width)
        for (const int height : {1, 2, 3, 5}) {
            for (const PixelFormat format : {PixelFormat::Indexed1, PixelFormat::Indexed4}) {
                const unsigned indexCount = format == PixelFormat::Indexed1 ? 2 : 16;
                const Raster picture = randomIndexed(width, height, format, indexCount, indexCount,
                                                     static_cast<std::uint32_t>(width * 7 + height));
                const GifImage image = decodeGif(encodedGif(picture));
                EXPECT_EQ(image.error, "") << width << "x" << height << ", " << indexCount << " colours";
                decoded += image.error.empty() && image.indexes == indexesOf(picture);
            }
        }
    // 40 widths times 4 heights times 2 depths must all decode to the picture's indexes.
    EXPECT_EQ(decoded, 40 * 4 * 2);
}

TEST(EncodeGif, LongestSidesTheFormatHolds)
{
    // 65535 is the largest value the 16-bit width field holds.
    const Raster wide = randomColours(65535, 1, 7, 3);
    const GifImage image = decodeGif(encodedGif(wide));
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.width, 65535);
    EXPECT_EQ(image.screenWidth, 65535);
    EXPECT_TRUE(image.indexes == indexesOf(ReduceToPalette(wide)));

    // One pixel more on either side must raise the encoder's size error.
    EXPECT_EQ(errorOf(Raster(65536, 1)), "Picture too large for the GIF format");
    EXPECT_EQ(errorOf(Raster(1, 65536)), "Picture too large for the GIF format");
}

TEST(EncodeGif, HundredThousandColoursReduceAndReadBack)
{
    Raster picture(400, 250);
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 400; ++x) {
            // Multiplying by 167 keeps colours distinct, and the largest, 99999 * 167 = 16699833,
            // stays below 2^24, so all 100000 colours fit in three bytes.
            const std::uint32_t c = static_cast<std::uint32_t>(y * 400 + x) * 167;  // all distinct
            picture.row(y)[3 * x] = static_cast<std::uint8_t>(c);
            picture.row(y)[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            picture.row(y)[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    const GifImage image = decodeGif(encodedGif(picture));
    ASSERT_EQ(image.error, "");
    EXPECT_TRUE(image.indexes == indexesOf(ReduceToPalette(picture)));
}

TEST(EncodeGif, PictureWithoutPixelsIsAnError)
{
    // Unlike the BMP and JPEG writers, which return an empty file, the GIF writer throws for a
    // picture without pixels.
    EXPECT_EQ(errorOf(Raster()), "No GIF Data to write");
    EXPECT_EQ(errorOf(Raster(0, 5)), "No GIF Data to write");
}

TEST(EncodeGif, SinkFailureComesOutAsTheSinksError)
{
    const Raster picture = drawnPicture(301, 301, 9);
    const std::size_t size = encodedGif(picture).size();
    // The accepted counts range from none to one byte short of the whole file. Each must surface
    // as the sink's own message, not another error.
    for (const std::size_t accepted : {std::size_t{0}, std::size_t{800}, size / 2, size - 1}) {
        SCOPED_TRACE(accepted);
        FailingSink sink(accepted);
        try {
            EncodeGif(picture, sink);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), FailingSink::kMessage);
        }
    }
}

}  // namespace
}  // namespace qv::test
