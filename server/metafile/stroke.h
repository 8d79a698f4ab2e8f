// Pen strokes in picture pixels: one-pixel lines as runs, wide lines as
// convex pieces (segments, caps and joins) whose union is the stroke, and
// the splitting of a line into dashes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "metafile/geometry.h"
#include "metafile/limits.h"
#include "metafile/scan.h"

namespace qv::metafile {

// The pixels of a one-pixel line from `from` to `to` (points round to the
// nearest pixel), without the end pixel unless lastPixel; only the part
// within the picture is walked. Calls run(y, left, right) for each run of
// pixels in one row.
void thinLine(PointD from, PointD to, bool lastPixel, int width, int height, WorkBudget& budget,
              const std::function<void(int y, int left, int right)>& run);

struct WideStroke {
    double width = 1;                // picture pixels
    std::uint32_t capsAndJoins = 0;  // pen style bits for end caps and joins
    double miterLimit = 10;
};

// Appends counter-clockwise convex pieces whose union is the stroke of the
// polyline; a winding-rule fill of all of them paints it.
void appendStrokePieces(std::span<const PointD> points, bool closed, const WideStroke& stroke,
                        std::vector<Polygon>& pieces, WorkBudget& budget);

// A box of picture pixels; pieces of lines outside it are not produced.
struct ClipBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Splits a polyline into dashes along its length. pattern holds the lengths
// of dash, gap, dash, gap ... in picture pixels. Each dash (and each gap,
// when gaps is set) within the box is handed to piece as it is found; the
// pattern runs on through the parts outside the box without producing
// anything there, so the work follows the visible length. Every piece costs
// the budget kDashPieceCost and its points.
void splitDashes(std::span<const PointD> points, bool closed, std::span<const double> pattern,
                 const ClipBox& box, bool gaps, WorkBudget& budget,
                 const std::function<void(std::span<const PointD> piece, bool dash)>& piece);

// A circle as a polygon, counter-clockwise.
Polygon circlePolygon(PointD centre, double radius);

}  // namespace qv::metafile
