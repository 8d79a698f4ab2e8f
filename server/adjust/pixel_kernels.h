// The row kernel of SetGray. It has a plain loop, which is the reference, and
// an AVX-512 version that writes the same bytes; GreyPixels runs the version
// the processor has (kernels/processor.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Each of the pixels (blue, green, red) becomes grey: (77 R + 151 G + 28 B) >> 8
// in all three channels.
void GreyPixels(std::uint8_t* p, std::size_t pixels);

namespace kernels {

void greyPixelsPlain(std::uint8_t* p, std::size_t pixels);
// Only where kernelVersionAvailable(KernelVersion::Avx512Vbmi) is true.
void greyPixelsVector(std::uint8_t* p, std::size_t pixels);

}  // namespace kernels

}  // namespace qv
