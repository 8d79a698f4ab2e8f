// PCX and DCX readers.
//
// PCX: the 128-byte header, run-length data from byte 128 and, for 8-bit
// pictures, the 256-colour palette behind a byte 12 at the end of the file.
// Accepted pixel layouts (bits per plane, planes): (1, 1), (1, 4), (4, 1),
// (8, 1), (8, 3). A run may continue into the next line; lines longer than
// the picture's width (the bytes-per-line word) have their extra bytes
// dropped. 1-bit pictures are black and white whatever the header palette
// says. Tolerates: bytes after the picture's data.
// Fails with "gbm_read_header failed." on a bad header (or a missing 8-bit
// palette) and "gbm_read_data failed." when the data ends before the
// picture does, checked before the picture is allocated where the data
// cannot possibly suffice.
// DCX: the magic number, then page offsets; only page 1 is read, from its
// offset to page 2's offset or the end of the file. Fails with "The DCX file
// header is not valid" when the magic number or page 1 is missing or the
// page does not lie inside the file.
#include "codecs/pcx_read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/file_bytes.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr const char* kHeaderFailed = "gbm_read_header failed.";
constexpr const char* kDataFailed = "gbm_read_data failed.";
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteTrailer = 769;  // marker byte 12 and 256 x RGB
constexpr std::uint8_t kPaletteMarker = 12;
// The longest run one byte pair can code.
constexpr std::uint64_t kMaxRun = 63;
constexpr std::uint32_t kDcxMagic = 987654321;

struct Header {
    int bitsPerPlane = 0;
    int planes = 0;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

using BgrTable = std::array<std::array<std::uint8_t, 3>, 256>;

Header readHeader(std::span<const std::uint8_t> file)
{
    ByteReader in(file, kHeaderFailed);
    if (in.u8() != 10)
        in.fail();
    const std::uint8_t version = in.u8();
    if (version == 4 || version > 5)
        in.fail();
    if (in.u8() != 1)
        in.fail();
    Header h;
    h.bitsPerPlane = in.u8();
    const int xMin = in.u16();
    const int yMin = in.u16();
    const int xMax = in.u16();
    const int yMax = in.u16();
    in.seek(65);
    h.planes = in.u8();
    h.bytesPerLine = in.u16();
    in.seek(kHeaderSize);

    const int p = h.planes;
    const int b = h.bitsPerPlane;
    const bool layout = (b == 1 && (p == 1 || p == 4)) || (b == 4 && p == 1) ||
                        (b == 8 && (p == 1 || p == 3));
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    if (!layout || h.width <= 0 || h.height <= 0 ||
        static_cast<std::int64_t>(h.bytesPerLine) * 8 < static_cast<std::int64_t>(h.width) * b)
        in.fail();
    return h;
}

// The colour table for 1-, 4- and 8-bit pictures.
BgrTable colorTable(std::span<const std::uint8_t> file, const Header& h)
{
    BgrTable table{};
    const int bits = h.bitsPerPlane * h.planes;
    if (bits == 1) {
        table[1] = {255, 255, 255};
    } else if (bits == 4) {
        for (std::size_t i = 0; i < 16; ++i) {
            const std::uint8_t* e = file.data() + 16 + 3 * i;
            table[i] = {e[2], e[1], e[0]};
        }
    } else if (bits == 8) {
        if (file.size() < kHeaderSize + kPaletteTrailer ||
            file[file.size() - kPaletteTrailer] != kPaletteMarker)
            throw Error(kHeaderFailed);
        const std::uint8_t* e = file.data() + file.size() - kPaletteTrailer + 1;
        for (std::size_t i = 0; i < 256; ++i, e += 3)
            table[i] = {e[2], e[1], e[0]};
    }
    return table;
}

// One decoded line (every plane) into a 24-bit row.
void convertLine(const std::uint8_t* line, const Header& h, const BgrTable& table, std::uint8_t* d)
{
    const std::size_t plane = static_cast<std::size_t>(h.bytesPerLine);
    const int w = h.width;
    if (h.planes == 3) {
        for (int x = 0; x < w; ++x, d += 3) {
            d[0] = line[2 * plane + x];
            d[1] = line[plane + x];
            d[2] = line[x];
        }
    } else if (h.planes == 4) {
        for (int x = 0; x < w; ++x, d += 3) {
            const int shift = 7 - (x & 7);
            const std::size_t at = static_cast<std::size_t>(x >> 3);
            unsigned index = 0;
            for (int p = 0; p < 4; ++p)
                index |= ((line[p * plane + at] >> shift) & 1u) << p;
            std::memcpy(d, table[index].data(), 3);
        }
    } else if (h.bitsPerPlane == 1) {
        for (int x = 0; x < w; ++x, d += 3)
            std::memcpy(d, table[(line[x >> 3] >> (7 - (x & 7))) & 1].data(), 3);
    } else if (h.bitsPerPlane == 4) {
        for (int x = 0; x < w; ++x, d += 3)
            std::memcpy(d, table[(x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4)].data(), 3);
    } else {
        for (int x = 0; x < w; ++x, d += 3)
            std::memcpy(d, table[line[x]].data(), 3);
    }
}

}  // namespace

