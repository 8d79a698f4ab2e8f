// The canvas for pictures drawn over their target.
#include "codecs/overlay_canvas.h"

#include <algorithm>
#include <cstring>

namespace qv {

Raster overlayCanvas(const Raster& target, int width, int height, Color fill)
{
    Raster canvas(width, height, PixelFormat::Bgr24);
    // The fill is skipped for kWhite, leaving the canvas as the Raster constructor starts it.
    if (fill != kWhite)
        canvas.fill(fill);
    // Only the top-left overlap is kept: a 100×50 target on an 80×120 canvas keeps 80×50.
    const int keepW = std::min(width, target.width());
    const int keepH = std::min(height, target.height());
    for (int y = 0; y < keepH; ++y) {
        std::uint8_t* d = canvas.row(y);
        // Bgr24 rows already match the canvas layout and are copied whole; other formats convert
        // pixel by pixel.
        if (target.format() == PixelFormat::Bgr24) {
            std::memcpy(d, target.row(y), static_cast<std::size_t>(keepW) * 3);
            continue;
        }
        for (int x = 0; x < keepW; ++x, d += 3) {
            const Color c = target.pixel(x, y);
            d[0] = static_cast<std::uint8_t>(blueOf(c));
            d[1] = static_cast<std::uint8_t>(greenOf(c));
            d[2] = static_cast<std::uint8_t>(redOf(c));
        }
    }
    return canvas;
}

}  // namespace qv
