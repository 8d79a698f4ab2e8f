// GIF writer: header, global colour table, one image, trailer.
#include "codecs/gif_write.h"

#include <vector>

#include "codecs/gif_format.h"
#include "codecs/gif_lzw.h"
#include "codecs/indexed_palette.h"
#include "codecs/palette_reduce.h"
#include "base/error.h"

namespace qv {

namespace {

// Little-endian bytes into a buffer sized in advance.
class HeaderWriter {
public:
    explicit HeaderWriter(std::size_t size) : bytes_(size) {}
    void put8(unsigned v) { bytes_[at_++] = static_cast<std::uint8_t>(v); }
    void put16(unsigned v)
    {
        put8(v & 0xFF);
        put8(v >> 8);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Writes an indexed raster whose palette has 2^bits entries.
void writeIndexedGif(const Raster& picture, const std::vector<Color>& palette, ByteSink& sink)
{
    const int bits = picture.bitsPerPixel();
    const int minCodeSize = bits < 2 ? 2 : bits;
    const auto width = static_cast<unsigned>(picture.width());
    const auto height = static_cast<unsigned>(picture.height());

    // Screen descriptor 13 bytes, colour table, image descriptor 10 bytes,
    // minimum code size 1 byte.
    HeaderWriter head(13 + 3 * palette.size() + 11);
    for (const char c : gif::kSignature87a)
        head.put8(static_cast<unsigned char>(c));
    head.put16(width);
    head.put16(height);
    // Colour resolution and table size are both bits per pixel - 1.
    head.put8(gif::kGlobalTablePresent | ((bits - 1) << 4) | (bits - 1));
    head.put8(0);  // background colour index
    head.put8(0);  // pixel aspect ratio
    for (const Color c : palette) {
        head.put8(static_cast<unsigned>(redOf(c)));
        head.put8(static_cast<unsigned>(greenOf(c)));
        head.put8(static_cast<unsigned>(blueOf(c)));
    }
    head.put8(gif::kImageSeparator);
    head.put16(0);  // left
    head.put16(0);  // top
    head.put16(width);
    head.put16(height);
    head.put8(0);  // no local colour table, not interlaced
    head.put8(static_cast<unsigned>(minCodeSize));
    // At most 12 bits per pixel, plus a length byte per 255 data bytes.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    sink.expectSize(head.bytes().size() + pixels * 3 / 2 + pixels / 170 + 16);
    sink.write(head.bytes().data(), head.bytes().size());

    GifLzwEncoder lzw(minCodeSize, sink);
    if (bits == 8) {
        for (int y = 0; y < picture.height(); ++y) {
            checkDeadline();
            lzw.add(picture.row(y), static_cast<std::size_t>(picture.width()));
        }
    } else {
        // Packed rows are unpacked to one index per byte, leftmost pixel in
        // the high bits.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()));
        const unsigned pixelMask = (1u << bits) - 1;
        for (int y = 0; y < picture.height(); ++y) {
            checkDeadline();
            const std::uint8_t* packed = picture.row(y);
            for (int x = 0; x < picture.width(); ++x) {
                const int bit = x * bits;
                const int shift = 8 - bits - (bit & 7);
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((packed[bit >> 3] >> shift) &
                                                                             pixelMask);
            }
            lzw.add(row.data(), row.size());
        }
    }
    lzw.finish();
    sink.write(&gif::kTrailer, 1);
}

}  // namespace

void EncodeGif(const Raster& picture, ByteSink& sink)
{
    if (picture.empty())
        throw Error("No GIF Data to write");
    if (picture.width() > gif::kMaxDimension || picture.height() > gif::kMaxDimension)
        throw Error("Picture too large for the GIF format");
    if (isIndexed(picture.format())) {
        writeIndexedGif(picture, paletteForIndexes(picture, true), sink);
        return;
    }
    Raster reduced;
    if (picture.format() == PixelFormat::Bgr24) {
        reduced = ReduceToPalette(picture);
    } else {
        Raster converted = picture.copy();
        converted.convertTo24();
        reduced = ReduceToPalette(converted);
    }
    writeIndexedGif(reduced, reduced.palette(), sink);
}

}  // namespace qv
