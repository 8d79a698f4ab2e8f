// PNG writer on libpng. libpng reports errors by longjmp, so every call into
// it is made from small functions whose locals are trivially destructible;
// the state they share lives on the heap, and a failing sink's exception is
// carried across libpng and thrown again outside it.
#include "codecs/png_write.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>

#include "codecs/indexed_palette.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr png_fixed_point kFileGamma = 50000;  // 0.5
constexpr png_uint_32 kPixelsPerMetre = 3780;  // 96 dots per inch
constexpr int kCompressionLevel = 5;
constexpr int kMemoryLevel = 8;
constexpr int kWindowBits = 15;
constexpr std::size_t kIdatSize = 8192;
constexpr png_uint_32 kNoSizeLimit = 0x7FFFFFFF;  // a writer has no use for libpng's read limits

// What is written: the libpng header fields and the rows as they are fed.
struct PngLayout {
    const Raster* rows = nullptr;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    png_color palette[256] = {};
    int paletteSize = 0;
};

struct PngWriteState {
    ByteSink* sink = nullptr;
    std::exception_ptr sinkFailure;
    char message[256] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngWriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void onPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    if (state && message) {
        std::strncpy(state->message, message, sizeof state->message - 1);
        state->message[sizeof state->message - 1] = '\0';
    }
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->sink->write(data, length);
    } catch (...) {
        state->sinkFailure = std::current_exception();
        failed = true;
    }
    // Outside the handler: longjmp must not leave a catch block.
    if (failed)
        png_error(png, "Write error");
}

void onPngFlush(png_structp) {}

// Called after every row: ends encoding past the deadline.
void onPngRowWritten(png_structp png, png_uint_32, int)
{
    if (deadlinePassed())
        png_error(png, "Time limit reached");
}

// All libpng calls of one file; false when libpng failed.
bool runPngWrite(PngWriteState* state, const PngLayout* layout)
{
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png)))
        return false;

    const Raster& rows = *layout->rows;
    png_set_write_fn(png, state, onPngWrite, onPngFlush);
    png_set_write_status_fn(png, onPngRowWritten);
    png_set_user_limits(png, kNoSizeLimit, kNoSizeLimit);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width()), static_cast<png_uint_32>(rows.height()),
                 layout->bitDepth, layout->colourType, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
    png_set_gAMA_fixed(png, info, kFileGamma);
    if (layout->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, layout->palette, layout->paletteSize);
    png_set_compression_level(png, kCompressionLevel);
    png_set_compression_mem_level(png, kMemoryLevel);
    png_set_compression_window_bits(png, kWindowBits);
    png_set_compression_buffer_size(png, kIdatSize);
    // RGB rows get libpng's adaptive filters, for which deflate's filtered
    // strategy is libpng's own choice; palette and grey rows keep libpng's
    // defaults (no filter, default strategy).
    if (layout->colourType == PNG_COLOR_TYPE_RGB)
        png_set_compression_strategy(png, Z_FILTERED);
    png_write_info(png, info);

    if (layout->colourType == PNG_COLOR_TYPE_RGB)
        png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    const std::uint8_t* first = rows.data();
    const std::size_t stride = rows.stride();
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < rows.height(); ++y)
            png_write_row(png, first + static_cast<std::size_t>(y) * stride);
    png_write_end(png, nullptr);
    return true;
}

// A copy of a packed raster with the bits past each row's last pixel cleared,
// so that no stray bits reach the file.
Raster withCleanRowTails(const Raster& picture)
{
    Raster clean = picture.copy();
    const std::size_t usedBits = static_cast<std::size_t>(clean.width()) * clean.bitsPerPixel();
    const unsigned tailBits = static_cast<unsigned>((8 - usedBits % 8) % 8);
    if (tailBits != 0) {
        const auto mask = static_cast<std::uint8_t>(0xFFu << tailBits);
        for (int y = 0; y < clean.height(); ++y)
            clean.row(y)[usedBits / 8] &= mask;
    }
    return clean;
}

bool isBlackAndWhite(const std::vector<Color>& palette)
{
    return palette.size() == 2 && palette[0] == kBlack && palette[1] == kWhite;
}

void writePng(const Raster& rows, PngLayout& layout, ByteSink& sink)
{
    layout.rows = &rows;
    auto state = std::make_unique<PngWriteState>();
    state->sink = &sink;
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.get(), onPngError, onPngWarning);
    if (!state->png)
        throw Error("png_create_write_struct failed");
    state->info = png_create_info_struct(state->png);
    if (!state->info)
        throw Error("png_create_info_struct failed");
    // The deflated rows rarely exceed the rows themselves with a filter byte
    // each and a little framing.
    const std::size_t rowBytes = usedRowBytes(rows.width(), rows.bitsPerPixel()) + 1;
    const std::size_t raw = rowBytes * static_cast<std::size_t>(rows.height());
    sink.expectSize(raw + raw / 32 + 4096);
    if (runPngWrite(state.get(), &layout))
        return;
    if (state->sinkFailure)
        std::rethrow_exception(state->sinkFailure);
    checkDeadline();
    throw Error(state->message);
}

void writeIndexedPng(const Raster& picture, ByteSink& sink)
{
    const std::vector<Color> palette = paletteForIndexes(picture, false);
    auto layout = std::make_unique<PngLayout>();
    layout->bitDepth = picture.bitsPerPixel();
    if (picture.format() == PixelFormat::Indexed1 && isBlackAndWhite(palette)) {
        layout->colourType = PNG_COLOR_TYPE_GRAY;
    } else {
        layout->colourType = PNG_COLOR_TYPE_PALETTE;
        layout->paletteSize = static_cast<int>(palette.size());
        for (std::size_t i = 0; i < palette.size(); ++i)
            layout->palette[i] = {static_cast<png_byte>(redOf(palette[i])),
                                  static_cast<png_byte>(greenOf(palette[i])),
                                  static_cast<png_byte>(blueOf(palette[i]))};
    }
    if (picture.format() == PixelFormat::Indexed8) {
        writePng(picture, *layout, sink);
        return;
    }
    const Raster clean = withCleanRowTails(picture);
    writePng(clean, *layout, sink);
}

}  // namespace

void EncodePng(const Raster& picture, ByteSink& sink)
{
    if (picture.empty())
        throw Error("Invalid bitmap");
    if (isIndexed(picture.format())) {
        writeIndexedPng(picture, sink);
        return;
    }
    PngLayout layout;
    if (picture.format() == PixelFormat::Bgr24) {
        writePng(picture, layout, sink);
        return;
    }
    Raster converted = picture.copy();
    converted.convertTo24();
    writePng(converted, layout, sink);
}

}  // namespace qv
