// Rectangles: filled without their right and bottom edges, outlined with the pen.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "draw/rasterizer.h"
#include "draw/shapes_p.h"

namespace qv {

using raster_math::Int128;

void DrawRectangle(Raster& raster, Rect corners, std::optional<Color> fill, std::optional<Stroke> outline)
{
    const std::int64_t left = std::min(corners.left, corners.right);
    const std::int64_t right = std::max(corners.left, corners.right);
    const std::int64_t top = std::min(corners.top, corners.bottom);
    const std::int64_t bottom = std::max(corners.top, corners.bottom);
    if (left == right || top == bottom)
        return;

    if (fill) {
        const SpanPainter painter(raster, *fill);
        const std::int64_t lastRow = std::min<std::int64_t>(bottom - 1, painter.height() - 1);
        for (std::int64_t y = std::max<std::int64_t>(top, 0); y <= lastRow; ++y) {
            checkDeadline();
            painter.span(y, left, right - 1);
        }
    }
    if (!outline)
        return;

    const SpanPainter painter(raster, outline->color);
    if (outline->width <= 1) {
        painter.span(top, left, right - 1);
        painter.span(bottom - 1, left, right - 1);
        const std::int64_t lastRow = std::min<std::int64_t>(bottom - 2, painter.height() - 1);
        for (std::int64_t y = std::max<std::int64_t>(top + 1, 0); y <= lastRow; ++y) {
            painter.span(y, left, left);
            painter.span(y, right - 1, right - 1);
        }
        return;
    }
    // The path runs through the centres of the outermost pixels for odd widths
    // and along the rectangle's edges for even ones, so that both give borders
    // that stick out of the rectangle symmetrically.
    const bool odd = outline->width % 2 != 0;
    const Int128 x0 = odd ? 2 * left + 1 : 2 * left;
    const Int128 x1 = odd ? 2 * right - 1 : 2 * right;
    const Int128 y0 = odd ? 2 * top + 1 : 2 * top;
    const Int128 y1 = odd ? 2 * bottom - 1 : 2 * bottom;
    const Int128 radius = outline->width;
    fillCapsule(painter, x0, y0, x1, y0, radius);
    fillCapsule(painter, x1, y0, x1, y1, radius);
    fillCapsule(painter, x1, y1, x0, y1, radius);
    fillCapsule(painter, x0, y1, x0, y0, radius);
}

}  // namespace qv
