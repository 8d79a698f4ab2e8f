// libjpeg and libpng alone, in this process, encoding the picture a page sends
// with SaveJpgToPage(85) and SavePngToPage to memory, with the settings our
// writers give them: the peers of those calls in bench/speed_table.py. The
// picture is picture.bmp of the driver's input folder (QV_LOAD_BENCH_DIR),
// which the page loads too; it is handed over as red-green-blue rows, each
// library's own input, so that the peers do not pay for our blue-green-red
// rows. Each benchmark reports the encoded size as "bytes".
#include <benchmark/benchmark.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input_files.h"

#include "adjust/sampling.h"
#include "draw/picture.h"
#include "load/load_image.h"
#include "load/picture_file.h"

namespace {

// The input picture as packed red-green-blue rows.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t*> rows;
};

RgbPicture loadRgb()
{
    RgbPicture rgb;
    const auto file = qv::PictureFile::open(qvbench::inputFile("picture.bmp"));
    if (!file)
        return rgb;
    qv::Picture picture;
    qv::loadInto(picture, *file, qv::LoadMode::Replace, qv::Sampling::Automatic);
    const qv::Raster& raster = picture.raster;
    rgb.width = raster.width();
    rgb.height = raster.height();
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width) * 3;
    rgb.pixels.resize(rowBytes * static_cast<std::size_t>(rgb.height));
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint8_t* bgr = raster.row(y);
        std::uint8_t* out = rgb.pixels.data() + rowBytes * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < rowBytes; x += 3) {
            out[x] = bgr[x + 2];
            out[x + 1] = bgr[x + 1];
            out[x + 2] = bgr[x];
        }
        rgb.rows.push_back(out);
    }
    return rgb;
}

const RgbPicture& inputPicture()
{
    static const RgbPicture picture = loadRgb();
    return picture;
}

// Quality 85, 4:2:0, floating-point DCT, optimised Huffman tables, JFIF 1.01
// with a 1:1 aspect and no unit, libjpeg's simple progression; into a buffer
// of a byte per pixel, which libjpeg enlarges when it is too small.
std::size_t encodeJpeg(const RgbPicture& picture)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned long size = static_cast<unsigned long>(picture.width) *
                         static_cast<unsigned long>(picture.height);
    auto* const reserved = static_cast<unsigned char*>(std::malloc(size));
    unsigned char* buffer = reserved;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(picture.width);
    c.image_height = static_cast<JDIMENSION>(picture.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    for (int component = 1; component < 3; ++component) {
        c.comp_info[component].h_samp_factor = 1;
        c.comp_info[component].v_samp_factor = 1;
    }
    c.dct_method = JDCT_FLOAT;
    c.optimize_coding = TRUE;
    c.write_JFIF_header = TRUE;
    c.JFIF_major_version = 1;
    c.JFIF_minor_version = 1;
    c.density_unit = 0;
    c.X_density = 1;
    c.Y_density = 1;
    c.write_Adobe_marker = FALSE;
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    auto* const* rows = picture.rows.data();
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, const_cast<JSAMPARRAY>(rows + c.next_scanline),
                             c.image_height - c.next_scanline);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    benchmark::DoNotOptimize(buffer);
    // libjpeg moves a file that outgrows the buffer into one of its own.
    if (buffer != reserved)
        std::free(buffer);
    std::free(reserved);
    return size;
}

void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// All libpng calls of one file, kept apart from the locals with destructors
// because libpng reports errors by longjmp; false when libpng failed.
bool runPngWrite(png_structp png, png_infop info, const RgbPicture& picture, std::vector<std::uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
    png_set_gAMA_fixed(png, info, 50000);
    png_set_compression_level(png, 5);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
    png_set_compression_buffer_size(png, 8192);
    png_set_compression_strategy(png, Z_FILTERED);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(picture.rows.data()));
    png_write_end(png, nullptr);
    return true;
}

// 8-bit RGB, Adam7, libpng's adaptive filters, zlib level 5 with the filtered
// strategy, IDAT chunks of 8192 bytes; into memory reserved as our writer does.
std::size_t encodePng(const RgbPicture& picture)
{
    std::vector<std::uint8_t> out;
    const std::size_t raw = (static_cast<std::size_t>(picture.width) * 3 + 1) *
                            static_cast<std::size_t>(picture.height);
    out.reserve(raw + raw / 32 + 4096);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = info && runPngWrite(png, info, picture, &out);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
    return written ? out.size() : 0;
}

template <std::size_t (*Encode)(const RgbPicture&)>
void BM_Encode(benchmark::State& state)
{
    const RgbPicture& picture = inputPicture();
    if (picture.rows.empty()) {
        state.SkipWithError("no picture.bmp in QV_LOAD_BENCH_DIR");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = Encode(picture);
    if (bytes == 0)
        state.SkipWithError("the encoder failed");
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_Encode<encodeJpeg>)->Name("BM_LibjpegEncode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<encodePng>)->Name("BM_LibpngEncode")->Unit(benchmark::kMillisecond);
