// TIFF reader on libtiff: the first page only.
//
// Accepted compressions: none, CCITT modified Huffman (also word-aligned),
// CCITT Group 3 and 4, JPEG, PackBits and deflate (8, and the older 32946);
// LZW and every other code are refused. Greyscale, palette and RGB pages of
// 1, 4, 8 or 24 bits a pixel in strips are read strip by strip (CCITT pages
// scanline by scanline) and looked up in their colour table; everything
// else (JPEG, tiles, separated and YCbCr pages, more than 8 bits a sample,
// separate planes, other pixel sizes) goes through libtiff's RGBA reader, which
// applies the photometric interpretation itself; when that reader fails,
// the decoder fails. Pages stored white-is-zero (and every CCITT page) are
// inverted on the strip path so that 0 shows white.
// libtiff's messages are silenced; the library may allocate at most
// 8 bytes a pixel of the pixel ceiling in one block.
#include "codecs/tiff_read.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "kernels/swap_red_blue.h"

namespace qv {

namespace {

constexpr std::uint16_t kCompressionCcittWordAligned = 32771;
constexpr std::uint16_t kCompressionPackBits = 32773;
constexpr std::uint16_t kCompressionDeflate = 32946;

enum class Format { BlackWhite, Grey16, Grey256, Palette16, Palette256, TrueColor };

int bitsOf(Format f)
{
    switch (f) {
    case Format::BlackWhite: return 1;
    case Format::Grey16:
    case Format::Palette16: return 4;
    case Format::Grey256:
    case Format::Palette256: return 8;
    case Format::TrueColor: return 24;
    }
    return 0;
}

bool isCcitt(std::uint16_t compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == kCompressionCcittWordAligned ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Swallows every error and warning libtiff reports for an open handle, so nothing is printed.
int ignoreMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Options for every open: silent handlers and the allocation limit. The
// process-wide handlers are silenced too, for the few messages libtiff sends
// without a handle.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> openOptions()
{
    // call_once means the process-wide handlers are set to null once, even when several decodes
    // start together.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        throwOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ignoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreMessage, nullptr);
    // With a ceiling of 100,000,000 pixels, for example, the limit is 800,000,000 bytes; the min
    // keeps the value inside the signed range of tmsize_t.
    const std::uint64_t limit = pixelCeiling() * 8;
    const auto maxAlloc = static_cast<tmsize_t>(std::min<std::uint64_t>(limit, INT64_MAX));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAlloc);
    return options;
}

// A file held in memory, as libtiff's client procedures see it.
struct MemoryFile {
    // The bytes are not owned: they must outlive the TIFF handle that reads through this struct.
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    // May be moved past size by a seek; reads from there return 0 bytes.
    std::uint64_t pos = 0;
};

// Copies at most n bytes from pos and returns the count, which is short at the end. With size 100,
// pos 90 and n 20, for example, 10 bytes are copied and pos becomes 100.
tmsize_t memoryRead(thandle_t h, void* buffer, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->pos >= f->size)
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->size - f->pos);
    std::memcpy(buffer, f->data + f->pos, static_cast<std::size_t>(count));
    f->pos += count;
    return static_cast<tmsize_t>(count);
}

// The file is opened "r"; returning -1 makes every write fail.
tmsize_t memoryWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

// SEEK_SET keeps base at 0. A seek that would wrap past 2^64 - 1 returns all ones and leaves pos
// unchanged; a position beyond size is accepted.
toff_t memorySeek(thandle_t h, toff_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->size;
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    f->pos = base + offset;
    return f->pos;
}

// Nothing to release: the caller owns the bytes.
int memoryClose(thandle_t)
{
    return 0;
}
toff_t memorySize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->size;
}

// Maps by handing back the buffer itself, so libtiff can read from memory without copying through
// memoryRead.
int memoryMap(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<std::uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

// The name of the libtiff call becomes the message, as the header lists.
[[noreturn]] void failedCall(const char* name)
{
    throw Error(name);
}

using BgrTable = std::array<std::array<std::uint8_t, 3>, 256>;

// The index is not checked; callers pass 0 to 255.
void setGrey(BgrTable& t, int index, int grey)
{
    const auto g = static_cast<std::uint8_t>(grey);
    t[static_cast<std::size_t>(index)] = {g, g, g};
}

// The colour table of an indexed format, with white-is-zero inversion folded
// in: index i shows the colour of entry (count - 1 - i).
BgrTable colorTable(TIFF* tif, Format format, int bits, std::uint16_t photometric)
{
    // Entries the format does not reach stay black.
    BgrTable table{};
    // count is 2 for BlackWhite, 16 for the 4-bit formats and 256 for the 8-bit ones.
    const int count = 1 << bitsOf(format);
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            failedCall("TIFFGetField");
        // libtiff holds 2^bits entries; the format may index fewer.
        const int entries = std::min(count, 1 << bits);
        // If any entry exceeds 255, the map is taken as 16-bit and scaled: 65535 becomes 255 and
        // 32768 becomes 127. Otherwise the values are used as they stand.
        bool wide = false;
        for (int i = 0; i < entries; ++i)
            wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        auto scale = [wide](std::uint16_t v) {
            return static_cast<std::uint8_t>(wide ? v * 255u / 65535u : v);
        };
        for (int i = 0; i < entries; ++i)
            table[static_cast<std::size_t>(i)] = {scale(blue[i]), scale(green[i]), scale(red[i])};
    } else {
        // A linear grey ramp; with count 16 the steps are 255 / 15 = 17, so 0, 17, ..., 255.
        for (int i = 0; i < count; ++i)
            setGrey(table, i, i * 255 / (count - 1));
    }
    // Reverses the table: for count 2, entries 0 and 1 swap. A palette page is never inverted.
    if (photometric == PHOTOMETRIC_MINISWHITE) {
        for (int i = 0; i < count / 2; ++i)
            std::swap(table[static_cast<std::size_t>(i)], table[static_cast<std::size_t>(count - 1 - i)]);
    }
    return table;
}

