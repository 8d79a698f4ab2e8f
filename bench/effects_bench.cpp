// Pixel effects and gradient layouts on a 4000 x 3000 picture, against a
// plain read-and-write pass over the same bytes. Pillow's nearest operations are timed by
// bench/compare_effects_pillow.py, which runs this program too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "base/raster.h"
#include "effects/effects.h"
#include "effects/gradient_fill.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth colour ramps with a little grain and a few hard-edged bands, so
// that blurs, mosaics and edge tracing all meet both flat areas and edges.
qv::Raster makePicture()
{
    qv::Raster r(kWidth, kHeight);
    std::minstd_rand grain(42);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = r.row(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            const int band = ((x / 250) + (y / 250)) % 3 == 0 ? 60 : 0;
            const int noise = static_cast<int>(grain() % 9) - 4;
            p[0] = static_cast<std::uint8_t>(qv::clampByte(x * 255 / kWidth + noise - band));
            p[1] = static_cast<std::uint8_t>(qv::clampByte(y * 255 / kHeight + noise));
            p[2] = static_cast<std::uint8_t>(qv::clampByte(((x + y) / 16 % 256) + band));
        }
    }
    return r;
}

const qv::Raster& original()
{
    static const qv::Raster r = makePicture();
    return r;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * 3);
}

// Runs effect on a fresh copy of the picture in every iteration (the copy is
// not timed): in-place effects would otherwise feed on their own output, and
// repeated blurs settle into a flat picture.
template <class Effect>
void runOnFreshCopies(benchmark::State& state, Effect effect)
{
    qv::Raster r = original().copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(r.data(), original().data(), r.stride() * static_cast<std::size_t>(kHeight));
        state.ResumeTiming();
        effect(r);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

// The yardstick: read every pixel byte and write it back changed.
void BM_PlainPass(benchmark::State& state)
{
    const std::size_t bytes = std::size_t{kWidth} * 3;
    runOnFreshCopies(state, [bytes](qv::Raster& r) {
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* p = r.row(y);
            // Fixed-size blocks, so that the compiler vectorises the loop
            // at -O2 whatever the width: the yardstick runs at memory speed.
            std::size_t i = 0;
            for (; i + 64 <= bytes; i += 64)
                for (std::size_t j = 0; j < 64; ++j)
                    p[i + j] = static_cast<std::uint8_t>(p[i + j] + 1);
            for (; i < bytes; ++i)
                p[i] = static_cast<std::uint8_t>(p[i] + 1);
        }
    });
}

template <void (*Effect)(qv::Raster&, std::int32_t)>
void BM_Effect(benchmark::State& state)
{
    const auto amount = static_cast<std::int32_t>(state.range(0));
    runOnFreshCopies(state, [amount](qv::Raster& r) { Effect(r, amount); });
}

template <void (*Effect)(qv::Raster&)>
void BM_Plain(benchmark::State& state)
{
    runOnFreshCopies(state, [](qv::Raster& r) { Effect(r); });
}

void BM_GradientFill(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    runOnFreshCopies(state, [layout](qv::Raster& r) {
        qv::GradientFill(r, layout, qv::makeColor(200, 30, 90), qv::Rect{0, 0, kWidth, kHeight},
                         qv::makeColor(10, 220, 160));
    });
}

}  // namespace

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain<qv::invertColor>)->Name("BM_InvertColor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::addColorNoise>)->Name("BM_AddColorNoise")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::addMonoNoise>)->Name("BM_AddMonoNoise")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::splitlight>)->Name("BM_Splitlight")->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::solorize>)->Name("BM_Solorize")->Arg(127)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::posterize>)->Name("BM_Posterize")->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::splitBlur>)->Name("BM_SplitBlur")->Arg(3)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::gaussianBlur>)
    ->Name("BM_GaussianBlur")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::mosaic>)->Name("BM_Mosaic")->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain<qv::emboss>)->Name("BM_Emboss")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::tile>)->Name("BM_Tile")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect<qv::trace>)->Name("BM_Trace")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientFill)->DenseRange(1, 12)->Unit(benchmark::kMillisecond);
