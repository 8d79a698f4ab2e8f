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

#include "base/color.h"
#include "effects/effects.h"
#include "effects/pixel_loop.h"
#include "effects/random_state.h"

namespace qv {

namespace {

constexpr std::size_t kLanes = 64;

// The draws of a block, 64 at a time: lane j holds draw j of the current 64.
class DrawLanes {
public:
    explicit DrawLanes(std::uint32_t before)
    {
        const RandomStep oneStep = RandomStep::jump(1);
        std::uint32_t s = before;
        for (std::size_t j = 0; j < kLanes; ++j) {
            s = oneStep.apply(s);
            state_[j] = s;
        }
    }

    // offsets[j] = the current draw of lane j - half; then the next 64.
    void takeOffsets(std::uint32_t* __restrict offsets, std::uint32_t n, std::uint32_t half)
    {
        const RandomStep stride = laneStride();
        for (std::size_t j = 0; j < kLanes; ++j) {
            offsets[j] = drawFromState(state_[j], n) - half;
            state_[j] = stride.apply(state_[j]);
        }
    }

    // p[j] = ClampByte(p[j] + the current draw of lane j - half) for 64 bytes;
    // then the next 64 draws.
    void addTo(std::uint8_t* __restrict p, std::uint32_t n, std::uint32_t half);

private:
    static const RandomStep& laneStride()
    {
        static const RandomStep stride = RandomStep::jump(kLanes);
        return stride;
    }

    std::uint32_t state_[kLanes];
};

// ClampByte(c + offset) with the sum formed in 32-bit two's complement.
inline std::uint8_t addOffset(std::uint8_t c, std::uint32_t offset)
{
    return static_cast<std::uint8_t>(clampByte(static_cast<std::int32_t>(c + offset)));
}

inline void DrawLanes::addTo(std::uint8_t* __restrict p, std::uint32_t n, std::uint32_t half)
{
    const RandomStep stride = laneStride();
    QV_INDEPENDENT_ITERATIONS
    for (std::size_t j = 0; j < kLanes; ++j) {
        p[j] = addOffset(p[j], drawFromState(state_[j], n) - half);
        state_[j] = stride.apply(state_[j]);
    }
}

inline void addOffsets(std::uint8_t* __restrict p, const std::uint32_t* __restrict offsets, std::size_t count)
{
    if (count == kLanes) {
        QV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < kLanes; ++i)
            p[i] = addOffset(p[i], offsets[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        p[i] = addOffset(p[i], offsets[i]);
}

// byteOffsets[3x + c] = pixelOffsets[x] for c = 0, 1, 2 and x < 64: sixteen
// pixels at a time through three lane permutes, which vectorise where a loop
// with stride-3 stores does not.
inline void spreadOverChannels(const std::uint32_t* __restrict pixelOffsets,
                               std::uint32_t* __restrict byteOffsets)
{
#if defined(__GNUC__) && !defined(__clang__)
    using Lanes = std::uint32_t __attribute__((vector_size(64)));
    for (std::size_t x = 0; x < kLanes; x += 16) {
        Lanes v;
        std::memcpy(&v, pixelOffsets + x, sizeof v);
        const Lanes spread[3] = {
            __builtin_shuffle(v, Lanes{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5}),
            __builtin_shuffle(v, Lanes{5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10}),
            __builtin_shuffle(v, Lanes{10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15}),
        };
        std::memcpy(byteOffsets + 3 * x, spread, sizeof spread);
    }
#else
    for (std::size_t x = 0; x < kLanes; ++x)
        byteOffsets[3 * x] = byteOffsets[3 * x + 1] = byteOffsets[3 * x + 2] = pixelOffsets[x];
#endif
}

// Byte i of the row takes draw i of the block: the draws go blue, green, red.
QV_VECTOR_CLONES void addColorNoiseToRow(std::uint32_t before, std::uint8_t* p, std::size_t bytes,
                                         std::uint32_t n, std::uint32_t half)
{
    DrawLanes lanes(before);
    std::size_t i = 0;
    for (; i + kLanes <= bytes; i += kLanes)
        lanes.addTo(p + i, n, half);
    if (i < bytes) {
        std::uint32_t offsets[kLanes];
        lanes.takeOffsets(offsets, n, half);
        addOffsets(p + i, offsets, bytes - i);
    }
}

// Pixel x of the row takes draw x of the block on all three channels.
QV_VECTOR_CLONES void addMonoNoiseToRow(std::uint32_t before, std::uint8_t* p, std::size_t width,
                                        std::uint32_t n, std::uint32_t half)
{
    DrawLanes lanes(before);
    std::uint32_t pixelOffsets[kLanes];
    std::uint32_t byteOffsets[3 * kLanes];
    for (std::size_t x = 0; x < width; x += kLanes) {
        lanes.takeOffsets(pixelOffsets, n, half);
        spreadOverChannels(pixelOffsets, byteOffsets);
        const std::size_t pixels = width - x < kLanes ? width - x : kLanes;
        for (std::size_t part = 0; part < 3 * pixels; part += kLanes) {
            const std::size_t count = 3 * pixels - part < kLanes ? 3 * pixels - part : kLanes;
            addOffsets(p + 3 * x + part, byteOffsets + part, count);
        }
    }
}

}  // namespace

void addColorNoise(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    const RandomStep rowDraws = RandomStep::jump(bytes);
    for (int y = 0; y < raster.height(); ++y) {
        checkDeadline();
        addColorNoiseToRow(reserveRandomDraws(rowDraws), raster.row(y), bytes, n, n >> 1);
    }
}

void addMonoNoise(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::size_t width = static_cast<std::size_t>(raster.width());
    const RandomStep rowDraws = RandomStep::jump(width);
    for (int y = 0; y < raster.height(); ++y) {
        checkDeadline();
        addMonoNoiseToRow(reserveRandomDraws(rowDraws), raster.row(y), width, n, n >> 1);
    }
}

}  // namespace qv
