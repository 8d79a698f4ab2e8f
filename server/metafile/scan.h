// Scan conversion of polygons into runs of picture pixels: a pixel belongs
// to a polygon when its centre lies inside, so that a rectangle with corners
// on pixel corners covers exactly the pixels between them and its right and
// bottom edges are left to the neighbour.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "draw/scan_converter.h"
#include "metafile/geometry.h"
#include "metafile/limits.h"
#include "metafile/region.h"

namespace qv::metafile {

using Polygon = std::vector<PointD>;

// Calls row(y, runs) for each row y in top..bottom-1 that the polygons cover,
// with the sorted, disjoint runs of that row. Each polygon is closed
// implicitly; polygons with non-finite points are left out. Every row costs
// the budget its edge count.
void scanPolygons(std::span<const Polygon> polygons, FillRule rule, int top, int bottom, WorkBudget& budget,
                  const std::function<void(int y, std::span<const Span> runs)>& row);

// The region the polygons cover within rows top..bottom-1.
Region regionFromPolygons(std::span<const Polygon> polygons, FillRule rule, int top, int bottom,
                          WorkBudget& budget);

}  // namespace qv::metafile
