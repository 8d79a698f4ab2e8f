// PNG reader on libpng.
//
// libpng reports errors by longjmp: every call into it happens in a small
// function below whose locals are trivially destructible, with the decoding
// state on the heap (PngSession); the C++ side throws once that function has
// returned. The library's warnings (for example a bad checksum on an
// ancillary chunk) are dropped and never stop decoding. Limits: at most
// 1,000,000 pixels a side and the pixel ceiling, ancillary chunks of up to
// 8 MiB, at most 1,000 of them kept.
#include "codecs/png_read.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/file_bytes.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr png_uint_32 kMaxDimension = 1000000;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;
constexpr double kDisplayGamma = 2.0;
constexpr double kDefaultFileGamma = 0.5;
constexpr double kGammaThreshold = 0.05;

// Bytes read from a file on disk through a buffer of the session's own.
constexpr std::size_t kFileBufferBytes = 64 * 1024;

struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The file's bytes: all in memory (data, size), or fetched from file
    // into buffer, data then being the buffer's filled part.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    const FileHandle* file = nullptr;
    std::uint64_t fileOffset = 0;  // of the byte after the buffer's filled part
    std::vector<std::uint8_t> buffer;
    char message[256] = {};
};

struct SessionDeleter {
    void operator()(PngSession* s) const
    {
        if (s->png)
            png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
        delete s;
    }
};
using Session = std::unique_ptr<PngSession, SessionDeleter>;

void onError(png_structp png, png_const_charp text)
{
    auto* s = static_cast<PngSession*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", text ? text : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Called after every row: ends decoding past the deadline.
void onRowRead(png_structp png, png_uint_32, int)
{
    if (deadlinePassed())
        png_error(png, "Time limit reached");
}

void readFromMemory(png_structp png, png_bytep out, std::size_t n)
{
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    if (n > s->size - s->pos)
        png_error(png, "Read Error");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// Requests as large as the buffer go straight from the file to libpng.
void readFromFile(png_structp png, png_bytep out, std::size_t n)
{
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    while (n > 0) {
        if (s->pos == s->size) {
            if (n >= s->buffer.size()) {
                const std::size_t got = s->file->readAt(s->fileOffset, out, n);
                s->fileOffset += got;
                if (got < n)
                    png_error(png, "Read Error");
                return;
            }
            s->size = s->file->readAt(s->fileOffset, s->buffer.data(), s->buffer.size());
            s->fileOffset += s->size;
            s->pos = 0;
            if (s->size == 0)
                png_error(png, "Read Error");
        }
        const std::size_t step = std::min(n, s->size - s->pos);
        std::memcpy(out, s->data + s->pos, step);
        s->pos += step;
        out += step;
        n -= step;
    }
}

[[noreturn]] void failWith(const PngSession& s)
{
    checkDeadline();
    throw Error(s.message);
}

// The signature and the header chunk's length, type and fields.
constexpr std::size_t kHeaderBytes = 8 + 8 + 13;

// The header facts this reader checks itself, in the IHDR chunk that must
// open every file, before libpng raises messages of its own for them.
void checkHeader(std::span<const std::uint8_t> file)
{
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0)
        throw Error("PNG file is not valid or corrupted");
    if (file.size() < kHeaderBytes || std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return;  // libpng reports the missing header
    const int depth = file[24];
    const int colorType = file[25];
    const int interlace = file[28];
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        throw Error("Invalid bit depth");
    bool valid = false;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: valid = true; break;
    case PNG_COLOR_TYPE_PALETTE: valid = depth <= 8; break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: valid = depth >= 8; break;
    default: break;
    }
    if (!valid)
        throw Error("Invalid color type for bit depth");
    if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7)
        throw Error("Interlace type not valid");
}

// A session reading from file when it is given, else from bytes.
Session openSession(std::span<const std::uint8_t> bytes, const FileHandle* file)
{
    Session s(new PngSession);
    if (file) {
        s->file = file;
        s->buffer.resize(kFileBufferBytes);
        s->data = s->buffer.data();
    } else {
        s->data = bytes.data();
        s->size = bytes.size();
    }
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), onError, onWarning);
    if (!s->png)
        throw Error("png_create_read_struct failed");
    s->info = png_create_info_struct(s->png);
    if (!s->info)
        throw Error("png_create_info_struct failed");
    png_set_read_fn(s->png, s.get(), file ? readFromFile : readFromMemory);
    png_set_read_status_fn(s->png, onRowRead);
    png_set_user_limits(s->png, kMaxDimension, kMaxDimension);
    png_set_chunk_malloc_max(s->png, kMaxChunkBytes);
    png_set_chunk_cache_max(s->png, kMaxCachedChunks);
    return s;
}

