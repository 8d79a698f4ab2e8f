// Decoding of the bitmaps in metafile records.
#include "metafile/dib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "metafile/record.h"
#include "base/error.h"

namespace qv::metafile {

namespace {

// Height is made positive with its direction in bottomUp, and readDibHeader fills the masks for
// every depth.
struct DibHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0, height = 0;
    bool bottomUp = true;
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool hasMasks = false;
};

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

DibHeader readDibHeader(RecordReader& in)
{
    DibHeader h;
    h.size = in.u32();
    // A 12-byte core header has 16-bit sizes and no compression; 40 bytes or more give 32-bit
    // sizes, compression and colour count, colour masks from 52 bytes and an alpha mask from 56.
    if (h.size == 12) {
        h.width = in.u16();
        h.height = in.u16();
        in.u16();
        h.bitCount = in.u16();
    } else if (h.size >= 40) {
        h.width = in.i32();
        h.height = in.i32();
        in.u16();
        h.bitCount = in.u16();
        h.compression = in.u32();
        in.skip(12);
        h.colorsUsed = in.u32();
        in.u32();
        if (h.size >= 52) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = in.u32();
            h.hasMasks = true;
            if (h.size >= 56)
                h.masks[3] = in.u32();
        }
        // Skips fields of larger header versions, so the colour table starts right after the
        // header.
        in.seek(h.size);
    } else {
        throw BadRecord();
    }
    if (h.height < 0) {
        h.height = -h.height;
        h.bottomUp = false;
    }
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    // Run-length data must be bottom-up.
    if (h.width <= 0 || h.height <= 0 || (rle && !h.bottomUp))
        throw BadRecord();
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: throw BadRecord();
    }
    // Run-length compression must match its depth: RLE8 only at 8 bits, RLE4 only at 4.
    if (h.compression != kRgb && h.compression != kBitFields && h.compression != kAlphaBitFields &&
        !(h.compression == kRle8 && h.bitCount == 8) && !(h.compression == kRle4 && h.bitCount == 4))
        throw BadRecord();
    // Masks after a 40-byte header follow it directly: three, or four for alpha bit fields.
    if ((h.compression == kBitFields || h.compression == kAlphaBitFields) && h.size < 52) {
        for (int i = 0; i < (h.compression == kAlphaBitFields ? 4 : 3); ++i)
            h.masks[i] = in.u32();
        h.hasMasks = true;
    }
    // Uncompressed data ignores header masks and uses 5-5-5 for 16 bits and 8-8-8 otherwise, with
    // no alpha mask.
    if (!h.hasMasks || h.compression == kRgb) {
        if (h.bitCount == 16) {
            h.masks[0] = 0x7C00;
            h.masks[1] = 0x03E0;
            h.masks[2] = 0x001F;
        } else {
            h.masks[0] = 0xFF0000;
            h.masks[1] = 0x00FF00;
            h.masks[2] = 0x0000FF;
        }
        h.masks[3] = 0;
    }
    return h;
}

std::vector<Color> readColorTable(RecordReader& in, const DibHeader& h, int usage, const Palette& palette)
{
    std::vector<Color> table;
    if (h.bitCount > 8)
        return table;
    const std::uint32_t full = 1u << h.bitCount;
    // The table is always full size, so every index the bits can hold is valid; entries past
    // colorsUsed stay black, and a larger colorsUsed is cut to the full size.
    const std::uint32_t count = h.colorsUsed == 0 ? full : std::min(h.colorsUsed, full);
    table.assign(full, kBlack);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Palette usage stores 16-bit palette indices, black when out of range; other entries are
        // blue, green, red plus a pad byte that core headers lack.
        if (usage == kDibPaletteColors) {
            const std::uint16_t index = in.u16();
            table[i] = index < palette.colors.size() ? palette.colors[index] : kBlack;
        } else {
            const std::uint8_t b = in.u8(), g = in.u8(), r = in.u8();
            if (h.size != 12)
                in.u8();
            table[i] = makeColor(r, g, b);
        }
    }
    return table;
}

// Value of a masked channel scaled to 0..255.
int channel(std::uint32_t value, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    // Shift to the mask's lowest bit, then scale by the field's largest value: mask 0x7C00 has
    // shift 10 and max 31, so a field of 16 gives 16 × 255 / 31 = 131.
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const std::uint64_t max = mask >> shift;
    return static_cast<int>(static_cast<std::uint64_t>((value & mask) >> shift) * 255 / max);
}

void setPixel(std::uint8_t* row, std::int64_t x, Color c)
{
    row[x * 3] = static_cast<std::uint8_t>(blueOf(c));
    row[x * 3 + 1] = static_cast<std::uint8_t>(greenOf(c));
    row[x * 3 + 2] = static_cast<std::uint8_t>(redOf(c));
}

