// Flattening of ellipses, elliptic arcs and Bézier curves into points. Angles
// are in radians and run counter-clockwise as seen on a plane whose y axis
// points down: angle t is the point (cx + rx cos t, cy - ry sin t).
#pragma once

#include <vector>

#include "metafile/geometry.h"

namespace qv::metafile {

// Segments for a full turn of an ellipse whose larger radius is this many
// pixels: a segment per two pixels of arc, 8 to kMaxCurveSegments.
int turnSegments(double radiusPixels);

// Points from angle start through start + sweep, both ends included.
std::vector<PointD> arcPoints(PointD centre, double rx, double ry, double start, double sweep,
                              int turnSegments);

// The angle where the ray from the centre through p meets the ellipse.
double radialAngle(PointD centre, double rx, double ry, PointD p);

// Appends the points of a cubic curve from p0 (not appended) to p3.
void appendBezier(std::vector<PointD>& out, PointD p0, PointD p1, PointD p2, PointD p3);

}  // namespace qv::metafile
