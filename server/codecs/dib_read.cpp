// Device-independent bitmap headers, colour tables and pixel data.
#include "codecs/dib_read.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "codecs/bmp_format.h"

namespace qv::dib {

namespace {

// The only depths readHeader accepts; any other bit count fails.
bool isDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m != 0) {
            // shift is the mask's lowest set bit and max the mask moved down to bit 0: mask 0x7C00
            // gives shift 10, max 31.
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        // A zero mask leaves max at 0; the channel then reads as 0 instead of dividing by zero.
        if (max == 0)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Rounds 0..max onto 0..255; 64 bits hold v × 255 for a full 32-bit mask. With max 31,
        // value 16 gives (4080 + 15) / 31 = 132.
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

using BgrTable = std::array<std::array<std::uint8_t, 3>, 256>;

// Colour-table lookup for run-length data: entries past the table are black.
BgrTable bgrTable(const std::vector<Color>& table)
{
    // Zero-initialised, so indexes past the table stay black; at most 256 entries are copied, as
    // many as a byte can index.
    BgrTable t{};
    for (std::size_t i = 0; i < table.size() && i < t.size(); ++i)
        t[i] = {static_cast<std::uint8_t>(blueOf(table[i])), static_cast<std::uint8_t>(greenOf(table[i])),
                static_cast<std::uint8_t>(redOf(table[i]))};
    return t;
}

// Copies stored rows one to one; rows the data does not reach are zeroed.
void copyRows(std::span<const std::uint8_t> data, const Header& h, Raster& out)
{
    const std::size_t fileStride = static_cast<std::size_t>(h.rowBytes());
    // Taking the smaller stride keeps the copy inside both the file row and the picture row.
    const std::size_t used = std::min(fileStride, out.stride());
    for (int i = 0; i < h.height; ++i) {
        checkDeadline();
        // A bottom-up file holds the picture's last row first, so data row i lands on row height −
        // 1 − i.
        std::uint8_t* d = out.row(h.topDown ? i : h.height - 1 - i);
        const std::size_t offset = static_cast<std::size_t>(i) * fileStride;
        // A row cut short copies what is there; a row past the data's end has have 0 and is zeroed
        // whole.
        const std::size_t have = offset < data.size() ? std::min(used, data.size() - offset) : 0;
        if (have != 0)
            std::memcpy(d, data.data() + offset, have);
        std::memset(d + have, 0, out.stride() - have);
    }
}

// Bit-field pixels whose masks no raster format matches, widened to 24 bits.
void convertBitFields(std::span<const std::uint8_t> data, const Header& h, Raster& out)
{
    const Channel red(h.redMask), green(h.greenMask), blue(h.blueMask);
    const std::size_t fileStride = static_cast<std::size_t>(h.rowBytes());
    // Only 16 or 32 here: hasStandardMasks is false at no other depth, so this is 2 or 4.
    const int bytesPerPixel = h.bitCount / 8;
    for (int i = 0; i < h.height; ++i) {
        checkDeadline();
        std::uint8_t* d = out.row(h.topDown ? i : h.height - 1 - i);
        const std::size_t offset = static_cast<std::size_t>(i) * fileStride;
        const std::size_t have = offset < data.size() ? std::min(fileStride, data.size() - offset) : 0;
        // Only pixels wholly present in the data are converted, at most width; the rest of the row
        // is zeroed below.
        const int whole = static_cast<int>(std::min<std::size_t>(have / bytesPerPixel, h.width));
        const std::uint8_t* s = data.data() + offset;
        for (int x = 0; x < whole; ++x, s += bytesPerPixel, d += 3) {
            std::uint32_t v = s[0] | (s[1] << 8);
            if (bytesPerPixel == 4)
                v |= (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
            d[0] = blue(v);
            d[1] = green(v);
            d[2] = red(v);
        }
        // d has already moved past the converted pixels, so this zeroes just the remaining width −
        // whole pixels, 3 bytes each.
        std::memset(d, 0, static_cast<std::size_t>(h.width - whole) * 3);
    }
}

// RLE8 and RLE4 into a zeroed 24-bit raster. Runs past a row's end are
// clipped; an end-of-picture code, a move below the last row or the end of
// the data stops decoding, leaving the pixels not reached black.
void decodeRunLength(std::span<const std::uint8_t> data, const Header& h, const std::vector<Color>& table,
                     Raster& out)
{
    const bool rle4 = h.compression == bmp::kCompressionRle4;
    const BgrTable colors = bgrTable(table);
    const std::size_t n = data.size();
    const int width = h.width;
    int x = 0;
    int y = 0;
    // readHeader refuses top-down run-length files, so decoding always starts on the picture's
    // last row.
    std::uint8_t* row = out.row(h.height - 1);
    // Pixels past the row's end are dropped and x stays at width, which clips every kind of run.
    auto put = [&](unsigned index) {
        if (x < width) {
            std::memcpy(row + static_cast<std::size_t>(x) * 3, colors[index].data(), 3);
            ++x;
        }
    };
    // Returns false once y moves past the last row; row is then left pointing at the old row and
    // the caller stops.
    auto nextRow = [&](int rows) {
        checkDeadline();
        y += rows;
        if (y < h.height)
            row = out.row(h.height - 1 - y);
        return y < h.height;
    };

    std::size_t i = 0;
    // Data is read in two-byte pairs; a lone trailing byte is ignored.
    while (i + 1 < n) {
        const unsigned count = data[i];
        const unsigned code = data[i + 1];
        i += 2;
        // An encoded run repeats code; in RLE4 the two nibbles alternate, high first, so count 5
        // with code 0x12 gives 1, 2, 1, 2, 1.
        if (count != 0) {
            const int before = x;
            if (rle4) {
                for (unsigned k = 0; k < count && x < width; ++k)
                    put((k & 1) ? (code & 0x0F) : (code >> 4));
            } else {
                for (unsigned k = 0; k < count && x < width; ++k)
                    put(code);
            }
            x = std::min(width, before + static_cast<int>(count));
        } else if (code == 0) {
            // End of line: back to the row's start, one row down.
            x = 0;
            if (!nextRow(1))
                return;
        } else if (code == 1) {
            return;
        } else if (code == 2) {
            if (i + 1 >= n)
                return;
            x = std::min(width, x + data[i]);
            const int down = data[i + 1];
            i += 2;
            if (down != 0 && !nextRow(down))
                return;
        } else {
            // Absolute run of code literal pixels; RLE4 packs two per byte, so code 5 reads 3
            // bytes and skips the last low nibble, as 2k + 1 < code fails at k 2.
            const std::size_t bytes = rle4 ? (code + 1) / 2 : code;
            const std::size_t have = std::min(bytes, n - i);
            const int before = x;
            for (std::size_t k = 0; k < have && x < width; ++k) {
                if (rle4) {
                    put(data[i + k] >> 4);
                    if (2 * k + 1 < code)
                        put(data[i + k] & 0x0F);
                } else {
                    put(data[i + k]);
                }
            }
            // Literal bytes cut short by the data's end stop decoding after the pixels that were
            // there.
            if (have < bytes)
                return;
            x = std::min(width, before + static_cast<int>(code));
            // Literal bytes are padded to an even count: 3 bytes advance i by 4, 4 bytes by 4.
            i += (bytes + 1) & ~std::size_t{1};
        }
    }
}

}  // namespace

bool Header::isCore() const
{
    return headerSize == bmp::kCoreHeaderSize;
}

bool Header::isRunLength() const
{
    return compression == bmp::kCompressionRle8 || compression == bmp::kCompressionRle4;
}

std::uint64_t Header::rowBytes() const
{
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits take 30 bytes, stored as (240 +
    // 31) / 32 × 4 = 32.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

Header readHeader(ByteReader& in)
{
    Header h;
    // Kept so that the seek below passes the fields of longer headers that are not read.
    const std::size_t start = in.position();
    h.headerSize = in.u32();
    std::int64_t height = 0;
    int planes = 0;
    if (h.headerSize == bmp::kCoreHeaderSize) {
        // The core header's width and height are unsigned 16-bit, so its rows are never top-down.
        h.width = in.u16();
        height = in.u16();
        planes = in.u16();
        h.bitCount = in.u16();
    } else if (h.headerSize >= bmp::kInfoHeaderSize) {
        h.width = in.i32();
        height = in.i32();
        planes = in.u16();
        h.bitCount = in.u16();
        h.compression = in.u32();
        h.imageSize = in.u32();
        in.skip(8);  // resolution
        h.colorsUsed = in.u32();
        in.skip(4);  // important colours
        if (h.headerSize >= bmp::kMaskHeaderSize) {
            h.redMask = in.u32();
            h.greenMask = in.u32();
            h.blueMask = in.u32();
        }
        // Moves to the header's stated end; a stated size beyond the data fails here.
        in.seek(start + std::uint64_t{h.headerSize});
    } else {
        in.fail();
    }

    // INT_MIN is refused because its negation would not fit an int.
    if (planes != 1 || h.width <= 0 || height == 0 || height == INT_MIN || !isDepth(h.bitCount))
        in.fail();
    h.topDown = height < 0;
    h.height = static_cast<int>(height < 0 ? -height : height);

    switch (h.compression) {
    case bmp::kCompressionNone:
        // Uncompressed 16- and 32-bit pixels always use the fixed 5-5-5 and 8-8-8 layouts,
        // replacing any masks read from the header.
        if (h.bitCount == 16) {
            h.redMask = bmp::kRed555;
            h.greenMask = bmp::kGreen555;
            h.blueMask = bmp::kBlue555;
        } else if (h.bitCount == 32) {
            h.redMask = bmp::kRed888;
            h.greenMask = bmp::kGreen888;
            h.blueMask = bmp::kBlue888;
        }
        break;
    case bmp::kCompressionRle8:
    case bmp::kCompressionRle4:
        // RLE8 needs 8 bits and RLE4 needs 4; neither may be top-down.
        if (h.bitCount != (h.compression == bmp::kCompressionRle8 ? 8 : 4) || h.topDown)
            in.fail();
        break;
    case bmp::kCompressionBitFields:
    case bmp::kCompressionAlphaBitFields: {
        if (h.bitCount != 16 && h.bitCount != 32)
            in.fail();
        const bool alpha = h.compression == bmp::kCompressionAlphaBitFields;
        const std::uint32_t inHeader = alpha ? bmp::kAlphaMaskHeaderSize : bmp::kMaskHeaderSize;
        // Masks a short header cannot hold follow it as separate fields; with alpha bit fields a
        // fourth, alpha mask follows and is passed over.
        if (h.headerSize < inHeader) {
            h.redMask = in.u32();
            h.greenMask = in.u32();
            h.blueMask = in.u32();
            if (alpha)
                in.skip(4);
        }
        break;
    }
    default: in.fail();
    }
    return h;
}

std::vector<Color> readColorTable(ByteReader& in, const Header& h)
{
    std::uint64_t count = h.colorsUsed;
    // A count of 0 at 8 bits or fewer means the full table: 2, 16 or 256 entries.
    if (count == 0 && h.bitCount <= 8)
        count = std::uint64_t{1} << h.bitCount;
    // Core tables store 3 bytes per entry, the others 4.
    const std::uint64_t entrySize = h.isCore() ? 3 : 4;
    // The whole stated table must lie in the data, counting entries that are skipped.
    if (count > in.remaining() / entrySize)
        in.fail();
    // Entries past what the depth can index, and every entry at depths above 8, are read past
    // without being kept.
    const std::uint64_t kept = h.bitCount <= 8 ? std::min(count, std::uint64_t{1} << h.bitCount) : 0;
    std::vector<Color> table;
    table.reserve(static_cast<std::size_t>(kept));
    for (std::uint64_t i = 0; i < kept; ++i) {
        const auto e = in.bytes(entrySize);
        // Entries are stored blue, green, red.
        table.push_back(makeColor(e[2], e[1], e[0]));
    }
    // Skipping the rest leaves the position at the table's end, where readLayout measures the
    // start of the pixel data.
    in.skip((count - kept) * entrySize);
    return table;
}

bool Header::hasStandardMasks() const
{
    if (bitCount == 16)
        return redMask == bmp::kRed555 && greenMask == bmp::kGreen555 && blueMask == bmp::kBlue555;
    if (bitCount == 32)
        return redMask == bmp::kRed888 && greenMask == bmp::kGreen888 && blueMask == bmp::kBlue888;
    // Depths of 8 bits or fewer have no masks and count as standard.
    return true;
}

PixelFormat storedFormat(const Header& h)
{
    switch (h.bitCount) {
    case 1: return PixelFormat::Indexed1;
    case 4: return PixelFormat::Indexed4;
    case 8: return PixelFormat::Indexed8;
    // Masks that match no raster format are widened to 24 bits by convertBitFields.
    case 16: return h.hasStandardMasks() ? PixelFormat::Rgb555 : PixelFormat::Bgr24;
    case 32: return h.hasStandardMasks() ? PixelFormat::Bgrx32 : PixelFormat::Bgr24;
    default: return PixelFormat::Bgr24;
    }
}

Raster decodePixels(std::span<const std::uint8_t> data, const Header& h, std::vector<Color> table)
{
    if (h.isRunLength()) {
        Raster out(h.width, h.height, PixelFormat::Bgr24);
        // Zeroed first because decodeRunLength leaves pixels its runs skip untouched, so they come
        // out black.
        std::memset(out.data(), 0, out.stride() * static_cast<std::size_t>(h.height));
        decodeRunLength(data, h, table, out);
        return out;
    }

    const PixelFormat format = storedFormat(h);
    Raster out(h.width, h.height, format);
    // Non-standard masks occur only at 16 and 32 bits, so the converted picture needs no colour
    // table.
    if (!h.hasStandardMasks()) {
        convertBitFields(data, h, out);
    } else {
        copyRows(data, h, out);
        if (isIndexed(format))
            out.palette() = std::move(table);
    }
    return out;
}

}  // namespace qv::dib
