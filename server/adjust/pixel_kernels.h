// Row kernels of the per-channel adjustments. Each has a plain loop, which is
// the reference, and on processors with the AVX-512 byte-permute instructions
// a vector version that writes the same bytes; the public functions pick one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// p[i] = table[p[i]] for n bytes.
void MapBytes(std::uint8_t* p, std::size_t n, const std::uint8_t (&table)[256]);

// Each of the pixels (blue, green, red) becomes grey: (77 R + 151 G + 28 B) >> 8
// in all three channels.
void GreyPixels(std::uint8_t* p, std::size_t pixels);

namespace kernels {

void mapBytesPlain(std::uint8_t* p, std::size_t n, const std::uint8_t (&table)[256]);
void greyPixelsPlain(std::uint8_t* p, std::size_t pixels);

// True when this processor runs the vector versions.
bool haveVectorKernels();
// Only where haveVectorKernels() is true.
void mapBytesVector(std::uint8_t* p, std::size_t n, const std::uint8_t (&table)[256]);
void greyPixelsVector(std::uint8_t* p, std::size_t pixels);

}  // namespace kernels

}  // namespace qv
