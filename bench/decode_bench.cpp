// Decoding 4000 x 3000 pictures: our decoders against Pillow decoding the
// same files in the same run. Pillow times itself inside one Python process
// (its start-up does not count) in processor time, which its benchmark
// reports as its Time; compare that with the CPU column of ours. The files
// are written by Pillow into a temporary folder at the first benchmark;
// without /usr/bin/python3 and python3-pil the benchmarks report an error.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "codecs/bmp_read.h"
#include "codecs/gif_read.h"
#include "codecs/jpeg_read.h"
#include "codecs/png_read.h"
#include "codecs/tga_read.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// A photograph-like picture: gradients with noise, so that JPEG and PNG see
// realistic data; GIF gets it reduced to 256 colours.
constexpr const char* kMakeInputs = R"(
import sys
from PIL import Image
out = sys.argv[1]
w, h = 4000, 3000
ramp = Image.linear_gradient("L").resize((w, h))
noise = Image.effect_noise((w, h), 24)
picture = Image.merge("RGB", (Image.blend(ramp, noise, 0.25),
                              ramp.transpose(Image.Transpose.ROTATE_90).resize((w, h)),
                              Image.blend(noise, ramp.transpose(Image.Transpose.FLIP_TOP_BOTTOM), 0.7)))
picture.save(out + "/picture.jpg", quality=90)
picture.save(out + "/picture.png")
picture.save(out + "/picture.bmp")
picture.save(out + "/picture.tga")
picture.quantize(256).save(out + "/picture.gif")
)";

// Prints the best of five decodes in seconds of processor time: the machine
// may be shared, and our side is measured in processor time too.
constexpr const char* kTimePillow = R"(
import sys, time
from PIL import Image
best = 1e9
for _ in range(5):
    start = time.process_time()
    with Image.open(sys.argv[1]) as im:
        im.load()
    best = min(best, time.process_time() - start)
print(best)
)";

class Inputs {
public:
    Inputs()
    {
        std::string pattern = (fs::temp_directory_path() / "qvdecode-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder_ = pattern;
        const std::string script = (folder_ / "make.py").string();
        std::ofstream(script) << kMakeInputs;
        ok_ = !folder_.empty() &&
              std::system((std::string(kPython) + " " + script + " " + folder_.string()).c_str()) == 0;
        std::ofstream((folder_ / "time.py").string()) << kTimePillow;
    }
    ~Inputs()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    bool ok() const { return ok_; }
    std::string file(const std::string& ext) const { return (folder_ / ("picture." + ext)).string(); }

    // Pillow's best decoding time of the file, in seconds, or a negative value.
    double pillowSeconds(const std::string& ext)
    {
        if (const auto it = pillow_.find(ext); it != pillow_.end())
            return it->second;
        const std::string command = std::string(kPython) + " " + (folder_ / "time.py").string() + " " +
                                    file(ext);
        double seconds = -1;
        if (FILE* p = popen(command.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(p);
        }
        return pillow_[ext] = seconds;
    }

private:
    fs::path folder_;
    bool ok_ = false;
    std::map<std::string, double> pillow_;
};

Inputs& inputs()
{
    static Inputs instance;
    return instance;
}

template <class Decode>
void decodeBenchmark(benchmark::State& state, const std::string& ext, Decode decode)
{
    if (!inputs().ok()) {
        state.SkipWithError("Pillow could not write the input files");
        return;
    }
    const std::string path = inputs().file(ext);
    for (auto _ : state) {
        qv::Raster picture;
        const qv::FileHandle file(path);
        decode(file, picture);
        benchmark::DoNotOptimize(picture.data());
    }
}

void pillowBenchmark(benchmark::State& state, const std::string& ext)
{
    const double seconds = inputs().ok() ? inputs().pillowSeconds(ext) : -1;
    if (seconds < 0) {
        state.SkipWithError("Pillow could not decode the file");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
}

void BM_DecodeJpeg(benchmark::State& s)
{
    decodeBenchmark(s, "jpg", [](auto& f, auto& r) { qv::DecodeJpeg(f, r); });
}
void BM_DecodePng(benchmark::State& s)
{
    decodeBenchmark(s, "png", [](auto& f, auto& r) { qv::DecodePng(f, r); });
}
void BM_DecodeBmp(benchmark::State& s)
{
    decodeBenchmark(s, "bmp", [](auto& f, auto& r) { qv::DecodeBmp(f, r); });
}
void BM_DecodeTga(benchmark::State& s)
{
    decodeBenchmark(s, "tga", [](auto& f, auto& r) { qv::DecodeTga(f, r); });
}
void BM_DecodeGif(benchmark::State& s)
{
    decodeBenchmark(s, "gif", [](auto& f, auto& r) { qv::DecodeGif(f, r, qv::kWhite); });
}
void BM_PillowJpeg(benchmark::State& s)
{
    pillowBenchmark(s, "jpg");
}
void BM_PillowPng(benchmark::State& s)
{
    pillowBenchmark(s, "png");
}
void BM_PillowBmp(benchmark::State& s)
{
    pillowBenchmark(s, "bmp");
}
void BM_PillowTga(benchmark::State& s)
{
    pillowBenchmark(s, "tga");
}
void BM_PillowGif(benchmark::State& s)
{
    pillowBenchmark(s, "gif");
}

BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowJpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowBmp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodeTga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowTga)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowGif)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
