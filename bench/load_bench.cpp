// Loading picture files through the whole path a page uses (file read,
// decoder, working picture), and libjpeg alone decoding the same JPEG with
// the same settings. The files come from bench/compare_loads.py or
// bench/speed_table.py, which run these beside Pillow; without them the
// benchmarks report an error.
#include <benchmark/benchmark.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "input_files.h"

#include "adjust/sampling.h"
#include "load/load_image.h"
#include "load/picture_file.h"
#include "draw/picture.h"

namespace {

using qvbench::inputFile;

// Loading to replace: the file is opened and becomes the working picture, replacing the
// one loaded by the iteration before, as a page that loads it again does.
void loadBenchmark(benchmark::State& state, const char* name)
{
    const std::string path = inputFile(name);
    if (path.empty()) {
        state.SkipWithError("QV_LOAD_BENCH_DIR is not set");
        return;
    }
    qv::Picture picture;
    for (auto _ : state) {
        if (const auto file = qv::PictureFile::open(path))
            qv::loadInto(picture, *file, qv::LoadMode::Replace, qv::Sampling::Automatic);
        benchmark::DoNotOptimize(picture.raster.data());
    }
    if (picture.raster.empty())
        state.SkipWithError("the file did not load");
}

void BM_LoadBmp(benchmark::State& s)
{
    loadBenchmark(s, "picture.bmp");
}
void BM_LoadGif(benchmark::State& s)
{
    loadBenchmark(s, "picture.gif");
}
void BM_LoadJpeg(benchmark::State& s)
{
    loadBenchmark(s, "picture.jpg");
}
void BM_LoadPng(benchmark::State& s)
{
    loadBenchmark(s, "picture.png");
}
void BM_LoadTiff(benchmark::State& s)
{
    loadBenchmark(s, "picture.tif");
}

// libjpeg with our decoder's settings (floating-point inverse DCT, smooth
// chroma upsampling, blue-green-red output) from a file already in memory,
// rows asked for one at a time as djpeg does, into pixels (a new buffer when
// newBuffer or when there is none yet).
void libjpegDecode(const std::vector<unsigned char>& file, std::unique_ptr<unsigned char[]>& pixels,
                   bool newBuffer)
{
    jpeg_decompress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    c.dct_method = JDCT_FLOAT;
    c.do_fancy_upsampling = TRUE;
    c.do_block_smoothing = TRUE;
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    const std::size_t stride = static_cast<std::size_t>(c.output_width) * 3;
    if (newBuffer || !pixels)
        pixels.reset(new unsigned char[stride * c.output_height]);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = pixels.get() + c.output_scanline * stride;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

// Into one buffer reused by every iteration (the decoding work alone: the
// buffer's first filling, which pays for touching fresh memory, is not
// timed), or into a new buffer each time, as a decoder to memory makes one
// for each picture.
void libjpegBenchmark(benchmark::State& state, bool newBuffer)
{
    const std::string path = inputFile("picture.jpg");
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (file.empty()) {
        state.SkipWithError("no JPEG input (QV_LOAD_BENCH_DIR)");
        return;
    }
    std::unique_ptr<unsigned char[]> pixels;
    if (!newBuffer)
        libjpegDecode(file, pixels, false);
    for (auto _ : state) {
        libjpegDecode(file, pixels, newBuffer);
        benchmark::DoNotOptimize(pixels.get());
    }
}

void BM_LibjpegFloat(benchmark::State& s)
{
    libjpegBenchmark(s, false);
}
void BM_LibjpegFloatNewBuffer(benchmark::State& s)
{
    libjpegBenchmark(s, true);
}

BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegFloatNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTiff)->Unit(benchmark::kMillisecond);

}  // namespace
