// Encoding a 2000 x 1500 photo-like picture in each output format, compared
// in the same run with Pillow saving the same picture with the nearest
// settings it has (bench/pillow_encode_timing.py). Each benchmark reports
// pillow_ms (Pillow's CPU time per save) and pillow_ratio = our CPU time /
// Pillow's CPU time (below 1: faster than Pillow).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "codecs/bmp_write.h"
#include "codecs/gif_write.h"
#include "codecs/jpeg_write.h"
#include "codecs/palette_reduce.h"
#include "codecs/png_write.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kPillowRepetitions = 3;

// Smooth shading, soft detail and a little sensor-like noise, from a fixed
// seed: neither flat like a chart nor random like noise.
qv::Raster makePhoto(int width, int height)
{
    qv::Raster p(width, height);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.row(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double u = x / static_cast<double>(width);
            const double v = y / static_cast<double>(height);
            const double detail = 30 * std::sin(x * 0.05) * std::cos(y * 0.037) +
                                  20 * std::sin((x + y) * 0.011);
            row[3 * x] = static_cast<std::uint8_t>(
                qv::clampByte(static_cast<int>(60 + 120 * v + detail) + noise));
            row[3 * x + 1] = static_cast<std::uint8_t>(
                qv::clampByte(static_cast<int>(40 + 150 * u * v - detail) + noise));
            row[3 * x + 2] = static_cast<std::uint8_t>(
                qv::clampByte(static_cast<int>(200 - 140 * u + detail / 2) + noise));
        }
    }
    return p;
}

const qv::Raster& photo()
{
    static const qv::Raster picture = makePhoto(kWidth, kHeight);
    return picture;
}

std::string pythonWithPillow()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0)
            return candidate;
    return {};
}

// Pillow's seconds per save by format name, measured once per run.
const std::map<std::string, double>& pillowTimes()
{
    static const std::map<std::string, double> times = [] {
        std::map<std::string, double> result;
        const std::string python = pythonWithPillow();
        if (python.empty())
            return result;
        const auto ppm = std::filesystem::temp_directory_path() /
                         ("qv-encode-bench-" + std::to_string(getpid()) + ".ppm");
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
            std::vector<char> rgb(3 * kWidth);
            for (int y = 0; y < kHeight; ++y) {
                const std::uint8_t* row = photo().row(y);
                for (int x = 0; x < kWidth; ++x) {
                    rgb[3 * x] = static_cast<char>(row[3 * x + 2]);
                    rgb[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
                    rgb[3 * x + 2] = static_cast<char>(row[3 * x]);
                }
                out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
            }
        }
        const std::string script =
            (std::filesystem::path(__FILE__).parent_path() / "pillow_encode_timing.py").string();
        const std::string command = python + " '" + script + "' '" + ppm.string() + "' " +
                                    std::to_string(kPillowRepetitions);
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char name[16];
            double seconds;
            while (std::fscanf(pipe, "%15s %lf", name, &seconds) == 2)
                result[name] = seconds;
            pclose(pipe);
        }
        std::filesystem::remove(ppm);
        return result;
    }();
    return times;
}

// CPU seconds of this thread: the machine is shared, so wall time says more
// about the neighbours than about the code. Pillow is timed the same way.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the encoder, then reports Pillow's time and the ratio of CPU times.
template <typename Encode>
void runAgainstPillow(benchmark::State& state, const char* format, Encode encode)
{
    const qv::Raster& picture = photo();
    const auto& pillow = pillowTimes();
    double total = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        qv::MemorySink sink;
        const double start = threadSeconds();
        encode(picture, sink);
        total += threadSeconds() - start;
        bytes = sink.bytes().size();
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    state.counters["file_kB"] = static_cast<double>(bytes) / 1000;
    const auto found = pillow.find(format);
    if (found != pillow.end() && state.iterations() > 0) {
        state.counters["pillow_ms"] = found->second * 1000;
        state.counters["pillow_ratio"] = total / static_cast<double>(state.iterations()) / found->second;
    }
}

void BM_EncodeBmp(benchmark::State& state)
{
    runAgainstPillow(state, "BMP", [](const qv::Raster& p, qv::ByteSink& s) { qv::EncodeBmp(p, s); });
}

void BM_EncodePng(benchmark::State& state)
{
    runAgainstPillow(state, "PNG", [](const qv::Raster& p, qv::ByteSink& s) { qv::EncodePng(p, s); });
}

void BM_EncodeGif(benchmark::State& state)
{
    runAgainstPillow(state, "GIF", [](const qv::Raster& p, qv::ByteSink& s) { qv::EncodeGif(p, s); });
}

void BM_EncodeJpeg(benchmark::State& state)
{
    runAgainstPillow(state, "JPEG", [](const qv::Raster& p, qv::ByteSink& s) { qv::EncodeJpeg(p, 75, s); });
}

// The part of GIF output that is palette reduction alone.
void BM_ReduceToPalette(benchmark::State& state)
{
    for (auto _ : state) {
        qv::Raster reduced = qv::ReduceToPalette(photo());
        benchmark::DoNotOptimize(reduced.data());
    }
}

// GIF output of a 4000 x 3000 photo, palette reduction and LZW together.
void BM_EncodeGif4000x3000(benchmark::State& state)
{
    static const qv::Raster large = makePhoto(4000, 3000);
    for (auto _ : state) {
        qv::MemorySink sink;
        qv::EncodeGif(large, sink);
        benchmark::DoNotOptimize(sink.bytes().data());
    }
}

// Page output of a chart-sized picture as JPEG.
void BM_EncodeJpeg400x300(benchmark::State& state)
{
    static const qv::Raster chart = makePhoto(400, 300);
    for (auto _ : state) {
        qv::MemorySink sink;
        qv::EncodeJpeg(chart, 75, sink);
        benchmark::DoNotOptimize(sink.bytes().data());
    }
}

// What a plain copy of the pixel bytes into a memory sink costs, for
// comparison with BMP output.
void BM_CopyPixelBytes(benchmark::State& state)
{
    const qv::Raster& picture = photo();
    for (auto _ : state) {
        qv::MemorySink sink;
        sink.write(picture.data(), picture.stride() * static_cast<std::size_t>(picture.height()));
        benchmark::DoNotOptimize(sink.bytes().data());
    }
}

}  // namespace

BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPixelBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceToPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGif4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg400x300)->Unit(benchmark::kMillisecond);
