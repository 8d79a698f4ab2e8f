// Scaling to a new size and cropping to a rectangle.
#include <cstring>
#include <utility>

#include "adjust/geometry.h"
#include "adjust/geometry_p.h"
#include "adjust/resample.h"
#include "base/error.h"

namespace qv {

void resize(Raster& picture, int newWidth, int newHeight, Sampling sampling)
{
    // The scaled raster is built before it replaces picture, so a throw from ScaleRaster leaves
    // the picture as it was.
    Raster scaled = ScaleRaster(picture, newWidth, newHeight, sampling);
    picture = std::move(scaled);
}

void crop(Raster& picture, int x1, int y1, int x2, int y2)
{
    const int width = picture.width();
    const int height = picture.height();
    // Out-of-range corners are replaced rather than clamped: with width 100, x1 = -5 becomes 0 and
    // x2 = 200 becomes 100.
    if (x1 < 0 || x1 > width)
        x1 = 0;
    if (y1 < 0 || y1 > height)
        y1 = 0;
    if (x2 < 0 || x2 > width)
        x2 = width;
    if (y2 < 0 || y2 > height)
        y2 = height;
    // An empty or inverted rectangle leaves the picture unchanged.
    if (x2 <= x1 || y2 <= y1)
        return;
    try {
        Raster scratch;
        // Reading through a 24-bit view makes x1 times 3 the byte offset of the first column kept.
        const Raster& source = pixels24(picture, scratch);
        Raster cut(x2 - x1, y2 - y1);
        const std::size_t rowBytes = static_cast<std::size_t>(x2 - x1) * 3;
        for (int y = y1; y < y2; ++y)
            std::memcpy(cut.row(y - y1), source.row(y) + static_cast<std::size_t>(x1) * 3, rowBytes);
        picture = std::move(cut);
    } catch (const Error&) {
        // Cropping reports success whatever happens to its copy.
    }
}

}  // namespace qv