bool readInfo(PngSession* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_read_info(s->png, s->info);
    return true;
}

// What the rows look like once the transformations are set.
struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int sourceDepth = 0;
    int colorType = 0;
    int channels = 0;
    std::size_t rowBytes = 0;
    int passes = 1;
    bool hasPalette = false;
    int paletteCount = 0;
    std::uint8_t palette[256][3] = {};
};

// Transformations for the 24-bit picture: samples to 8 bits, the gamma rule,
// transparency composited away, indexes one a byte, colour rows in blue,
// green, red order.
bool prepareComposited(PngSession* s, Layout* out)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_structp png = s->png;
    png_infop info = s->info;
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->sourceDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);

    if (out->sourceDepth == 16)
        png_set_strip_16(png);
    if (out->sourceDepth < 8)
        png_set_packing(png);
    // The library corrects only when display gamma times file gamma is
    // off 1 by more than 0.05. Otherwise it is told that samples are linear,
    // so that it neither corrects them nor composites transparency in a
    // linear light of its own derived from gAMA or sRGB chunks.
    double fileGamma = 0;
    if (!png_get_gAMA(png, info, &fileGamma) || fileGamma <= 0)
        fileGamma = kDefaultFileGamma;
    const bool correct = !png_get_valid(png, info, PNG_INFO_sRGB) && out->sourceDepth >= 4 &&
                         std::fabs(kDisplayGamma * fileGamma - 1.0) > kGammaThreshold;
    if (correct)
        png_set_gamma(png, kDisplayGamma, fileGamma);
    else
        png_set_gamma(png, 1.0, 1.0);
    if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_color_16p fileBackground = nullptr;
        if (png_get_bKGD(png, info, &fileBackground)) {
            png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 black{};
            png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
    if (colorType & PNG_COLOR_MASK_COLOR)
        png_set_bgr(png);
    out->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    out->colorType = png_get_color_type(png, info);
    out->channels = png_get_channels(png, info);
    out->rowBytes = png_get_rowbytes(png, info);
    if (out->colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count)) {
            out->hasPalette = true;
            out->paletteCount = count < 256 ? count : 256;
            for (int i = 0; i < out->paletteCount; ++i) {
                out->palette[i][0] = entries[i].blue;
                out->palette[i][1] = entries[i].green;
                out->palette[i][2] = entries[i].red;
            }
        }
    }
    return true;
}

// Transformations for the icon path: everything to 8-bit blue, green, red,
// alpha.
bool prepareRgba(PngSession* s, Layout* out)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_structp png = s->png;
    png_infop info = s->info;
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->sourceDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);

    if (out->sourceDepth == 16)
        png_set_strip_16(png);
    png_set_expand(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    out->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->colorType = png_get_color_type(png, info);
    out->channels = png_get_channels(png, info);
    out->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Where decoded rows go: straight into rows of the picture, or, for one
// channel, through an index buffer and a colour lookup into 24-bit rows.
struct RowTarget {
    std::uint8_t* base = nullptr;
    std::size_t stride = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int passes = 1;
    std::uint8_t* indexes = nullptr;  // one row, or every row when interlaced
    const std::array<std::uint8_t, 3>* colors = nullptr;
};

void lookUpRow(const RowTarget* t, const std::uint8_t* index, std::uint8_t* out)
{
    for (png_uint_32 x = 0; x < t->width; ++x, out += 3)
        std::memcpy(out, t->colors[index[x]].data(), 3);
}

bool readRows(PngSession* s, const RowTarget* t)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    if (!t->indexes) {
        for (int pass = 0; pass < t->passes; ++pass)
            for (png_uint_32 y = 0; y < t->height; ++y)
                png_read_row(s->png, t->base + y * t->stride, nullptr);
    } else if (t->passes == 1) {
        for (png_uint_32 y = 0; y < t->height; ++y) {
            png_read_row(s->png, t->indexes, nullptr);
            lookUpRow(t, t->indexes, t->base + y * t->stride);
        }
    } else {
        for (int pass = 0; pass < t->passes; ++pass)
            for (png_uint_32 y = 0; y < t->height; ++y)
                png_read_row(s->png, t->indexes + y * t->width, nullptr);
        for (png_uint_32 y = 0; y < t->height; ++y)
            lookUpRow(t, t->indexes + y * t->width, t->base + y * t->stride);
    }
    return true;
}

