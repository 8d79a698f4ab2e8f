// GIF reader.
//
// Reads every block of the file and decodes every image's LZW data; only the
// first image is kept and drawn, later ones are decoded without their pixels
// to check their data. Tolerates: zero bytes between blocks, a block
// introducer it does not know or the end of the file between blocks (both
// end the file), codes past the image's last pixel (dropped), colour indexes
// past the colour table (black), and damaged images: an LZW minimum code size
// outside 2..9 (clamped) or a code that names no string yet (decoding of that
// image stops there); a damaged image decodes as far as it goes and its
// pixels not reached keep index 0.
// Fails with "Stream read error" when the file ends inside a block, the LZW
// data of an image that is not damaged ends before its End code, the file
// holds no image or its first image has no size, "Unrecognized extension
// block: %.2x" on an unknown extension label, "Wrong number of colors; must
// be a power of 2" when the first image has no colour table.
#include "codecs/gif_read.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/file_bytes.h"
#include "codecs/gif_lzw.h"
#include "codecs/overlay_canvas.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr std::uint8_t kImageIntroducer = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kPlainTextLabel = 0x01;
constexpr std::uint8_t kApplicationLabel = 0xFF;

struct GraphicControl {
    bool transparent = false;
    std::uint8_t transparentIndex = 0;
};

struct FirstImage {
    int width = 0;
    int height = 0;
    std::vector<Color> table;
    std::optional<GraphicControl> control;
    PixelBuffer indexes;  // width x height, rows top to bottom
};

std::vector<Color> readColorTable(ByteReader& in, unsigned sizeField)
{
    const std::size_t count = std::size_t{2} << (sizeField & 7);
    const auto bytes = in.bytes(count * 3);
    std::vector<Color> table(count);
    for (std::size_t i = 0; i < count; ++i)
        table[i] = makeColor(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    return table;
}

// Passes a chain of data sub-blocks up to its zero-length terminator.
void skipSubBlocks(ByteReader& in)
{
    for (std::uint8_t n = in.u8(); n != 0; n = in.u8())
        in.skip(n);
}

// Joins a chain of data sub-blocks into one buffer, sized by a first walk
// over the chain so that it is filled without growing.
std::vector<std::uint8_t> joinSubBlocks(ByteReader& in)
{
    const std::size_t start = in.position();
    std::size_t total = 0;
    for (std::uint8_t n = in.u8(); n != 0; n = in.u8()) {
        in.skip(n);
        total += n;
    }
    in.seek(start);
    std::vector<std::uint8_t> data;
    data.reserve(total);
    for (std::uint8_t n = in.u8(); n != 0; n = in.u8()) {
        const auto block = in.bytes(n);
        data.insert(data.end(), block.begin(), block.end());
    }
    return data;
}

// Rows of an interlaced image are stored in four passes: every 8th row from
// row 0, every 8th from row 4, every 4th from row 2, every 2nd from row 1.
PixelBuffer deinterlace(const PixelBuffer& stored, int width, int height)
{
    PixelBuffer rows(stored.size());
    constexpr int kStart[4] = {0, 4, 2, 1};
    constexpr int kStep[4] = {8, 8, 4, 2};
    std::size_t source = 0;
    const std::size_t w = static_cast<std::size_t>(width);
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) {
            std::memcpy(rows.data() + static_cast<std::size_t>(y) * w, stored.data() + source, w);
            source += w;
        }
    }
    return rows;
}

void readImage(ByteReader& in, int screenWidth, int screenHeight, const std::vector<Color>& globalTable,
               const std::optional<GraphicControl>& control, std::optional<FirstImage>& firstImage)
{
    in.skip(4);  // left, top: not used
    int width = in.u16();
    int height = in.u16();
    const std::uint8_t flags = in.u8();
    std::vector<Color> localTable;
    if (flags & 0x80)
        localTable = readColorTable(in, flags);
    const int codeSize = in.u8();
    const std::vector<std::uint8_t> data = joinSubBlocks(in);
    // A code size outside 2..9 is read as the nearest in range and marks the
    // image as damaged: its data may then end without the End code.
    const bool damaged = codeSize < 2 || codeSize > 9;
    const int minCodeSize = std::clamp(codeSize, 2, 9);
    auto checkStop = [&](LzwStop stop) {
        if (stop == LzwStop::EndOfData && !damaged)
            in.fail();
    };

    if (firstImage) {
        checkStop(decodeLzw(data, minCodeSize, nullptr, 0).stop);
        return;
    }

    if (width == 0)
        width = screenWidth;
    if (height == 0)
        height = screenHeight;
    if (width == 0 || height == 0)
        in.fail();
    FirstImage image;
    image.width = width;
    image.height = height;
    image.table = (flags & 0x80) ? std::move(localTable) : globalTable;
    if (image.table.empty())
        throw Error("Wrong number of colors; must be a power of 2");
    image.control = control;

    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > pixelCeiling())
        throwOutOfMemory();
    image.indexes = PixelBuffer(static_cast<std::size_t>(pixels));
    const LzwResult decoded = decodeLzw(data, minCodeSize, image.indexes.data(), image.indexes.size());
    checkStop(decoded.stop);
    std::memset(image.indexes.data() + decoded.pixels, 0, image.indexes.size() - decoded.pixels);
    if (flags & 0x40)
        image.indexes = deinterlace(image.indexes, width, height);
    firstImage = std::move(image);
}

