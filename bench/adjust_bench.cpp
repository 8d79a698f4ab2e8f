// Colour adjustments and geometry on a 4000 x 3000 photo-like picture.
// bench/compare_pillow.py runs these beside Pillow doing comparable work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "adjust/color_adjust.h"
#include "adjust/geometry.h"
#include "adjust/sampling.h"
#include "adjust/resample.h"
#include "base/raster.h"

namespace {

// The picture is 4000 x 3000 pixels of three bytes each, so one full pass touches 36,000,000 pixel
// bytes.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth colour fields with fine noise: few runs of equal pixels and many
// distinct colours, as in a photograph.
const qv::Raster& photoLike()
{
    // The picture is built once, on the first call, and reused by every later benchmark; runOnCopy
    // makes that call before its timed loop, so building it is never timed there.
    static const qv::Raster picture = [] {
        qv::Raster r(kWidth, kHeight);
        std::uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* p = r.row(y);
            for (int x = 0; x < kWidth; ++x, p += 3) {
                // The fixed seed gives the same pseudo-random sequence, and so the same picture,
                // on every run; unsigned arithmetic wraps modulo 2^32.
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0..15, so the noise ranges from -8 to 7.
                const int noise = static_cast<int>(seed >> 28) - 8;
                // The divisors make the fields broad: at x = 3999, fx is about 5.7, less than one
                // full sine period across the width.
                const double fx = x / 700.0, fy = y / 500.0;
                // For example, a sine of 1 with noise 7 gives 128 + 100 + 7 = 235; clampByte holds
                // every channel to a byte.
                const int red = static_cast<int>(128 + 100 * std::sin(fx + 0.5 * fy)) + noise;
                const int green = static_cast<int>(120 + 90 * std::cos(0.7 * fx - fy)) + noise / 2;
                const int blue = static_cast<int>(110 + 80 * std::sin(1.3 * fy + 0.2 * fx)) - noise;
                // Pixels are stored as blue, green, red at offsets 0, 1 and 2.
                p[0] = static_cast<std::uint8_t>(qv::clampByte(blue));
                p[1] = static_cast<std::uint8_t>(qv::clampByte(green));
                p[2] = static_cast<std::uint8_t>(qv::clampByte(red));
            }
        }
        return r;
    }();
    return picture;
}

// Runs op on a fresh copy of the picture each iteration; the copy is untimed.
template <class Op>
void runOnCopy(benchmark::State& state, Op op)
{
    const qv::Raster& source = photoLike();
    // The working copy is allocated once, outside the loop, so later iterations can refill it with
    // memcpy.
    qv::Raster work = source.copy();
    for (auto _ : state) {
        state.PauseTiming();
        // Resize and rotate may leave work with another size, so it is copied afresh; when the
        // size is unchanged, stride times height bytes are copied into the existing buffer.
        if (work.width() != source.width() || work.height() != source.height())
            work = source.copy();
        else
            std::memcpy(work.data(), source.data(),
                        source.stride() * static_cast<std::size_t>(source.height()));
        // Only the operation itself is timed.
        state.ResumeTiming();
        op(work);
        // This keeps the compiler from dropping the operation's writes as unused.
        benchmark::DoNotOptimize(work.data());
    }
}

// The floor for a per-byte adjustment: read every pixel byte and write it
// back changed (inverted), eight bytes at a time.
void BM_PlainPass(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) {
        // With a width of 4000, 12000 row bytes give 1500 eight-byte words; when width * 3 is not
        // a multiple of 8, the last few bytes of each row are left untouched.
        const std::size_t words = static_cast<std::size_t>(r.width()) * 3 / 8;
        for (int y = 0; y < r.height(); ++y) {
            std::uint8_t* p = r.row(y);
            for (std::size_t i = 0; i < words; ++i, p += 8) {
                std::uint64_t w;
                // memcpy reads and writes the unaligned eight bytes without breaking aliasing
                // rules.
                std::memcpy(&w, p, 8);
                w = ~w;
                std::memcpy(p, &w, 8);
            }
        }
    });
}

void BM_SetHue(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::adjustHue(r, 30); });
}
void BM_SetSaturation(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::adjustSaturation(r, 30); });
}
void BM_SetBrightness(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::adjustBrightness(r, 30); });
}
void BM_SetContrast(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::adjustContrast(r, 40); });
}
void BM_SetDarkness(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::adjustDarkness(r, 40); });
}
void BM_SetGray(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::makeGray(r); });
}

void BM_ResizeNearest(benchmark::State& state)
{
    // The result is 800 x 600, so the next iteration sees a size mismatch and makes a full copy of
    // the source, outside the timing.
    runOnCopy(state, [](qv::Raster& r) { qv::resize(r, 800, 600, qv::Sampling::Nearest); });
}
void BM_ResizeBox(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::resize(r, 800, 600, qv::Sampling::Smooth); });
}
// Scaling into a new raster while the picture stays, as a library's resize
// call does; resize above also releases the picture it replaces.
void BM_ScaleNearest(benchmark::State& state)
{
    // ScaleRaster leaves the source unchanged, so no copy is needed; only the first call of
    // photoLike builds the picture.
    for (auto _ : state) {
        qv::Raster r = qv::ScaleRaster(photoLike(), 800, 600, qv::Sampling::Nearest);
        benchmark::DoNotOptimize(r.data());
    }
}
void BM_ScaleBox(benchmark::State& state)
{
    for (auto _ : state) {
        qv::Raster r = qv::ScaleRaster(photoLike(), 800, 600, qv::Sampling::Smooth);
        benchmark::DoNotOptimize(r.data());
    }
}
void BM_FlipHorz(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::flipHorizontally(r); });
}
void BM_FlipVert(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::flipVertically(r); });
}
void BM_Rotate90(benchmark::State& state)
{
    // Any change of size that rotate makes is undone by runOnCopy before the next iteration.
    runOnCopy(state, [](qv::Raster& r) { qv::rotate(r, 90, qv::kWhite, qv::Sampling::Automatic); });
}
void BM_Rotate30Bilinear(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::rotate(r, 30, qv::kWhite, qv::Sampling::Smooth); });
}
void BM_Rotate30Nearest(benchmark::State& state)
{
    runOnCopy(state, [](qv::Raster& r) { qv::rotate(r, 30, qv::kWhite, qv::Sampling::Nearest); });
}

}  // namespace

// Wall-clock time is reported; the copies excluded by PauseTiming do not count.
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetHue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetSaturation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetBrightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetDarkness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetGray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeNearest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeBox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleNearest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleBox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipHorz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipVert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate30Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate30Nearest)->Unit(benchmark::kMillisecond)->UseRealTime();
