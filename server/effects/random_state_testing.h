// Test access to the shared random state of the noise effects. Only tests
// include this: the library itself never resets the state.
#pragma once

#include <cstdint>

namespace qv {

// Sets the shared state (0 is the state after load) and returns the old one.
std::uint32_t exchangeRandomStateForTesting(std::uint32_t state);

}  // namespace qv