void decodeRows(const DibHeader& h, std::span<const std::uint8_t> bits, const std::vector<Color>& table,
                Bitmap& out)
{
    const int w = static_cast<int>(h.width), height = static_cast<int>(h.height);
    // Rows are padded to four bytes: 10 pixels at 4 bits take 40 bits, rounded to 64, so 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(w) * static_cast<std::size_t>(h.bitCount) + 31) /
                               32 * 4;
    // 32-bit uncompressed data (alpha in the top byte) or an alpha mask gives an alpha plane that
    // starts opaque.
    const bool alpha = h.bitCount == 32 && (h.compression == kRgb || h.masks[3] != 0);
    if (alpha)
        out.alpha.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(height), 255);
    const std::uint32_t alphaMask = h.compression == kRgb ? 0xFF000000 : h.masks[3];
    for (int stored = 0; stored < height; ++stored) {
        // Rows the data doesn't hold stay black.
        if (bits.size() / stride <= static_cast<std::size_t>(stored))
            break;
        const std::uint8_t* src = bits.data() + static_cast<std::size_t>(stored) * stride;
        const int y = h.bottomUp ? height - 1 - stored : stored;
        std::uint8_t* dst = out.pixels.row(y);
        switch (h.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int per = 8 / h.bitCount;
            const unsigned mask = (1u << h.bitCount) - 1;
            for (int x = 0; x < w; ++x) {
                // Pixels fill each byte from its high bits: at 4 bits, x = 1 has shift 0, the low
                // nibble.
                const int shift = 8 - h.bitCount * (x % per + 1);
                setPixel(dst, x, table[(src[x / per] >> shift) & mask]);
            }
            break;
        }
        // 24-bit data is already blue, green, red, the raster's order.
        case 24: std::memcpy(dst, src, static_cast<std::size_t>(w) * 3); break;
        case 16:
        case 32: {
            const int bytes = h.bitCount / 8;
            std::uint8_t* a = alpha ? out.alpha.data() +
                                          static_cast<std::size_t>(y) * static_cast<std::size_t>(w)
                                    : nullptr;
            for (int x = 0; x < w; ++x) {
                std::uint32_t v = src[x * bytes] | (src[x * bytes + 1] << 8);
                if (bytes == 4)
                    v |= static_cast<std::uint32_t>(src[x * 4 + 2]) << 16 |
                         static_cast<std::uint32_t>(src[x * 4 + 3]) << 24;
                setPixel(dst, x,
                         makeColor(channel(v, h.masks[0]), channel(v, h.masks[1]), channel(v, h.masks[2])));
                if (a)
                    a[x] = static_cast<std::uint8_t>(channel(v, alphaMask));
            }
            break;
        }
        default: break;
        }
    }
}

// Byte pairs: a non-zero count repeats value (RLE4 alternating nibbles); a zero count escapes with
// 0 end of row, 1 end of bitmap, 2 a move by the next two bytes, 3 or more a literal run. Decoding
// stops when the data runs out or past the top row.
void decodeRunLength(const DibHeader& h, std::span<const std::uint8_t> bits, const std::vector<Color>& table,
                     Bitmap& out)
{
    const bool four = h.compression == kRle4;
    const std::int64_t w = h.width, height = h.height;
    std::int64_t x = 0, y = 0;  // y counts stored rows from the bottom
    std::size_t i = 0;
    auto put = [&](unsigned index) {
        // Pixels past the width or height are dropped but still advance x; y counts from the
        // bottom row.
        if (x < w && y < height)
            setPixel(out.pixels.row(static_cast<int>(height - 1 - y)), x, table[index & (four ? 15 : 255)]);
        ++x;
    };
    while (i + 1 < bits.size() && y < height) {
        const std::uint8_t count = bits[i], value = bits[i + 1];
        i += 2;
        if (count > 0) {
            // A run stops at the row end instead of wrapping.
            for (unsigned k = 0; k < count && x < w; ++k)
                put(four ? (k % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 1 >= bits.size())
                break;
            x += bits[i];
            y += bits[i + 1];
            i += 2;
        } else {
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            if (bytes > bits.size() - i)
                break;
            for (unsigned k = 0; k < value; ++k)
                put(four ? (k % 2 ? bits[i + k / 2] & 15 : bits[i + k / 2] >> 4) : bits[i + k]);
            // Literal runs are padded to an even byte count: 5 RLE4 pixels take 3 bytes, and 4 are
            // skipped.
            i += (bytes + 1) & ~std::size_t{1};
        }
    }
}

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putColor(std::vector<std::uint8_t>& out, Color c)
{
    out.push_back(static_cast<std::uint8_t>(blueOf(c)));
    out.push_back(static_cast<std::uint8_t>(greenOf(c)));
    out.push_back(static_cast<std::uint8_t>(redOf(c)));
    out.push_back(0);
}

// The 16 colours of 4-bit device bitmaps.
constexpr Color kStandardColors[16] = {
    makeColor(0, 0, 0),       makeColor(128, 0, 0),   makeColor(0, 128, 0),   makeColor(128, 128, 0),
    makeColor(0, 0, 128),     makeColor(128, 0, 128), makeColor(0, 128, 128), makeColor(192, 192, 192),
    makeColor(128, 128, 128), makeColor(255, 0, 0),   makeColor(0, 255, 0),   makeColor(255, 255, 0),
    makeColor(0, 0, 255),     makeColor(255, 0, 255), makeColor(0, 255, 255), makeColor(255, 255, 255)};

}  // namespace

