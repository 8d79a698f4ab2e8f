// The random source of the noise effects: one 32-bit linear congruential
// state for the whole library, shared by every image object, 0 at load and
// never reseeded, so the noise after a fresh load is always the same.
#pragma once

#include <cstdint>

namespace qv {

// One draw, as one indivisible step: RandomState = RandomState * 134775813 + 1
// (mod 2^32), then the upper 32 bits of RandomState * n; 0..n-1, or 0 for n = 0.
std::uint32_t RandomBelow(std::uint32_t n);

// The state sequence of the shared source, for callers that take many draws at
// once. advance() is one step; jump(count) is count steps in O(log count).
struct RandomStep {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;

    static constexpr std::uint32_t kMultiplier = 134775813u;
    static constexpr std::uint32_t kIncrement = 1u;

    static RandomStep jump(std::uint64_t count);
    std::uint32_t apply(std::uint32_t state) const { return state * multiplier + increment; }
};

// Reserves count consecutive draws as one indivisible step: the shared state
// moves past all of them at once and the state before them is returned. The
// caller then replays the draws locally with RandomStep; they equal count
// RandomBelow calls made back to back, and other threads' draws fall before or
// after the block, never inside it.
std::uint32_t reserveRandomDraws(const RandomStep& block);

// The draw that a state gives: the upper half of state * n.
inline std::uint32_t drawFromState(std::uint32_t state, std::uint32_t n)
{
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

}  // namespace qv
