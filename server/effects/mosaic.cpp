// Mosaic: every size x size block takes the colour of its top-left pixel.
#include <cstring>

#include "effects/effects.h"

namespace qv {

void mosaic(Raster& raster, std::int32_t size)
{
    raster.convertTo24();
    if (size <= 1)
        return;
    const int width = raster.width();
    const int height = raster.height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // The block's first row is rewritten from its own block corners, which
    // are still unchanged when read, and then copied to the block's other rows.
    for (int top = 0; top < height;) {
        checkDeadline();
        const int bandHeight = size < height - top ? size : height - top;
        std::uint8_t* first = raster.row(top);
        for (int left = 0; left < width;) {
            const int runWidth = size < width - left ? size : width - left;
            std::uint8_t* p = first + static_cast<std::size_t>(left) * 3;
            const std::uint8_t b = p[0], g = p[1], r = p[2];
            for (int x = 1; x < runWidth; ++x) {
                p[3 * x] = b;
                p[3 * x + 1] = g;
                p[3 * x + 2] = r;
            }
            left += runWidth;
        }
        for (int y = top + 1; y < top + bandHeight; ++y)
            std::memcpy(raster.row(y), first, rowBytes);
        top += bandHeight;
    }
}

}  // namespace qv
