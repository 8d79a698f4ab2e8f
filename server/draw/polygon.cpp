// Polygons filled by the alternate rule, sampled at pixel centres.
#include <algorithm>
#include <cstdint>

#include "draw/rasterizer.h"
#include "draw/shape_rows.h"
#include "draw/shapes_p.h"

namespace qv {

// Fills the polygon row by row: PolygonRows gives each row's runs of pixels, its row range is cut
// to the raster's rows, and SpanPainter paints the runs.
void FillPolygon(Raster& raster, std::span<const Point> corners, Color color)
{
    const SpanPainter painter(raster, color);
    PolygonRows polygon(corners);
    // With fewer than three corners PolygonRows reports rows 0..-1, so the loop never runs.
    const std::int64_t firstRow = std::max<std::int64_t>(polygon.firstRow(), 0);
    const std::int64_t lastRow = std::min<std::int64_t>(polygon.lastRow(), painter.height() - 1);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        checkDeadline();
        // The loop asks for rows from the top down, which PolygonRows requires; each run arrives
        // as inclusive first..last columns.
        polygon.forEachRun(y, [&](std::int64_t first, std::int64_t last) { painter.span(y, first, last); });
    }
}

}  // namespace qv
