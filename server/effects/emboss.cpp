// Emboss: each pixel mixed with the inverse of the pixel one row down and
// three columns right.
#include <cstddef>

#include "effects/effects.h"
#include "effects/pixel_loop.h"

namespace qv {

namespace {

QV_VECTOR_CLONES void embossRow(std::uint8_t* __restrict p, const std::uint8_t* __restrict belowRight,
                                std::size_t bytes)
{
    forEachIndex(0, bytes, [=](std::size_t i) {
        p[i] = static_cast<std::uint8_t>(((255 - belowRight[i]) + p[i]) >> 1);
    });
}

}  // namespace

void emboss(Raster& raster)
{
    raster.convertTo24();
    const int width = raster.width();
    const int height = raster.height();
    if (width <= 3 || height <= 1)
        return;
    // Row y reads row y + 1, which is rewritten only after row y: the result
    // is that of the untouched picture.
    const std::size_t bytes = static_cast<std::size_t>(width - 3) * 3;
    constexpr std::size_t kBelowRight = 9;  // three pixels
    for (int y = 0; y + 1 < height; ++y) {
        checkDeadline();
        embossRow(raster.row(y), raster.row(y + 1) + kBelowRight, bytes);
    }
}

}  // namespace qv
