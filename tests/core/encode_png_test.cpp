// PNG output: read back with libpng, chunk layout, compression settings,
// palette and grey depths, failures.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <set>
#include <string>

#include "codecs/png_write.h"
#include "base/error.h"
#include "encode_support.h"

namespace qv::test {
namespace {

// ---- an independent reading of the file -----------------------------------

struct PngChunk {
    // The four type letters copied as characters; chunkTypes and idatStream compare this against
    // names such as "IDAT".
    std::string type;
    // Only the chunk's payload: the length, type and CRC fields around it are not kept.
    Bytes data;
};

// PNG stores its integers most significant byte first; p must point at four readable bytes, so the
// bytes 0, 0, 0x1F, 0x40 give 8000.
std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The chunks of a file, each with its length and CRC checked.
std::vector<PngChunk> pngChunks(const Bytes& file)
{
    static const std::uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    std::vector<PngChunk> chunks;
    // A short file or a wrong signature records a failure and returns no chunks, so later checks
    // on the list fail rather than read garbage.
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return chunks;
    }
    std::size_t at = 8;
    // Every chunk takes 12 bytes besides its data (length, type, CRC); once fewer than 12 remain
    // the loop stops, and any leftover bytes are reported after it.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = bigEndian32(&file[at]);
        // Comparing against the remaining size instead of adding to at cannot overflow, and the
        // loop condition keeps the subtraction from going below zero.
        if (length > file.size() - at - 12) {
            ADD_FAILURE() << "chunk runs past the end";
            return chunks;
        }
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        // The CRC covers the type and the data but not the length field, so it starts 4 bytes into
        // the chunk and runs length + 4 bytes.
        const uLong crc = crc32(0, &file[at + 4], length + 4);
        EXPECT_EQ(crc, bigEndian32(&file[at + 8 + length])) << chunk.type;
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    // at lands exactly on the end only if the last chunk's CRC is the file's final four bytes.
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    return chunks;
}

// Runs of consecutive IDAT chunks collapse to one entry, so an expected layout names IDAT once
// however many chunks the data was split into: IHDR, IDAT, IDAT, IEND gives IHDR, IDAT, IEND.
std::vector<std::string> chunkTypes(const std::vector<PngChunk>& chunks)
{
    std::vector<std::string> types;
    for (const auto& c : chunks)
        if (types.empty() || c.type != "IDAT" || types.back() != "IDAT")
            types.push_back(c.type);
    return types;
}

// The zlib stream may be cut at any byte between IDAT chunks, so their payloads are joined in file
// order before inflating.
Bytes idatStream(const std::vector<PngChunk>& chunks)
{
    Bytes stream;
    for (const auto& c : chunks)
        if (c.type == "IDAT")
            stream.insert(stream.end(), c.data.begin(), c.data.end());
    return stream;
}

Bytes inflated(const Bytes& stream)
{
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    Bytes out;
    std::uint8_t buffer[65536];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    // Each round refills the output buffer; the loop ends on Z_STREAM_END or on any error code,
    // and only the first counts as success.
    while (status == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        // What inflate produced this round is the part of the buffer it used, sizeof buffer minus
        // avail_out.
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
    EXPECT_EQ(status, Z_STREAM_END);
    // Input left over after the end of the stream means the IDAT data holds more than one deflate
    // stream or trailing bytes.
    EXPECT_EQ(z.avail_in, 0u) << "data after the end of the deflate stream";
    inflateEnd(&z);
    return out;
}

// Compresses in one call: deflateBound sizes the output so a single Z_FINISH completes, and
// windowBits 15 asks for the 32 KiB window.
Bytes deflated(const Bytes& data, int level, int windowBits, int memLevel, int strategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; trimming to total_out leaves just the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// libpng's reading with no transformation but de-interlacing: rows of raw
// samples as the file holds them.
struct PngImage {
    // Width, height and the header fields stay at these defaults when libpng fails before reading
    // IHDR.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = -1;
    int interlace = -1;
    // Left empty when the file has no PLTE chunk.
    std::vector<png_color> palette;
    // One buffer per image row, each png_get_rowbytes long after de-interlacing.
    std::vector<Bytes> rows;
};

// A read cursor over an in-memory file; at is the offset of the next byte to hand to libpng.
struct PngReadSource {
    const Bytes* bytes;
    std::size_t at;
};

// libpng calls this for every read; png_error jumps back to the setjmp in runPngRead, so a
// truncated file becomes a false result instead of a read past the buffer.
void readFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    if (n > source->bytes->size() - source->at)
        png_error(png, "read past the end");
    std::memcpy(out, source->bytes->data() + source->at, n);
    source->at += n;
}

// Locals here are trivially destructible: libpng may longjmp back into it.
bool runPngRead(png_structp png, png_infop info, PngImage* image)
{
    // setjmp returns zero on the first pass and non-zero when libpng reports an error, leaving
    // image partly filled.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int filter = 0;
    int compression = 0;
    png_get_IHDR(png, info, &image->width, &image->height, &image->bitDepth, &image->colourType,
                 &image->interlace, &compression, &filter);
    png_colorp palette = nullptr;
    int paletteSize = 0;
    // The PNG_INFO_PLTE bit is set in the result only when the file has a PLTE chunk.
    if (png_get_PLTE(png, info, &palette, &paletteSize) & PNG_INFO_PLTE)
        image->palette.assign(palette, palette + paletteSize);
    // Interlace handling must be switched on, and png_read_update_info called, before
    // png_get_rowbytes, so png_read_image fills whole de-interlaced rows of the right size.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image->rows.assign(image->height, Bytes(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto& row : image->rows)
        pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    // Reads the chunks after the image data, through IEND.
    png_read_end(png, nullptr);
    return true;
}

PngImage readPng(const Bytes& file)
{
    PngImage image;
    PngReadSource source{&file, 0};
    // No error handlers are given, so libpng's default handling longjmps to the buffer set in
    // runPngRead.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, readFromMemory);
    const bool ok = runPngRead(png, info, &image);
    // Both structs are freed whether or not the read succeeded.
    png_destroy_read_struct(&png, &info, nullptr);
    EXPECT_TRUE(ok) << "libpng could not read the file";
    return image;
}

// Adam7: the size of each of the seven passes.
struct PassSize {
    std::uint32_t width;
    std::uint32_t height;
};
// Each pass samples pixels at kStart plus multiples of kStep; count gives how many such positions
// fall below size, zero when the start is already past it. For an 11 x 13 picture the second pass
// (start 4, 0; step 8, 8) is (11 - 4 + 7) / 8 = 1 pixel wide and (13 + 7) / 8 = 2 rows high.
std::vector<PassSize> adam7Passes(std::uint32_t width, std::uint32_t height)
{
    static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    std::vector<PassSize> passes;
    for (int p = 0; p < 7; ++p) {
        const auto count = [](std::uint32_t size, int start, int step) {
            return size > static_cast<std::uint32_t>(start) ? (size - start + step - 1) / step : 0u;
        };
        passes.push_back({count(width, kStart[p][0], kStep[p][0]), count(height, kStart[p][1], kStep[p][1])});
    }
    return passes;
}

// The filter type byte of every scanline of every pass.
std::vector<int> filterTypes(const Bytes& filtered, std::uint32_t width, std::uint32_t height,
                             int bitsPerPixel)
{
    std::vector<int> types;
    std::size_t at = 0;
    for (const PassSize& pass : adam7Passes(width, height)) {
        // A pass with no pixels has no scanlines and so no filter bytes in the data.
        if (pass.width == 0 || pass.height == 0)
            continue;
        // One filter byte plus the pass row's samples rounded up to whole bytes: a pass 2 pixels
        // wide at 24 bits takes 1 + 6 = 7 bytes.
        const std::size_t lineBytes = 1 + (static_cast<std::size_t>(pass.width) * bitsPerPixel + 7) / 8;
        // at keeps advancing even past the data so the check below catches short data, while the
        // guard stops reading beyond it.
        for (std::uint32_t y = 0; y < pass.height; ++y, at += lineBytes)
            if (at < filtered.size())
                types.push_back(filtered[at]);
    }
    EXPECT_EQ(at, filtered.size()) << "filtered data does not fill the seven passes exactly";
    return types;
}

// ---- the tests -------------------------------------------------------------

TEST(EncodePng, RgbPicturesReadBackExactly)
{
    for (const PictureSize size : kAwkwardSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Raster picture = drawnPicture(size.width, size.height, 7);
        const PngImage image = readPng(encodedPng(picture));
        ASSERT_EQ(image.width, static_cast<png_uint_32>(size.width));
        ASSERT_EQ(image.height, static_cast<png_uint_32>(size.height));
        EXPECT_EQ(image.bitDepth, 8);
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(image.interlace, PNG_INTERLACE_ADAM7);
        int differences = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // After de-interlacing each row holds three 8-bit samples per pixel in red, green,
                // blue order.
                const std::uint8_t* rgb = &image.rows[y][3 * x];
                // Counting mismatches instead of asserting per pixel keeps a bad size to one
                // failure line.
                differences += makeColor(rgb[0], rgb[1], rgb[2]) != picture.pixel(x, y);
            }
        EXPECT_EQ(differences, 0);
    }
}

TEST(EncodePng, WritesHeaderGammaResolutionDataEndInThatOrder)
{
    for (const PictureSize size : kAwkwardSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const auto chunks = pngChunks(encodedPng(drawnPicture(size.width, size.height, 3)));
        EXPECT_EQ(chunkTypes(chunks), (std::vector<std::string>{"IHDR", "gAMA", "pHYs", "IDAT", "IEND"}));
        // Asserted after the layout check so the fixed indexes below, and size() - 2, stay inside
        // the list.
        ASSERT_GE(chunks.size(), 5u);

        const Bytes& ihdr = chunks[0].data;
        // IHDR is 13 bytes: width and height as 32-bit values, then five one-byte fields.
        ASSERT_EQ(ihdr.size(), 13u);
        EXPECT_EQ(bigEndian32(&ihdr[0]), static_cast<std::uint32_t>(size.width));
        EXPECT_EQ(bigEndian32(&ihdr[4]), static_cast<std::uint32_t>(size.height));
        EXPECT_EQ(Bytes(ihdr.begin() + 8, ihdr.end()),
                  (Bytes{8, 2, 0, 0, 1}));  // depth, RGB, deflate, filter 0, Adam7

        ASSERT_EQ(chunks[1].data.size(), 4u);
        // gAMA holds the image gamma times 100000 as one 32-bit value.
        EXPECT_EQ(bigEndian32(chunks[1].data.data()), 50000u);

        const Bytes& phys = chunks[2].data;
        ASSERT_EQ(phys.size(), 9u);
        // pHYs holds pixels per unit along x and y, then a unit byte, where 1 means the metre.
        EXPECT_EQ(bigEndian32(&phys[0]), 3780u);
        EXPECT_EQ(bigEndian32(&phys[4]), 3780u);
        EXPECT_EQ(phys[8], 1);

        // IDAT chunks of 8192 bytes, the last one shorter; IEND empty.
        for (std::size_t i = 3; i + 2 < chunks.size(); ++i)
            EXPECT_EQ(chunks[i].data.size(), 8192u) << "IDAT " << i - 3;
        // The last IDAT before IEND must carry data and may be shorter than the others but never
        // longer.
        EXPECT_GT(chunks[chunks.size() - 2].data.size(), 0u);
        EXPECT_LE(chunks[chunks.size() - 2].data.size(), 8192u);
        EXPECT_TRUE(chunks.back().data.empty());
    }
}

TEST(EncodePng, LargePictureSpreadsOverSeveralFullIdatChunks)
{
    const auto chunks = pngChunks(encodedPng(randomColours(301, 301, 5000, 11)));
    std::size_t idats = 0;
    for (const auto& c : chunks)
        idats += c.type == "IDAT";
    // More than three IDAT chunks, so the data spans at least four.
    EXPECT_GT(idats, 3u);
}

TEST(EncodePng, DeflatesAtLevelFiveFilteredWithAdaptiveRowFilters)
{
    const Raster picture = drawnPicture(301, 301, 5);
    const Bytes stream = idatStream(pngChunks(encodedPng(picture)));
    ASSERT_GE(stream.size(), 2u);
    // The first zlib header byte gives the method and window size; 0x78 is deflate with a 32 KiB
    // window.
    EXPECT_EQ(stream[0], 0x78) << "deflate with a 32 KiB window";

    // The same filtered bytes deflated by zlib with the intended settings
    // give the very same stream.
    const Bytes filtered = inflated(stream);
    // Re-deflating the inflated scanlines with level 5, a 15-bit window, memory level 8 and
    // Z_FILTERED must give the written stream byte for byte.
    EXPECT_EQ(deflated(filtered, 5, 15, 8, Z_FILTERED), stream);

    // libpng declares a smaller window for small pictures (at most 16 KiB
    // of filtered rows); the deflated data itself is what a 32 KiB window gives.
    const Bytes smallStream = idatStream(pngChunks(encodedPng(drawnPicture(11, 13, 5))));
    // Only bytes after the two-byte zlib header are compared, since the header's window field
    // differs for small pictures.
    const Bytes smallExpected = deflated(inflated(smallStream), 5, 15, 8, Z_FILTERED);
    ASSERT_GE(smallStream.size(), 2u);
    EXPECT_TRUE(std::equal(smallStream.begin() + 2, smallStream.end(), smallExpected.begin() + 2,
                           smallExpected.end()));

    // The adaptive choice uses several filter types on a varied picture.
    const std::vector<int> types = filterTypes(filtered, 301, 301, 24);
    const std::set<int> distinct(types.begin(), types.end());
    EXPECT_GE(distinct.size(), 3u);
    // PNG defines filter types 0 to 4, so a larger byte would be a corrupt scanline.
    EXPECT_LE(*distinct.rbegin(), 4);
}

TEST(EncodePng, OnePixelPictureHasOnlyTheFirstPass)
{
    const Raster picture = drawnPicture(1, 1, 2);
    const Bytes filtered = inflated(idatStream(pngChunks(encodedPng(picture))));
    // Only the first Adam7 pass holds a pixel: one filter byte and three samples.
    ASSERT_EQ(filtered.size(), 4u);  // one scanline: filter byte and one pixel
    const Color c = picture.pixel(0, 0);
    // Filter type 0 leaves the samples raw, in red, green, blue order.
    EXPECT_EQ(filtered[0], 0);
    EXPECT_EQ(filtered[1], redOf(c));
    EXPECT_EQ(filtered[2], greenOf(c));
    EXPECT_EQ(filtered[3], blueOf(c));
}

struct IndexedPngCase {
    const char* name;
    PixelFormat format;
    unsigned indexCount;
    // The random table is built by randomIndexed from paletteSize.
    std::vector<Color> palette;  // empty: a random table of paletteSize entries
    std::size_t paletteSize;
    int colourType;
    int bitDepth;
    // Expected number of PLTE entries as libpng reads them back.
    std::size_t plteEntries;  // 0: no PLTE
};

TEST(EncodePng, IndexedPicturesKeepTheirDepthAndTable)
{
    const Color red = makeColor(255, 0, 0);
    const Color blue = makeColor(0, 0, 255);
    // The black-then-white 1-bit table is expected as grey with no PLTE; any other table keeps a
    // palette, and the case with 256 indexes but 20 table entries expects a 256-entry PLTE.
    const IndexedPngCase cases[] = {
        {"8-bit", PixelFormat::Indexed8, 256, {}, 256, PNG_COLOR_TYPE_PALETTE, 8, 256},
        {"4-bit", PixelFormat::Indexed4, 16, {}, 16, PNG_COLOR_TYPE_PALETTE, 4, 16},
        {"8-bit, short table", PixelFormat::Indexed8, 20, {}, 20, PNG_COLOR_TYPE_PALETTE, 8, 20},
        {"8-bit, indexes past the table", PixelFormat::Indexed8, 256, {}, 20, PNG_COLOR_TYPE_PALETTE, 8, 256},
        {"1-bit, black and white", PixelFormat::Indexed1, 2, {kBlack, kWhite}, 2, PNG_COLOR_TYPE_GRAY, 1, 0},
        {"1-bit, white and black",
         PixelFormat::Indexed1,
         2,
         {kWhite, kBlack},
         2,
         PNG_COLOR_TYPE_PALETTE,
         1,
         2},
        {"1-bit, red and blue", PixelFormat::Indexed1, 2, {red, blue}, 2, PNG_COLOR_TYPE_PALETTE, 1, 2},
    };
    for (const auto& c : cases) {
        // 7 x 1 leaves a partly used last byte at 1 and 4 bits; 301 x 301 exercises larger data.
        for (const PictureSize size : {PictureSize{7, 1}, PictureSize{11, 13}, PictureSize{301, 301}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            Raster picture = randomIndexed(size.width, size.height, c.format, c.indexCount, c.paletteSize,
                                           17);
            // A fixed table replaces the random one before encoding.
            if (!c.palette.empty())
                picture.palette() = c.palette;
            const Bytes file = encodedPng(picture);
            const auto chunks = pngChunks(file);
            const std::vector<std::string> withPalette{"IHDR", "gAMA", "PLTE", "pHYs", "IDAT", "IEND"};
            const std::vector<std::string> withoutPalette{"IHDR", "gAMA", "pHYs", "IDAT", "IEND"};
            EXPECT_EQ(chunkTypes(chunks), c.plteEntries ? withPalette : withoutPalette);

            const PngImage image = readPng(file);
            EXPECT_EQ(image.colourType, c.colourType);
            EXPECT_EQ(image.bitDepth, c.bitDepth);
            EXPECT_EQ(image.interlace, PNG_INTERLACE_ADAM7);
            // Asserted so the loop below stays inside image.palette.
            ASSERT_EQ(image.palette.size(), c.plteEntries);
            for (std::size_t i = 0; i < c.plteEntries; ++i) {
                // PLTE entries beyond the picture's own table are expected to read back black.
                const Color expected = i < picture.palette().size() ? picture.palette()[i] : kBlack;
                EXPECT_EQ(makeColor(image.palette[i].red, image.palette[i].green, image.palette[i].blue),
                          expected)
                    << "entry " << i;
            }
            // Samples equal the picture's indexes, and the bits past the
            // last pixel of a row are zero.
            int differences = 0;
            for (int y = 0; y < size.height; ++y) {
                const Bytes& row = image.rows[y];
                for (int x = 0; x < size.width; ++x) {
                    // Samples are packed from the most significant bit: at 4 bits, x = 3 gives bit
                    // 12, so byte 1 shifted by 8 - 4 - 4 = 0 and masked to its low nibble.
                    const int bit = x * c.bitDepth;
                    const unsigned sample = (row[bit >> 3] >> (8 - c.bitDepth - (bit & 7))) &
                                            ((1u << c.bitDepth) - 1);
                    differences += sample != indexAt(picture, x, y);
                }
                // Pixels only partly fill the last byte when usedBits is not a multiple of 8:
                // width 7 at 1 bit leaves the lowest bit of byte 0, masked by 0xFF >> 7.
                const int usedBits = size.width * c.bitDepth;
                if (usedBits % 8)
                    differences += (row[usedBits / 8] & (0xFF >> (usedBits % 8))) != 0;
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

TEST(EncodePng, PictureWithoutPixelsIsAnInvalidBitmap)
{
    MemorySink sink;
    try {
        // A default-constructed Raster is expected to throw before any byte reaches the sink,
        // which is checked after the catch.
        EncodePng(Raster(), sink);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Invalid bitmap");
    }
    EXPECT_TRUE(sink.bytes().empty());
}

TEST(EncodePng, SinkFailureComesOutAsTheSinksError)
{
    const Raster picture = drawnPicture(301, 301, 9);
    // The full file size sets the counts below, from none up to one byte short of the whole file.
    const std::size_t size = encodedPng(picture).size();
    for (const std::size_t accepted : {std::size_t{0}, std::size_t{40}, size / 2, size - 1}) {
        SCOPED_TRACE(accepted);
        // Each count is passed to FailingSink, and EncodePng must throw with
        // FailingSink::kMessage.
        FailingSink sink(accepted);
        try {
            EncodePng(picture, sink);
            // ADD_FAILURE instead of FAIL, which would return from the test and skip the remaining
            // counts.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), FailingSink::kMessage);
        }
    }
}

}  // namespace
}  // namespace qv::test
