// Targa reader.
//
// Accepted image types: 1 and 9 (colour-mapped, 8 bits a pixel, 24-bit map
// entries), 2 and 10 (true colour, 16, 24 or 32 bits), 3 and 11 (grey, 8
// bits); the second of each pair is run-length coded, with packets that may
// cross row ends. 16-bit pixels are 5-5-5 with each channel shifted left by
// three bits and the top bit ignored; alpha bytes are dropped. Rows run
// bottom-up unless descriptor bit 5 says top-down; the right-to-left bit is
// ignored. Map entries go to the indexes from the first map index on; other
// indexes are black.
// Tolerates: bytes after the picture's data, map entries past index 255
// (dropped).
// Fails with "gbm_read_header failed." on anything else in the header or an
// identification field or colour map cut short, and "gbm_read_data failed."
// when the pixel data ends before the picture does (checked before the
// picture is allocated where the data cannot possibly suffice).
#include "codecs/tga_read.h"

#include <array>
#include <cstring>

#include "codecs/byte_reader.h"
#include "codecs/file_bytes.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr const char* kHeaderFailed = "gbm_read_header failed.";
constexpr const char* kDataFailed = "gbm_read_data failed.";
constexpr std::uint64_t kMaxPacketPixels = 128;

using BgrTable = std::array<std::array<std::uint8_t, 3>, 256>;

struct Header {
    int imageType = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    bool topDown = false;
    bool runLength = false;
};

// Pixel values of one depth, converted to blue, green, red.
struct PixelConverter {
    int bytes = 0;
    const BgrTable* table = nullptr;

    void operator()(const std::uint8_t* s, std::uint8_t* d) const
    {
        switch (bytes) {
        case 1: std::memcpy(d, (*table)[s[0]].data(), 3); break;
        case 2: {
            const unsigned v = s[0] | (s[1] << 8);
            d[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
            d[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
            d[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
            break;
        }
        default:
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            break;
        }
    }
};

std::uint8_t* rowOf(Raster& out, const Header& h, int fileRow)
{
    return out.row(h.topDown ? fileRow : h.height - 1 - fileRow);
}

void readRaw(std::span<const std::uint8_t> data, const Header& h, const PixelConverter& convert, Raster& out)
{
    const std::size_t rowBytes = static_cast<std::size_t>(h.width) *
                                 static_cast<std::size_t>(h.bytesPerPixel);
    for (int r = 0; r < h.height; ++r) {
        const std::uint8_t* s = data.data() + static_cast<std::size_t>(r) * rowBytes;
        std::uint8_t* d = rowOf(out, h, r);
        if (h.bytesPerPixel == 3) {
            std::memcpy(d, s, rowBytes);
            continue;
        }
        for (int x = 0; x < h.width; ++x, s += h.bytesPerPixel, d += 3)
            convert(s, d);
    }
}

void readRunLength(std::span<const std::uint8_t> data, const Header& h, const PixelConverter& convert,
                   Raster& out)
{
    const std::size_t bpp = static_cast<std::size_t>(h.bytesPerPixel);
    std::size_t in = 0;
    int x = 0;
    int r = 0;
    std::uint8_t* d = rowOf(out, h, 0);
    auto advance = [&] {
        d += 3;
        if (++x == h.width) {
            x = 0;
            checkDeadline();
            if (++r < h.height)
                d = rowOf(out, h, r);
        }
    };
    while (r < h.height) {
        if (in >= data.size())
            throw Error(kDataFailed);
        const std::uint8_t packet = data[in++];
        const int count = (packet & 0x7F) + 1;
        if (packet & 0x80) {
            if (bpp > data.size() - in)
                throw Error(kDataFailed);
            const std::uint8_t* value = data.data() + in;
            in += bpp;
            for (int k = 0; k < count && r < h.height; ++k) {
                convert(value, d);
                advance();
            }
        } else {
            for (int k = 0; k < count && r < h.height; ++k) {
                if (bpp > data.size() - in)
                    throw Error(kDataFailed);
                convert(data.data() + in, d);
                in += bpp;
                advance();
            }
        }
    }
}

}  // namespace

Raster DecodeTgaData(std::span<const std::uint8_t> file)
{
    ByteReader in(file, kHeaderFailed);
    const std::uint8_t idLength = in.u8();
    const std::uint8_t mapType = in.u8();
    Header h;
    h.imageType = in.u8();
    const int mapFirst = in.u16();
    const int mapLength = in.u16();
    const int mapEntryBits = in.u8();
    in.skip(4);  // origin
    h.width = in.u16();
    h.height = in.u16();
    const int bits = in.u8();
    const std::uint8_t descriptor = in.u8();
    h.topDown = (descriptor & 0x20) != 0;
    h.runLength = h.imageType >= 9;
    h.bytesPerPixel = bits / 8;

    bool accepted = false;
    switch (h.imageType) {
    case 1:
    case 9: accepted = bits == 8 && mapType == 1 && mapEntryBits == 24; break;
    case 2:
    case 10: accepted = bits == 16 || bits == 24 || bits == 32; break;
    case 3:
    case 11: accepted = bits == 8; break;
    default: break;
    }
    if (!accepted || h.width < 1 || h.height < 1)
        in.fail();

    in.skip(idLength);
    BgrTable table{};
    if (mapType != 0) {
        const int entryBits = mapEntryBits == 15 ? 16 : mapEntryBits;
        const std::uint64_t mapBytes = static_cast<std::uint64_t>(entryBits) *
                                       static_cast<std::uint64_t>(mapLength) / 8;
        const auto map = in.bytes(mapBytes);
        if (h.imageType == 1 || h.imageType == 9) {
            for (int i = 0; i < mapLength && mapFirst + i < 256; ++i)
                table[static_cast<std::size_t>(mapFirst + i)] = {map[3 * i], map[3 * i + 1], map[3 * i + 2]};
        }
    }
    if (h.imageType == 3 || h.imageType == 11) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto g = static_cast<std::uint8_t>(i);
            table[i] = {g, g, g};
        }
    }

    const std::span<const std::uint8_t> data = in.rest();
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    const std::uint64_t enough = h.runLength ? (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels *
                                                   (1 + h.bytesPerPixel)
                                             : pixels * static_cast<std::uint64_t>(h.bytesPerPixel);
    if (enough > data.size())
        throw Error(kDataFailed);

    Raster out(h.width, h.height, PixelFormat::Bgr24);
    const PixelConverter convert{h.bytesPerPixel, &table};
    if (h.runLength)
        readRunLength(data, h, convert, out);
    else
        readRaw(data, h, convert, out);
    return out;
}

void DecodeTga(const FileHandle& file, Raster& target)
{
    const FileBytes bytes(file);
    target = DecodeTgaData(bytes.bytes());
}

}  // namespace qv
