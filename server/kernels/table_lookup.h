// The byte table lookup that every per-channel map runs on (contrast,
// darkness, posterize, splitlight): a 256-entry table applied to each byte of
// a run, such as the channel bytes of a row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/processor.h"

namespace qv {

using ByteTable = std::array<std::uint8_t, 256>;

// target[i] = table[source[i]] for i < n; source and target may be the same
// run. Runs the fastest version this processor has.
void lookUpBytes(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const ByteTable& table);

// The same with the given version, for tests and benchmarks that hold each
// version to the plain loop; a version the processor lacks runs the plain loop.
void lookUpBytesWith(KernelVersion version, const std::uint8_t* source, std::uint8_t* target, std::size_t n,
                     const ByteTable& table);

}  // namespace qv
