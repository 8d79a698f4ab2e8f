// Colour and grey noise from the shared random source.
//
// A row's draws are reserved as one block (one indivisible step on the shared
// state) and replayed locally: the numbers are those of RandomBelow called
// once per draw, and a thread running at the same time draws before or after
// the block. The replay runs several interleaved generator lanes so that the
// multiply chain of the generator does not bound the speed.
#include <cstddef>
#include <vector>

#include "draw/color.h"
#include "effects/effects.h"
#include "effects/random_state.h"

namespace qv {

namespace {

constexpr int kLanes = 8;

// states[i] = the shared state after draw i + 1 of a block starting at `before`.
void replayStates(std::uint32_t before, std::uint32_t* states, std::size_t count)
{
    static const RandomStep laneStride = RandomStep::jump(kLanes);
    const RandomStep oneStep = RandomStep::jump(1);
    std::uint32_t lane[kLanes];
    std::uint32_t s = before;
    for (int j = 0; j < kLanes; ++j) {
        s = oneStep.apply(s);
        lane[j] = s;
    }
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            states[i + j] = lane[j];
            lane[j] = laneStride.apply(lane[j]);
        }
    }
    for (int j = 0; i < count; ++i, ++j)
        states[i] = lane[j];
}

// ClampByte(c + draw - half) with the sum formed in 32-bit two's complement.
inline std::uint8_t addOffset(std::uint8_t c, std::uint32_t draw, std::uint32_t half)
{
    return static_cast<std::uint8_t>(clampByte(static_cast<std::int32_t>(c + (draw - half))));
}

// Runs the draws of each row, drawsPerPixel per pixel, through applyRow.
template <class RowFunction>
void forEachRowOfDraws(Raster& raster, int drawsPerPixel, RowFunction applyRow)
{
    const std::size_t count = static_cast<std::size_t>(raster.width()) * drawsPerPixel;
    const RandomStep rowBlock = RandomStep::jump(count);
    std::vector<std::uint32_t> states(count);
    for (int y = 0; y < raster.height(); ++y) {
        std::uint8_t* p = raster.row(y);
        replayStates(reserveRandomDraws(rowBlock), states.data(), count);
        applyRow(p, states.data());
    }
}

}  // namespace

void addColorNoise(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::uint32_t half = n >> 1;
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    // Draws go blue, green, red: the order of the bytes in a row.
    forEachRowOfDraws(raster, 3, [=](std::uint8_t* p, const std::uint32_t* states) {
        for (std::size_t i = 0; i < bytes; ++i)
            p[i] = addOffset(p[i], drawFromState(states[i], n), half);
    });
}

void addMonoNoise(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::uint32_t half = n >> 1;
    const int width = raster.width();
    forEachRowOfDraws(raster, 1, [=](std::uint8_t* p, const std::uint32_t* states) {
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t draw = drawFromState(states[x], n);
            p[0] = addOffset(p[0], draw, half);
            p[1] = addOffset(p[1], draw, half);
            p[2] = addOffset(p[2], draw, half);
        }
    });
}

}  // namespace qv
