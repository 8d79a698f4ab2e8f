// Windows bitmap writer: file header, information header, colour table for
// indexed pictures, rows bottom-up.
#include "codecs/bmp_write.h"

#include <array>
#include <cstring>

#include "codecs/bmp_format.h"
#include "codecs/indexed_palette.h"
#include "base/error.h"

namespace qv {

namespace {

// Stores the low 16 bits of v as two bytes, low byte first; anything above bit 15 is dropped by
// the casts.
void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Four little-endian bytes, low half first: 0x00012345 goes out as 45 23 01 00.
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Writes a 24-bit or indexed raster at its own depth.
void writeBitmap(const Raster& picture, ByteSink& sink)
{
    const bool indexed = isIndexed(picture.format());
    const std::vector<Color> palette = indexed ? paletteForIndexes(picture, false) : std::vector<Color>();

    const std::uint64_t stride = picture.stride();
    const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(picture.height());
    // The pixel data follows both headers and the colour table, whose entries take 4 bytes each,
    // so 256 entries move it 1024 bytes further.
    const std::uint64_t dataOffset = bmp::kFileHeaderSize + bmp::kInfoHeaderSize + 4 * palette.size();
    // The size and offset fields hold 32 bits, so a file whose total would not fit is refused
    // before anything reaches the sink.
    if (dataOffset + imageSize > 0xFFFFFFFFu)
        throw Error("Bitmap too large for the file format");

    sink.expectExactSize(static_cast<std::size_t>(dataOffset + imageSize));
    // Zero-initialised, so the fields not set below (reserved, resolution, important colours) go
    // out as 0.
    std::array<std::uint8_t, bmp::kFileHeaderSize + bmp::kInfoHeaderSize> header{};
    std::uint8_t* h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<std::uint32_t>(dataOffset + imageSize));
    put32(h + 10, static_cast<std::uint32_t>(dataOffset));
    put32(h + 14, bmp::kInfoHeaderSize);
    put32(h + 18, static_cast<std::uint32_t>(picture.width()));
    // A positive height tells readers the rows are stored bottom-up, as the loop below writes
    // them.
    put32(h + 22, static_cast<std::uint32_t>(picture.height()));
    put16(h + 26, 1);
    put16(h + 28, static_cast<std::uint32_t>(picture.bitsPerPixel()));
    put32(h + 30, bmp::kCompressionNone);
    put32(h + 34, static_cast<std::uint32_t>(imageSize));
    // The colours-used field states the table's true length, so a reader takes exactly these
    // entries rather than the full count for the depth.
    put32(h + 46, static_cast<std::uint32_t>(palette.size()));
    sink.write(h, header.size());

    if (!palette.empty()) {
        // Each entry is blue, green, red and a fourth byte left at 0.
        std::vector<std::uint8_t> table(4 * palette.size(), 0);
        for (std::size_t i = 0; i < palette.size(); ++i) {
            table[4 * i] = static_cast<std::uint8_t>(blueOf(palette[i]));
            table[4 * i + 1] = static_cast<std::uint8_t>(greenOf(palette[i]));
            table[4 * i + 2] = static_cast<std::uint8_t>(redOf(palette[i]));
        }
        sink.write(table.data(), table.size());
    }

    // Stored rows already carry the file's padding, but its bytes (and the
    // bits past the last packed pixel) may hold anything: they go out zeroed.
    // The whole bytes of a row are sent straight from the picture.
    const std::size_t usedBits = static_cast<std::size_t>(picture.width()) * picture.bitsPerPixel();
    // For 10 pixels at 1 bit: usedBits 10, whole 1, partBits 2, and the tail carries the partial
    // byte plus the row's padding.
    const std::size_t whole = usedBits / 8;
    const unsigned partBits = static_cast<unsigned>(usedBits % 8);
    std::vector<std::uint8_t> tail(picture.stride() - whole, 0);
    // Bottom row first, matching the positive height in the header.
    for (int y = picture.height() - 1; y >= 0; --y) {
        checkDeadline();
        const std::uint8_t* row = picture.row(y);
        if (whole != 0)
            sink.write(row, whole);
        if (partBits != 0)
            tail[0] = static_cast<std::uint8_t>(row[whole] & (0xFF00u >> partBits));
        if (!tail.empty())
            sink.write(tail.data(), tail.size());
    }
}

}  // namespace

void EncodeBmp(const Raster& picture, ByteSink& sink)
{
    // An empty raster makes no call on the sink, not even expectExactSize.
    if (picture.empty())
        return;
    const PixelFormat format = picture.format();
    if (format == PixelFormat::Bgr24 || isIndexed(format)) {
        writeBitmap(picture, sink);
        return;
    }
    // writeBitmap takes only 24-bit or indexed rasters, so other formats are converted to 24 bits
    // first.
    Raster converted = picture.copy();
    converted.convertTo24();
    writeBitmap(converted, sink);
}

}  // namespace qv
