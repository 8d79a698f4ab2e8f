// The plain grey kernel and the choice between it and the vector one.
#include "adjust/pixel_kernels.h"

#include "kernels/processor.h"

namespace qv {

namespace kernels {

void greyPixelsPlain(std::uint8_t* p, std::size_t pixels)
{
    for (std::size_t k = 0; k < pixels; ++k, p += 3) {
        const auto g = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8);
        p[0] = p[1] = p[2] = g;
    }
}

}  // namespace kernels

void GreyPixels(std::uint8_t* p, std::size_t pixels)
{
    if (fastestKernelVersion() == KernelVersion::Avx512Vbmi)
        kernels::greyPixelsVector(p, pixels);
    else
        kernels::greyPixelsPlain(p, pixels);
}

}  // namespace qv