// A device bitmap's type, width, height, row bytes, planes and depth precede its rows; it is
// rebuilt as a top-down device-independent bitmap and decoded by decodeDib.
Bitmap decodeDeviceBitmap(std::span<const std::uint8_t> bitmap, Color foreground, Color background,
                          const Palette& palette, WorkBudget& budget)
{
    RecordReader in(bitmap);
    in.u16();  // type
    const int width = in.i16(), height = in.i16(), rowBytes = in.i16();
    const int planes = in.u8(), bitsPerPixel = in.u8();
    // Requiring rowBytes to hold width × bits per pixel also keeps it above zero for the division
    // below.
    if (width <= 0 || height <= 0 || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
         bitsPerPixel != 32) ||
        static_cast<long long>(rowBytes) * 8 < static_cast<long long>(width) * bitsPerPixel)
        throw BadRecord();
    // The same picture as a top-down device-independent bitmap, whose rows
    // are padded to four bytes.
    std::vector<std::uint8_t> info;
    putU32(info, 40);
    putU32(info, static_cast<std::uint32_t>(width));
    putU32(info, static_cast<std::uint32_t>(-height));
    putU16(info, 1);
    putU16(info, static_cast<std::uint32_t>(bitsPerPixel));
    // Compression, image size, two resolutions, colours used and important colours are zero;
    // colours used 0 means a full table.
    for (int i = 0; i < 6; ++i)
        putU32(info, 0);
    // 1-bit: zero bits take the foreground, one bits the background; 4-bit uses the standard 16;
    // 8-bit the first 256 palette colours, black past its end.
    if (bitsPerPixel == 1) {
        putColor(info, foreground);
        putColor(info, background);
    } else if (bitsPerPixel == 4) {
        for (Color c : kStandardColors)
            putColor(info, c);
    } else if (bitsPerPixel == 8) {
        for (std::size_t i = 0; i < 256; ++i)
            putColor(info, i < palette.colors.size() ? palette.colors[i] : kBlack);
    }
    const std::size_t dibRow = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) +
                                31) /
                               32 * 4;
    const std::size_t rows = std::min(static_cast<std::size_t>(height),
                                      in.remaining() / static_cast<std::size_t>(rowBytes));
    // The budget is charged before the rows are allocated.
    budget.charge(rows * dibRow);
    std::vector<std::uint8_t> bits(rows * dibRow);
    for (std::size_t y = 0; y < rows; ++y) {
        const auto row = in.bytes(static_cast<std::uint64_t>(rowBytes));
        // Each row is cut, or left zero-padded, to the four-byte stride.
        std::copy_n(row.begin(), std::min(dibRow, row.size()),
                    bits.begin() + static_cast<std::ptrdiff_t>(y * dibRow));
    }
    return decodeDib(info, bits, kDibRgbColors, palette, budget);
}

// Core headers are always bottom-up; larger ones when the height after the width is positive.
bool dibIsBottomUp(std::span<const std::uint8_t> info)
{
    RecordReader in(info);
    const std::uint32_t size = in.u32();
    if (size < 40)
        return true;
    in.u32();
    return in.i32() > 0;
}

Bitmap decodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, int colorUsage,
                 const Palette& palette, WorkBudget& budget)
{
    RecordReader in(info);
    const DibHeader h = readDibHeader(in);
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    // Capping each side at 2^30 keeps the int casts below valid.
    if (h.width > (1 << 30) || h.height > (1 << 30) || pixels > pixelCeiling())
        throw BadRecord();
    budget.charge(pixels);
    const std::vector<Color> table = readColorTable(in, h, colorUsage, palette);
    Bitmap out;
    out.pixels = Raster(static_cast<int>(h.width), static_cast<int>(h.height));
    std::memset(out.pixels.data(), 0, out.pixels.stride() * static_cast<std::size_t>(out.pixels.height()));
    if (h.compression == kRle8 || h.compression == kRle4)
        decodeRunLength(h, bits, table, out);
    else
        decodeRows(h, bits, table, out);
    return out;
}

Bitmap decodePackedDib(std::span<const std::uint8_t> packed, int colorUsage, const Palette& palette,
                       WorkBudget& budget)
{
    RecordReader in(packed);
    const DibHeader h = readDibHeader(in);
    // The table is read only to find where the bits begin; decodeDib parses header and table
    // again.
    readColorTable(in, h, colorUsage, palette);
    const std::size_t infoSize = in.position();
    return decodeDib(packed.subspan(0, infoSize), packed.subspan(infoSize), colorUsage, palette, budget);
}

}  // namespace qv::metafile
