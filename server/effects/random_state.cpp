// The shared random state of the noise effects.
#include "effects/random_state.h"

#include <atomic>

#include "effects/random_state_testing.h"

namespace qv {

namespace {

std::atomic<std::uint32_t> RandomState{0};

// Composition of two affine steps: first `first`, then `second`.
RandomStep compose(const RandomStep& first, const RandomStep& second)
{
    // Applying first then second gives (s*m1 + i1)*m2 + i2 mod 2^32, so multipliers multiply and
    // first's increment scales by second's multiplier.
    return {first.multiplier * second.multiplier, first.increment * second.multiplier + second.increment};
}

}  // namespace

RandomStep RandomStep::jump(std::uint64_t count)
{
    RandomStep result;  // identity
    RandomStep power{kMultiplier, kIncrement};
    // Square-and-multiply: power is the step applied 2^k times; count 5 (binary 101) composes the
    // 1-step and 4-step powers.
    while (count != 0) {
        if (count & 1)
            result = compose(result, power);
        power = compose(power, power);
        count >>= 1;
    }
    return result;
}

std::uint32_t reserveRandomDraws(const RandomStep& block)
{
    std::uint32_t before = RandomState.load(std::memory_order_relaxed);
    // A failed exchange reloads before with the current state and reapplies the block, so the
    // state moves past the block in one step.
    while (!RandomState.compare_exchange_weak(before, block.apply(before), std::memory_order_relaxed))
        ;
    return before;
}

std::uint32_t RandomBelow(std::uint32_t n)
{
    const std::uint32_t before = reserveRandomDraws(
        RandomStep{RandomStep::kMultiplier, RandomStep::kIncrement});
    return drawFromState(before * RandomStep::kMultiplier + RandomStep::kIncrement, n);
}

std::uint32_t exchangeRandomStateForTesting(std::uint32_t state)
{
    return RandomState.exchange(state);
}

}  // namespace qv
