// Red-green-blue pixels turned blue-green-red (and back): the first and third
// byte of every 3-byte pixel change places, as rows of a file stored red first
// become rows of a raster.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/processor.h"

namespace qv {

// target gets the pixels of source with bytes 0 and 2 of each swapped; the
// runs hold pixels * 3 bytes and do not overlap. Runs the fastest version this
// processor has.
void swapRedBlue(const std::uint8_t* source, std::uint8_t* target, std::size_t pixels);

// The same with the given version, for tests and benchmarks that hold each
// version to the plain loop; a version the processor lacks runs the plain loop.
void swapRedBlueWith(KernelVersion version, const std::uint8_t* source, std::uint8_t* target,
                     std::size_t pixels);

}  // namespace qv