Raster DecodePcxData(std::span<const std::uint8_t> file)
{
    const Header h = readHeader(file);
    const BgrTable table = colorTable(file, h);
    const bool trailingPalette = h.bitsPerPlane * h.planes == 8;
    const std::size_t dataEnd = trailingPalette ? file.size() - kPaletteTrailer : file.size();
    const std::span<const std::uint8_t> data = file.subspan(kHeaderSize, dataEnd - kHeaderSize);

    const std::size_t lineBytes = static_cast<std::size_t>(h.bytesPerLine) *
                                  static_cast<std::size_t>(h.planes);
    if (static_cast<std::uint64_t>(lineBytes) * static_cast<std::uint64_t>(h.height) > data.size() * kMaxRun)
        throw Error(kDataFailed);

    Raster out(h.width, h.height, PixelFormat::Bgr24);
    std::vector<std::uint8_t> line(lineBytes);
    std::size_t in = 0;
    std::uint8_t runValue = 0;
    std::size_t runLeft = 0;
    for (int y = 0; y < h.height; ++y) {
        checkDeadline();
        std::size_t filled = 0;
        while (filled < lineBytes) {
            if (runLeft == 0) {
                if (in >= data.size())
                    throw Error(kDataFailed);
                const std::uint8_t b = data[in++];
                if ((b & 0xC0) == 0xC0) {
                    if (in >= data.size())
                        throw Error(kDataFailed);
                    runLeft = b & 0x3F;
                    runValue = data[in++];
                    continue;
                }
                runLeft = 1;
                runValue = b;
            }
            const std::size_t n = std::min(runLeft, lineBytes - filled);
            std::memset(line.data() + filled, runValue, n);
            filled += n;
            runLeft -= n;
        }
        convertLine(line.data(), h, table, out.row(y));
    }
    return out;
}

Raster DecodeDcxData(std::span<const std::uint8_t> file)
{
    ByteReader in(file, "The DCX file header is not valid");
    if (in.u32() != kDcxMagic)
        in.fail();
    const std::uint32_t first = in.u32();
    const std::uint32_t second = in.u32();
    const std::uint64_t end = second == 0 ? file.size() : second;
    if (first == 0 || first >= end || end > file.size())
        in.fail();
    return DecodePcxData(file.subspan(first, static_cast<std::size_t>(end - first)));
}

void DecodePcx(const FileHandle& file, Raster& target)
{
    const FileBytes bytes(file);
    target = DecodePcxData(bytes.bytes());
}

void DecodeDcx(const FileHandle& file, Raster& target)
{
    const FileBytes bytes(file);
    target = DecodeDcxData(bytes.bytes());
}

}  // namespace qv
