// Windows bitmap writer: file header, information header, rows bottom-up.
#include "codecs/bmp_write.h"

#include <array>
#include <cstring>

#include "codecs/bmp_format.h"
#include "draw/error.h"

namespace qv {

namespace {

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

void EncodeBmp(const Raster& picture, ByteSink& sink)
{
    if (picture.empty())
        return;
    if (picture.format() != PixelFormat::Bgr24)
        throw Error("Unsupported bitmap format");

    const std::uint64_t stride = picture.stride();
    const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(picture.height());
    const std::uint64_t dataOffset = bmp::kFileHeaderSize + bmp::kInfoHeaderSize;
    if (dataOffset + imageSize > 0xFFFFFFFFu)
        throw Error("Bitmap too large for the file format");

    std::array<std::uint8_t, bmp::kFileHeaderSize + bmp::kInfoHeaderSize> header{};
    std::uint8_t* h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<std::uint32_t>(dataOffset + imageSize));
    put32(h + 10, static_cast<std::uint32_t>(dataOffset));
    put32(h + 14, bmp::kInfoHeaderSize);
    put32(h + 18, static_cast<std::uint32_t>(picture.width()));
    put32(h + 22, static_cast<std::uint32_t>(picture.height()));
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 30, bmp::kCompressionNone);
    put32(h + 34, static_cast<std::uint32_t>(imageSize));
    sink.write(h, header.size());

    // Stored rows already carry the file's padding, but its bytes may hold
    // anything: each row goes out with its padding zeroed.
    const std::size_t used = static_cast<std::size_t>(picture.width()) * 3;
    std::vector<std::uint8_t> row(picture.stride(), 0);
    for (int y = picture.height() - 1; y >= 0; --y) {
        std::memcpy(row.data(), picture.row(y), used);
        sink.write(row.data(), row.size());
    }
}

}  // namespace qv
