// JPEG reader on libjpeg.
//
// libjpeg reports errors by longjmp: every call into it happens in a small
// function below whose locals are trivially destructible, with the decoding
// state on the heap (JpegSession); the C++ side throws once that function has
// returned. Warnings (corrupt or missing data, which the library fills in)
// are dropped. Settings: full size, floating-point inverse DCT, smooth chroma
// upsampling, block smoothing for progressive files; greyscale through the
// one-pass quantiser with Floyd-Steinberg dithering to 236 levels. Limits: the
// pixel ceiling, the library's whole-image buffers within 8 bytes a pixel of
// the ceiling, and at most 1,000 scans.
#include "codecs/jpeg_read.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/file_bytes.h"
#include "base/error.h"

namespace qv {

namespace {

constexpr int kGreyLevels = 236;
constexpr int kMaxScans = 1000;
constexpr long kCoefficientBytesPerPixel = 8;
constexpr JDIMENSION kRowsPerRead = 16;

struct JpegSession {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    int messageCode = 0;
    bool created = false;
};

struct SessionDeleter {
    void operator()(JpegSession* s) const
    {
        if (s->created)
            jpeg_destroy_decompress(&s->cinfo);
        delete s;
    }
};
using Session = std::unique_ptr<JpegSession, SessionDeleter>;

JpegSession* sessionOf(j_common_ptr cinfo)
{
    return static_cast<JpegSession*>(cinfo->client_data);
}

void onErrorExit(j_common_ptr cinfo)
{
    JpegSession* s = sessionOf(cinfo);
    s->messageCode = cinfo->err->msg_code;
    std::longjmp(s->jump, 1);
}

void onEmitMessage(j_common_ptr, int) {}
void onOutputMessage(j_common_ptr) {}

// Ends files whose scans never stop coming (each scan may revisit the whole
// picture, so their count bounds the work), and any decoding past the deadline.
void onProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans || deadlinePassed()) {
        sessionOf(cinfo)->messageCode = JERR_BAD_PROGRESSION;
        std::longjmp(sessionOf(cinfo)->jump, 1);
    }
}

bool create(JpegSession* s)
{
    s->cinfo.err = jpeg_std_error(&s->errors);
    s->errors.error_exit = onErrorExit;
    s->errors.emit_message = onEmitMessage;
    s->errors.output_message = onOutputMessage;
    s->cinfo.client_data = s;
    if (setjmp(s->jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->progress.progress_monitor = onProgress;
    s->cinfo.progress = &s->progress;
    return true;
}

enum class Output { Bgr, Grey, Cmyk, Unsupported };

bool readHeader(JpegSession* s, const std::uint8_t* data, std::size_t size, long memoryLimit, Output* output)
{
    if (setjmp(s->jump))
        return false;
    jpeg_decompress_struct& c = s->cinfo;
    c.mem->max_memory_to_use = memoryLimit;
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    jpeg_read_header(&c, TRUE);
    c.scale_num = 1;
    c.scale_denom = 1;
    c.dct_method = JDCT_FLOAT;
    c.do_fancy_upsampling = TRUE;
    c.do_block_smoothing = TRUE;
    switch (c.out_color_space) {
    case JCS_RGB:
        c.out_color_space = JCS_EXT_BGR;
        *output = Output::Bgr;
        break;
    case JCS_GRAYSCALE:
        c.quantize_colors = TRUE;
        c.desired_number_of_colors = kGreyLevels;
        c.dither_mode = JDITHER_FS;
        c.two_pass_quantize = FALSE;
        *output = Output::Grey;
        break;
    case JCS_CMYK: *output = Output::Cmyk; break;
    default: *output = Output::Unsupported; break;
    }
    jpeg_calc_output_dimensions(&c);
    return true;
}

// Where decoded rows go.
struct RowTarget {
    std::uint8_t* base = nullptr;
    std::size_t stride = 0;
    std::uint8_t* cmykRow = nullptr;  // scratch for four-component rows
    bool invertedCmyk = false;        // set by readRows: Adobe files store 255 - ink
    Color palette[256] = {};
    int paletteSize = 0;
};

std::uint8_t mul255(unsigned a, unsigned b)
{
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// CMYK (or YCCK, which the library turns into CMYK) to blue, green, red.
void convertCmykRow(const std::uint8_t* s, std::uint8_t* d, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, s += 4, d += 3) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        d[0] = mul255(y, k);
        d[1] = mul255(m, k);
        d[2] = mul255(c, k);
    }
}

bool readRows(JpegSession* s, RowTarget* t)
{
    if (setjmp(s->jump))
        return false;
    jpeg_decompress_struct& c = s->cinfo;
    jpeg_start_decompress(&c);
    t->invertedCmyk = c.saw_Adobe_marker;
    while (c.output_scanline < c.output_height) {
        const JDIMENSION y = c.output_scanline;
        if (t->cmykRow) {
            JSAMPROW row = t->cmykRow;
            if (jpeg_read_scanlines(&c, &row, 1) != 1)
                break;
            convertCmykRow(t->cmykRow, t->base + y * t->stride, c.output_width, t->invertedCmyk);
            continue;
        }
        // Several rows a call: the library then writes whole row groups
        // straight into the picture instead of through a row of its own.
        JSAMPROW rows[kRowsPerRead];
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, c.output_height - y);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = t->base + (y + i) * t->stride;
        if (jpeg_read_scanlines(&c, rows, count) == 0)
            break;
    }
    if (c.quantize_colors && c.colormap) {
        t->paletteSize = c.actual_number_of_colors;
        for (int i = 0; i < t->paletteSize && i < 256; ++i) {
            const int g = c.colormap[0][i];
            t->palette[i] = makeColor(g, g, g);
        }
    }
    return true;
}

