// Colour and grey noise from the shared random source.
//
// A row's draws are reserved as one block (one indivisible step on the shared
// state) and replayed locally: the numbers are those of RandomBelow called
// once per draw, and a thread running at the same time draws before or after
// the block. The replay runs 64 interleaved generator lanes, each 64 draws
// ahead of the last, so that the multiply chain of the generator does not
// bound the speed and the lanes fill whole vectors.
#include <cstddef>
#include <cstring>
#include <vector>

#include "draw/color.h"
#include "effects/effects.h"
#include "effects/pixel_loop.h"
#include "effects/random_state.h"

namespace qv {

namespace {

constexpr std::size_t kLanes = 64;

// Draw i of a block, for i = 0..count-1, replayed lane by lane.
struct DrawLanes {
    std::uint32_t state[kLanes];

    explicit DrawLanes(std::uint32_t before)
    {
        const RandomStep oneStep = RandomStep::jump(1);
        std::uint32_t s = before;
        for (std::size_t j = 0; j < kLanes; ++j) {
            s = oneStep.apply(s);
            state[j] = s;
        }
    }
};

// ClampByte(c + offset) with the sum formed in 32-bit two's complement.
inline std::uint8_t addOffset(std::uint8_t c, std::uint32_t offset)
{
    return static_cast<std::uint8_t>(clampByte(static_cast<std::int32_t>(c + offset)));
}

// offsets[i] = draw i of the block - half, for i < count.
QV_VECTOR_CLONES void drawOffsets(std::uint32_t before, std::uint32_t* __restrict offsets, std::size_t count,
                                  std::uint32_t n, std::uint32_t half)
{
    static const RandomStep laneStride = RandomStep::jump(kLanes);
    DrawLanes lanes(before);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            offsets[i + j] = drawFromState(lanes.state[j], n) - half;
            lanes.state[j] = laneStride.apply(lanes.state[j]);
        }
    }
    for (std::size_t j = 0; i < count; ++i, ++j)
        offsets[i] = drawFromState(lanes.state[j], n) - half;
}

// byteOffsets[3x + c] = pixelOffsets[x] for c = 0, 1, 2: sixteen pixels at a
// time through three lane permutes, which vectorise where a loop with
// stride-3 stores does not.
QV_VECTOR_CLONES void spreadOverChannels(const std::uint32_t* __restrict pixelOffsets,
                                         std::uint32_t* __restrict byteOffsets, std::size_t width)
{
    std::size_t x = 0;
#if defined(__GNUC__) && !defined(__clang__)
    using Lanes = std::uint32_t __attribute__((vector_size(64)));
    for (; x + 16 <= width; x += 16) {
        Lanes v;
        std::memcpy(&v, pixelOffsets + x, sizeof v);
        const Lanes spread[3] = {
            __builtin_shuffle(v, Lanes{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5}),
            __builtin_shuffle(v, Lanes{5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10}),
            __builtin_shuffle(v, Lanes{10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15}),
        };
        std::memcpy(byteOffsets + 3 * x, spread, sizeof spread);
    }
#endif
    for (; x < width; ++x)
        byteOffsets[3 * x] = byteOffsets[3 * x + 1] = byteOffsets[3 * x + 2] = pixelOffsets[x];
}

QV_VECTOR_CLONES void addOffsets(std::uint8_t* __restrict p, const std::uint32_t* __restrict offsets,
                                 std::size_t bytes)
{
    forEachIndex(0, bytes, [=](std::size_t i) { p[i] = addOffset(p[i], offsets[i]); });
}

}  // namespace

void addColorNoise(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::uint32_t half = n >> 1;
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    const RandomStep rowDraws = RandomStep::jump(bytes);
    std::vector<std::uint32_t> offsets(bytes);
    for (int y = 0; y < raster.height(); ++y) {
        std::uint8_t* p = raster.row(y);
        // Byte i of the row takes draw i: the draws go blue, green, red.
        drawOffsets(reserveRandomDraws(rowDraws), offsets.data(), bytes, n, half);
        addOffsets(p, offsets.data(), bytes);
    }
}

void addMonoNoise(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::uint32_t half = n >> 1;
    const std::size_t width = static_cast<std::size_t>(raster.width());
    const RandomStep rowDraws = RandomStep::jump(width);
    std::vector<std::uint32_t> pixelOffsets(width);
    std::vector<std::uint32_t> byteOffsets(width * 3);
    for (int y = 0; y < raster.height(); ++y) {
        std::uint8_t* p = raster.row(y);
        // Pixel x takes draw x on all three channels.
        drawOffsets(reserveRandomDraws(rowDraws), pixelOffsets.data(), width, n, half);
        spreadOverChannels(pixelOffsets.data(), byteOffsets.data(), width);
        addOffsets(p, byteOffsets.data(), width * 3);
    }
}

}  // namespace qv
