// Emboss: each pixel mixed with the inverse of the pixel one row down and
// three columns right.
#include <cstddef>

#include "effects/effects.h"

namespace qv {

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
        std::uint8_t* __restrict p = raster.row(y);
        const std::uint8_t* __restrict below = raster.row(y + 1) + kBelowRight;
        for (std::size_t i = 0; i < bytes; ++i)
            p[i] = static_cast<std::uint8_t>(((255 - below[i]) + p[i]) >> 1);
    }
}

}  // namespace qv
