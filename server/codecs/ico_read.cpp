// Icon reader.
//
// The image chosen is the one closest to the standard 32 x 32 icon size with
// the most colours, as the directory states them (see chooseEntry). Bitmap
// images are device-independent bitmaps of twice their height (colour rows,
// then the AND mask); their colours are drawn where the mask bit is 0 and
// the target shows where it is 1, except for 32-bit images with any non-zero
// alpha, which are blended by their alpha as PNG images are.
// Tolerates: directory sizes that disagree with the image's own header (the
// header wins), colour indexes past the table (black), an AND mask cut short
// (the missing rows are opaque).
// Fails with "Icon image is not valid" on a header type other than 0 or 1, an
// empty directory, an image outside the file, an unreadable bitmap header or
// colour rows cut short.
#include "codecs/ico_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/dib_read.h"
#include "codecs/file_bytes.h"
#include "codecs/overlay_canvas.h"
#include "codecs/png_read.h"

namespace qv {

namespace {

constexpr const char* kInvalid = "Icon image is not valid";
constexpr int kStandardSize = 32;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Entry {
    int width = 0;
    int height = 0;
    int colors = 0;  // 0: more than 256
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// Whether a dimension of a later entry is at least as good as the current
// choice's: no farther from the standard size, and above it only where the
// current choice is above it at least as much.
bool dimensionAsGood(int candidate, int current)
{
    if (std::abs(candidate - kStandardSize) > std::abs(current - kStandardSize))
        return false;
    return candidate <= kStandardSize || current >= candidate;
}

// Colour counts ordered with 0 (unlimited) above every number.
long colorRank(int colors)
{
    return colors == 0 ? 1L << 30 : colors;
}

// The first entry starts as the choice; a later one replaces it when it has
// no fewer colours and is as good in width and in height. The display has
// more than 8 bits a pixel, so no colour count is too large for it.
const Entry& chooseEntry(const std::vector<Entry>& entries)
{
    const Entry* choice = &entries.front();
    for (const Entry& e : entries) {
        if (colorRank(e.colors) >= colorRank(choice->colors) && dimensionAsGood(e.width, choice->width) &&
            dimensionAsGood(e.height, choice->height))
            choice = &e;
    }
    return *choice;
}

std::uint8_t blend(unsigned source, unsigned target, unsigned alpha)
{
    return static_cast<std::uint8_t>((source * alpha + target * (255 - alpha) + 127) / 255);
}

// Draws blue, green, red, alpha rows over a 24-bit canvas.
void drawWithAlpha(const std::uint8_t* bgra, std::size_t stride, bool bottomUp, Raster& canvas)
{
    for (int y = 0; y < canvas.height(); ++y) {
        checkDeadline();
        const std::uint8_t* s = bgra +
                                static_cast<std::size_t>(bottomUp ? canvas.height() - 1 - y : y) * stride;
        std::uint8_t* d = canvas.row(y);
        for (int x = 0; x < canvas.width(); ++x, s += 4, d += 3) {
            const unsigned a = s[3];
            if (a == 255) {
                std::memcpy(d, s, 3);
            } else if (a != 0) {
                d[0] = blend(s[0], d[0], a);
                d[1] = blend(s[1], d[1], a);
                d[2] = blend(s[2], d[2], a);
            }
        }
    }
}

void drawPng(std::span<const std::uint8_t> image, Raster& target, Color fill)
{
    const RgbaPicture picture = DecodePngRgba(image);
    Raster canvas = overlayCanvas(target, picture.width, picture.height, fill);
    drawWithAlpha(picture.pixels.data(), static_cast<std::size_t>(picture.width) * 4, false, canvas);
    target = std::move(canvas);
}

bool hasAlpha(std::span<const std::uint8_t> pixels, const dib::Header& h)
{
    const std::size_t stride = static_cast<std::size_t>(h.rowBytes());
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < h.width; ++x)
            if (p[4 * x + 3] != 0)
                return true;
    }
    return false;
}

void drawBitmap(std::span<const std::uint8_t> image, Raster& target, Color fill)
{
    ByteReader in(image, kInvalid);
    dib::Header h = dib::readHeader(in);
    if (h.topDown || h.isRunLength() || h.height < 2)
        in.fail();
    h.height /= 2;  // the stored height counts the AND mask too
    std::vector<Color> table = dib::readColorTable(in, h);

    const std::uint64_t colorBytes = h.rowBytes() * static_cast<std::uint64_t>(h.height);
    if (colorBytes > in.remaining())
        in.fail();
    const auto pixels = in.bytes(colorBytes);
    const auto mask = in.rest();

    if (h.bitCount == 32 && hasAlpha(pixels, h)) {
        Raster canvas = overlayCanvas(target, h.width, h.height, fill);
        drawWithAlpha(pixels.data(), static_cast<std::size_t>(h.rowBytes()), true, canvas);
        target = std::move(canvas);
        return;
    }

    const Raster colors = dib::decodePixels(pixels, h, std::move(table));
    Raster canvas = overlayCanvas(target, h.width, h.height, fill);
    const std::size_t maskStride = static_cast<std::size_t>((static_cast<std::uint64_t>(h.width) + 31) / 32 *
                                                            4);
    for (int y = 0; y < h.height; ++y) {
        checkDeadline();
        const std::size_t maskOffset = static_cast<std::size_t>(h.height - 1 - y) * maskStride;
        const bool haveMask = maskOffset + maskStride <= mask.size();
        const std::uint8_t* m = haveMask ? mask.data() + maskOffset : nullptr;
        std::uint8_t* d = canvas.row(y);
        for (int x = 0; x < h.width; ++x, d += 3) {
            if (m && ((m[x >> 3] >> (7 - (x & 7))) & 1))
                continue;
            const Color c = colors.pixel(x, y);
            d[0] = static_cast<std::uint8_t>(blueOf(c));
            d[1] = static_cast<std::uint8_t>(greenOf(c));
            d[2] = static_cast<std::uint8_t>(redOf(c));
        }
    }
    target = std::move(canvas);
}

}  // namespace

void DecodeIcoData(std::span<const std::uint8_t> file, Raster& target, Color fill)
{
    ByteReader in(file, kInvalid);
    in.skip(2);  // reserved
    const std::uint16_t type = in.u16();
    const std::uint16_t count = in.u16();
    if (type > 1 || count == 0)
        in.fail();
    std::vector<Entry> entries(count);
    for (Entry& e : entries) {
        const std::uint8_t w = in.u8();
        const std::uint8_t h = in.u8();
        e.width = w == 0 ? 256 : w;
        e.height = h == 0 ? 256 : h;
        e.colors = in.u8();
        in.skip(5);  // reserved, planes, bit count
        e.size = in.u32();
        e.offset = in.u32();
    }
    const Entry& chosen = chooseEntry(entries);
    if (chosen.offset >= file.size() || chosen.size > file.size() - chosen.offset)
        in.fail();
    const auto image = file.subspan(chosen.offset, chosen.size);
    if (image.size() >= sizeof kPngSignature &&
        std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0)
        drawPng(image, target, fill);
    else
        drawBitmap(image, target, fill);
}

void DecodeIco(const FileHandle& file, Raster& target, Color fill)
{
    const FileBytes bytes(file);
    DecodeIcoData(bytes.bytes(), target, fill);
}

}  // namespace qv