// One stored row of the strip path into a 24-bit row.
void convertRow(const std::uint8_t* s, std::uint8_t* d, int width, int bits, const BgrTable& table)
{
    // bits is the format's depth, so every index stays below the table's count.
    switch (bits) {
    case 1:
        // Most significant bit first: x = 10 reads bit 5 of byte 1.
        for (int x = 0; x < width; ++x, d += 3)
            std::memcpy(d, table[(s[x >> 3] >> (7 - (x & 7))) & 1].data(), 3);
        break;
    case 4:
        // Even x takes the high nibble, odd x the low one.
        for (int x = 0; x < width; ++x, d += 3)
            std::memcpy(d, table[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)].data(), 3);
        break;
    case 8:
        for (int x = 0; x < width; ++x, d += 3)
            std::memcpy(d, table[s[x]].data(), 3);
        break;
    // 24-bit rows are RGB in the file and are swapped into blue, green, red.
    default: swapRedBlue(s, d, static_cast<std::size_t>(width)); break;
    }
}

void readStrips(TIFF* tif, Raster& out, int bits, const BgrTable& table, bool ccitt)
{
    const int width = out.width();
    const int height = out.height();
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const std::uint64_t needed = usedRowBytes(width, bits);
    // The decoded line must hold at least the bytes the row uses at this depth, or convertRow
    // would read past it.
    if (scanline <= 0 || static_cast<std::uint64_t>(scanline) < needed)
        failedCall("TIFFScanlineSize");

    if (ccitt) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(scanline));
        for (int y = 0; y < height; ++y) {
            checkDeadline();
            // Cleared before each line, so any bytes the decoder leaves unwritten read as 0 and
            // not as the previous line.
            std::fill(row.begin(), row.end(), 0);
            if (TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                failedCall("TIFFReadScanline");
            convertRow(row.data(), out.row(y), width, bits, table);
        }
        return;
    }

    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A missing, zero or oversized value is treated as a single strip holding every row.
    if (rowsPerStrip == 0 || rowsPerStrip > static_cast<std::uint32_t>(height))
        rowsPerStrip = static_cast<std::uint32_t>(height);
    const tmsize_t stripSize = TIFFStripSize(tif);
    // The buffer must hold rowsPerStrip full scanlines, because rows are taken from it at scanline
    // strides.
    if (stripSize <= 0 ||
        static_cast<std::uint64_t>(stripSize) < static_cast<std::uint64_t>(scanline) * rowsPerStrip)
        failedCall("TIFFStripSize");
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripSize));
    // The last strip may be short: with height 10 and 4 rows a strip, strips start at 0, 4 and 8
    // and give 4, 4 and 2 rows.
    for (std::uint32_t first = 0; first < static_cast<std::uint32_t>(height); first += rowsPerStrip) {
        checkDeadline();
        // Zeroing keeps a strip that decodes short from showing the previous strip's rows.
        std::fill(strip.begin(), strip.end(), 0);
        // Sample plane 0; separate planes never reach this path.
        const std::uint32_t index = TIFFComputeStrip(tif, first, 0);
        if (TIFFReadEncodedStrip(tif, index, strip.data(), stripSize) < 0)
            failedCall("TIFFReadEncodedStrip");
        const std::uint32_t rows = std::min(rowsPerStrip, static_cast<std::uint32_t>(height) - first);
        for (std::uint32_t r = 0; r < rows; ++r)
            convertRow(strip.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(scanline),
                       out.row(static_cast<int>(first + r)), width, bits, table);
    }
}