void readExtension(ByteReader& in, std::optional<GraphicControl>& control)
{
    const std::uint8_t label = in.u8();
    switch (label) {
    case kGraphicControlLabel: {
        std::uint8_t n = in.u8();
        if (n >= 4) {
            const auto block = in.bytes(n);
            GraphicControl gc;
            gc.transparent = (block[0] & 1) != 0;
            gc.transparentIndex = block[3];
            control = gc;
            n = in.u8();
        }
        while (n != 0) {
            in.skip(n);
            n = in.u8();
        }
        break;
    }
    case kPlainTextLabel:
        control.reset();
        skipSubBlocks(in);
        break;
    case kCommentLabel:
    case kApplicationLabel:
        // The application block's loop count only matters to animation.
        skipSubBlocks(in);
        break;
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "Unrecognized extension block: %.2x", label);
        throw Error(text);
    }
    }
}

FirstImage readFirstImage(std::span<const std::uint8_t> file)
{
    ByteReader in(file, "Stream read error");
    const auto signature = in.bytes(6);
    auto upper = [](std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    const bool gif = upper(signature[0]) == 'G' && upper(signature[1]) == 'I' && upper(signature[2]) == 'F';
    const bool version = signature[3] == '8' && (signature[4] == '7' || signature[4] == '9') &&
                         upper(signature[5]) == 'A';
    if (!gif || !version)
        throw Error("Unknown GIF version");

    const int screenWidth = in.u16();
    const int screenHeight = in.u16();
    const std::uint8_t flags = in.u8();
    in.skip(2);  // background colour index, aspect ratio
    std::vector<Color> globalTable;
    if (flags & 0x80)
        globalTable = readColorTable(in, flags);

    std::optional<FirstImage> firstImage;
    std::optional<GraphicControl> control;
    while (!in.atEnd()) {
        const std::uint8_t block = in.u8();
        if (block == kTrailer)
            break;
        if (block == 0)
            continue;
        if (block == kExtensionIntroducer) {
            readExtension(in, control);
        } else if (block == kImageIntroducer) {
            readImage(in, screenWidth, screenHeight, globalTable, control, firstImage);
            control.reset();
        } else {
            break;
        }
    }
    if (!firstImage)
        in.fail();
    return std::move(*firstImage);
}

}  // namespace

void DecodeGifData(std::span<const std::uint8_t> file, Raster& target, Color fill)
{
    const FirstImage image = readFirstImage(file);

    // Per index: its colour as the first three bytes of a 24-bit row's word,
    // and whether it is left out. Indexes past the table are black; every
    // index whose colour equals the transparent entry's colour is left out.
    std::array<std::uint32_t, 256> colors{};
    std::array<bool, 256> skip{};
    std::array<Color, 256> colorOf{};
    for (std::size_t i = 0; i < image.table.size() && i < colorOf.size(); ++i)
        colorOf[i] = image.table[i];
    const bool keyed = image.control && image.control->transparent &&
                       image.control->transparentIndex < image.table.size();
    const Color key = keyed ? image.table[image.control->transparentIndex] : 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const std::uint8_t bgr[4] = {static_cast<std::uint8_t>(blueOf(colorOf[i])),
                                     static_cast<std::uint8_t>(greenOf(colorOf[i])),
                                     static_cast<std::uint8_t>(redOf(colorOf[i])), 0};
        std::memcpy(&colors[i], bgr, 4);
        skip[i] = keyed && colorOf[i] == key;
    }

    // Without a transparent colour every pixel is drawn, so what the target
    // held does not show through and the canvas need not carry it over.
    Raster canvas = keyed ? overlayCanvas(target, image.width, image.height, fill)
                          : Raster(image.width, image.height);
    const std::uint8_t* s = image.indexes.data();
    for (int y = 0; y < image.height; ++y) {
        checkDeadline();
        std::uint8_t* d = canvas.row(y);
        if (!keyed) {
            // Four bytes a pixel, the fourth overwritten by the next pixel.
            int x = 0;
            for (; x + 1 < image.width; ++x, ++s, d += 3)
                std::memcpy(d, &colors[*s], 4);
            std::memcpy(d, &colors[*s], 3);
            ++s;
            continue;
        }
        for (int x = 0; x < image.width; ++x, ++s, d += 3) {
            if (!skip[*s])
                std::memcpy(d, &colors[*s], 3);
        }
    }
    target = std::move(canvas);
}

void DecodeGif(const FileHandle& file, Raster& target, Color fill)
{
    const FileBytes bytes(file);
    DecodeGifData(bytes.bytes(), target, fill);
}

}  // namespace qv
