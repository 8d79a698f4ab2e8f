// Metafile playback of sample pictures and filling polygons with many edges:
// the two users of scan conversion, timed before and after changes to it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metafile/read.h"
#include "draw/rasterizer.h"

namespace {

std::vector<std::uint8_t> readSample(const std::string& relative)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void playMetafile(benchmark::State& state, const std::string& relative)
{
    const std::vector<std::uint8_t> file = readSample(relative);
    if (file.empty()) {
        state.SkipWithError("sample missing");
        return;
    }
    for (auto _ : state) {
        qv::Raster target(1, 1);
        qv::DecodeMetafileData(file, target, qv::kWhite);
        benchmark::DoNotOptimize(target.data());
    }
}

const bool kMetafilesRegistered = [] {
    for (const char* sample :
         {"tests/data/emf/wmf2svg/good/fulltest.emf", "tests/data/emf/pillow/good/drawing.emf",
          "tests/data/emf/found/dash-flood.emf", "fuzz/corpus/metafile/tractor.wmf",
          "fuzz/corpus/metafile/checklist.emf", "fuzz/corpus/metafile/drawing.wmf"})
        benchmark::RegisterBenchmark((std::string("BM_PlayMetafile/") + sample).c_str(), playMetafile,
                                     std::string(sample))
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// Stars of `points` tips (self-intersecting, drawn as one path through every
// second tip) and circles of as many corners, spread over a 1000 x 1000
// picture and beyond its edges.
std::vector<std::vector<qv::Point>> polygonSet(int points)
{
    std::vector<std::vector<qv::Point>> set;
    for (int i = 0; i < 24; ++i) {
        const double cx = -100 + (i % 6) * 240, cy = -100 + (i / 6) * 330, radius = 120 + 20 * (i % 5);
        const int step = i % 2 ? (points - 1) / 2 : 1;
        std::vector<qv::Point> polygon;
        for (int k = 0; k < points; ++k) {
            const double angle = 2 * M_PI * ((k * step) % points) / points;
            polygon.push_back({static_cast<int>(std::lround(cx + radius * std::cos(angle))),
                               static_cast<int>(std::lround(cy + radius * std::sin(angle)))});
        }
        set.push_back(std::move(polygon));
    }
    return set;
}

void BM_FillPolygons(benchmark::State& state)
{
    const auto set = polygonSet(static_cast<int>(state.range(0)));
    qv::Raster raster(1000, 1000);
    for (auto _ : state) {
        for (const auto& polygon : set)
            qv::FillPolygon(raster, polygon, qv::makeColor(0x20, 0x40, 0x80));
        benchmark::DoNotOptimize(raster.data());
    }
}
BENCHMARK(BM_FillPolygons)->Arg(5)->Arg(61)->Arg(1001)->Unit(benchmark::kMillisecond);

}  // namespace
