// The plain row kernels and the choice between them and the vector ones.
#include "adjust/pixel_kernels.h"

namespace qv {

namespace kernels {

void mapBytesPlain(std::uint8_t* p, std::size_t n, const std::uint8_t (&table)[256])
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = table[p[i]];
}

void greyPixelsPlain(std::uint8_t* p, std::size_t pixels)
{
    for (std::size_t k = 0; k < pixels; ++k, p += 3) {
        const auto g = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8);
        p[0] = p[1] = p[2] = g;
    }
}

}  // namespace kernels

namespace {

bool useVector()
{
    static const bool use = kernels::haveVectorKernels();
    return use;
}

}  // namespace

void MapBytes(std::uint8_t* p, std::size_t n, const std::uint8_t (&table)[256])
{
    if (useVector())
        kernels::mapBytesVector(p, n, table);
    else
        kernels::mapBytesPlain(p, n, table);
}

void GreyPixels(std::uint8_t* p, std::size_t pixels)
{
    if (useVector())
        kernels::greyPixelsVector(p, pixels);
    else
        kernels::greyPixelsPlain(p, pixels);
}

}  // namespace qv