void checkCeiling(const Layout& layout)
{
    if (static_cast<std::uint64_t>(layout.width) * layout.height > pixelCeiling())
        throwOutOfMemory();
}

// The picture of the file given in memory, or on disk when file is given,
// of which head holds the first bytes (at least those of the header chunk).
Raster decodePng(std::span<const std::uint8_t> head, const FileHandle* file)
{
    checkHeader(head);
    Session s = openSession(head, file);
    if (!readInfo(s.get()))
        failWith(*s);
    const auto layout = std::make_unique<Layout>();
    if (!prepareComposited(s.get(), layout.get()))
        failWith(*s);
    checkCeiling(*layout);

    std::array<std::array<std::uint8_t, 3>, 256> colors{};
    std::vector<std::uint8_t> indexes;
    MemoryCharge indexesCharge;
    if (layout->channels == 1) {
        if (layout->colorType == PNG_COLOR_TYPE_PALETTE) {
            if (!layout->hasPalette)
                throw Error("png_get_PLTE failed");
            for (int i = 0; i < layout->paletteCount; ++i)
                colors[i] = {layout->palette[i][0], layout->palette[i][1], layout->palette[i][2]};
        } else {
            const int levels = layout->sourceDepth < 8 ? (1 << layout->sourceDepth) : 256;
            for (int i = 0; i < levels; ++i) {
                const auto grey = static_cast<std::uint8_t>(i * 255 / (levels - 1));
                colors[i] = {grey, grey, grey};
            }
        }
        if (layout->rowBytes != layout->width)
            throw Error("PNG file is not valid or corrupted");
        const std::size_t rows = layout->passes > 1 ? layout->height : 1;
        indexesCharge = MemoryCharge(layout->rowBytes * rows);
        indexes.assign(layout->rowBytes * rows, 0);
    } else if (layout->channels != 3 || layout->rowBytes != std::size_t{layout->width} * 3) {
        throw Error("PNG file is not valid or corrupted");
    }

    Raster picture(static_cast<int>(layout->width), static_cast<int>(layout->height), PixelFormat::Bgr24);
    RowTarget target;
    target.base = picture.data();
    target.stride = picture.stride();
    target.width = layout->width;
    target.height = layout->height;
    target.passes = layout->passes;
    target.indexes = indexes.empty() ? nullptr : indexes.data();
    target.colors = colors.data();
    if (!readRows(s.get(), &target))
        failWith(*s);
    return picture;
}

}  // namespace

Raster DecodePngData(std::span<const std::uint8_t> file)
{
    return decodePng(file, nullptr);
}

RgbaPicture DecodePngRgba(std::span<const std::uint8_t> file)
{
    checkHeader(file);
    Session s = openSession(file, nullptr);
    if (!readInfo(s.get()))
        failWith(*s);
    const auto layout = std::make_unique<Layout>();
    if (!prepareRgba(s.get(), layout.get()))
        failWith(*s);
    checkCeiling(*layout);
    if (layout->channels != 4 || layout->rowBytes != std::size_t{layout->width} * 4)
        throw Error("PNG file is not valid or corrupted");

    RgbaPicture picture;
    picture.width = static_cast<int>(layout->width);
    picture.height = static_cast<int>(layout->height);
    picture.pixels.assign(layout->rowBytes * layout->height, 0);
    RowTarget target;
    target.base = picture.pixels.data();
    target.stride = layout->rowBytes;
    target.width = layout->width;
    target.height = layout->height;
    target.passes = layout->passes;
    if (!readRows(s.get(), &target))
        failWith(*s);
    return picture;
}

void DecodePng(const FileHandle& file, Raster& target)
{
    std::uint8_t head[kHeaderBytes];
    const std::size_t got = file.readAt(0, head, sizeof head);
    target = decodePng({head, got}, &file);
}

}  // namespace qv