[[noreturn]] void failWith(int messageCode)
{
    checkDeadline();
    char text[40];
    std::snprintf(text, sizeof text, "JPEG error #%d", messageCode);
    throw Error(text);
}

}  // namespace

Raster DecodeJpegData(std::span<const std::uint8_t> file)
{
    Session s(new JpegSession);
    if (!create(s.get()))
        failWith(s->messageCode);
    const std::uint64_t ceiling = pixelCeiling();
    const std::uint64_t limit = ceiling * kCoefficientBytesPerPixel;
    const long memoryLimit = limit > static_cast<std::uint64_t>(LONG_MAX) ? LONG_MAX
                                                                          : static_cast<long>(limit);
    Output output = Output::Unsupported;
    if (!readHeader(s.get(), file.data(), file.size(), memoryLimit, &output))
        failWith(s->messageCode);
    if (output == Output::Unsupported)
        failWith(JERR_CONVERSION_NOTIMPL);

    const jpeg_decompress_struct& c = s->cinfo;
    if (static_cast<std::uint64_t>(c.output_width) * c.output_height > ceiling)
        throwOutOfMemory();
    // The library writes every pixel of the rows it delivers; the rest are
    // made white below, as in a new raster.
    Raster picture = Raster::forOverwrite(static_cast<int>(c.output_width), static_cast<int>(c.output_height),
                                          output == Output::Grey ? PixelFormat::Indexed8
                                                                 : PixelFormat::Bgr24);
    std::vector<std::uint8_t> cmykRow;
    const auto target = std::make_unique<RowTarget>();
    target->base = picture.data();
    target->stride = picture.stride();
    if (output == Output::Cmyk) {
        cmykRow.assign(static_cast<std::size_t>(c.output_width) * 4, 0);
        target->cmykRow = cmykRow.data();
    }
    if (!readRows(s.get(), target.get()))
        failWith(s->messageCode);
    for (int y = static_cast<int>(c.output_scanline); y < picture.height(); ++y)
        std::memset(picture.row(y), 0xFF, picture.stride());
    if (output == Output::Grey)
        picture.palette().assign(target->palette, target->palette + target->paletteSize);
    return picture;
}

void DecodeJpeg(const FileHandle& file, Raster& target)
{
    const FileBytes bytes(file);
    target = DecodeJpegData(bytes.bytes());
}

}  // namespace qv