void readRgba(TIFF* tif, Raster& out)
{
    const int width = out.width();
    const int height = out.height();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The charge covers the 4-byte-a-pixel buffer and lasts until the function returns.
    const MemoryCharge charge(count * sizeof(std::uint32_t));
    std::vector<std::uint32_t> pixels(count, 0);
    // ORIENTATION_TOPLEFT puts the top row first, matching out.row(y); the final 0 asks libtiff
    // not to stop at the first error.
    if (!TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   pixels.data(), ORIENTATION_TOPLEFT, 0))
        failedCall("TIFFReadRGBAImage");
    const std::uint32_t* s = pixels.data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < width; ++x, ++s, d += 3) {
            // Each word packs red, green, blue and alpha; alpha is dropped.
            d[0] = static_cast<std::uint8_t>(TIFFGetB(*s));
            d[1] = static_cast<std::uint8_t>(TIFFGetG(*s));
            d[2] = static_cast<std::uint8_t>(TIFFGetR(*s));
        }
    }
}

Raster decodeFirstPage(TIFF* tif)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Both dimensions are required, and a file without them fails.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        failedCall("TIFFGetField");
    std::uint16_t photometric = 0;
    // Without the tag, photometric stays 0, which is PHOTOMETRIC_MINISWHITE, so such a page is
    // read as white-is-zero.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    std::uint16_t bits = 0;
    const bool ccitt = isCcitt(compression);
    // Only CCITT pages may omit the sample depth; they default to 1 bit.
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits)) {
        if (!ccitt)
            throw Error("Bits per sample not specified");
        bits = 1;
    }
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);

    // The compression is checked before the pixel format or the size.
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case kCompressionCcittWordAligned:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JPEG:
    case kCompressionPackBits:
    case COMPRESSION_ADOBE_DEFLATE:
    case kCompressionDeflate: break;
    case COMPRESSION_LZW: throw Error("LZW compression not supported");
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "Unsupported compression tag, %d", compression);
        throw Error(text);
    }
    }
    // Whatever the tag says, this forces the inverted table on every CCITT page.
    if (ccitt)
        photometric = PHOTOMETRIC_MINISWHITE;

    const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    Format format = Format::TrueColor;
    // One bit a sample gives BlackWhite under any photometric: a 1-bit palette page uses the map's
    // first two entries.
    if (bits == 1)
        format = Format::BlackWhite;
    else if (grey && bits == 4)
        format = Format::Grey16;
    else if (grey && (bits == 8 || bits == 16))
        format = Format::Grey256;
    else if (photometric == PHOTOMETRIC_PALETTE)
        format = bits <= 4 ? Format::Palette16 : Format::Palette256;

    // Limited to INT32_MAX because Raster takes int dimensions.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        failedCall("TIFFGetField");
    // Checked before the raster is allocated, so an oversized page fails without allocating.
    if (static_cast<std::uint64_t>(width) * height > pixelCeiling())
        throwOutOfMemory();
    // Both readers below write every pixel.
    Raster out = Raster::forOverwrite(static_cast<int>(width), static_cast<int>(height));

    const int pixelBits = bits * samples;
    // For example, 8-bit RGB (3 samples) gives 24 = bitsOf(TrueColor) and is read in strips. 8-bit
    // grey with alpha (2 samples) gives 16 against 8 and goes through RGBA.
    const bool viaRgba = compression == COMPRESSION_JPEG || TIFFIsTiled(tif) ||
                         photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_YCBCR ||
                         bits > 8 || (planar == PLANARCONFIG_SEPARATE && samples > 1) ||
                         pixelBits != bitsOf(format);
    if (viaRgba) {
        readRgba(tif, out);
    } else {
        // Only the indexed depths need a table; 24-bit rows are channel-swapped instead.
        const BgrTable table = bitsOf(format) <= 8 ? colorTable(tif, format, bits, photometric) : BgrTable{};
        readStrips(tif, out, bitsOf(format), table, ccitt);
    }
    return out;
}

// The file in memory, or mapped; openCall names the failure when it is not a TIFF.
Raster decodeMemory(std::span<const std::uint8_t> file, const char* openCall)
{
    const auto options = openOptions();
    MemoryFile source{file.data(), file.size(), 0};
    // tif is declared after options and source, so the handle is closed before the bytes it reads
    // from go out of scope.
    TiffHandle tif(TIFFClientOpenExt("memory", "r", &source, memoryRead, memoryWrite, memorySeek, memoryClose,
                                     memorySize, memoryMap, memoryUnmap, options.get()));
    // A null handle means the bytes were not accepted as a TIFF; openCall names the failure.
    if (!tif)
        failedCall(openCall);
    return decodeFirstPage(tif.get());
}

}  // namespace

Raster DecodeTiffData(std::span<const std::uint8_t> file)
{
    return decodeMemory(file, "TIFFClientOpen");
}

void DecodeTiff(const FileHandle& file, Raster& target)
{
    const FileMapping mapping(file);
    // target is assigned only after decoding succeeds, so a throw leaves it unchanged.
    target = decodeMemory(mapping.bytes(), "TIFFOpen");
}

}  // namespace qv
