// Points and affine transforms of the metafile player, in floating point:
// logical coordinates pass through the world and page transforms before they
// become picture pixels.
#pragma once

#include <cmath>

namespace qv::metafile {

struct PointD {
    double x = 0;
    double y = 0;
};

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy, as the Windows XFORM
// structure orders its fields.
struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    PointD apply(PointD p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
    // The vector part only: distances and directions.
    PointD applyVector(PointD v) const { return {m11 * v.x + m21 * v.y, m12 * v.x + m22 * v.y}; }
    double determinant() const { return m11 * m22 - m12 * m21; }
    // First this, then next.
    Affine then(const Affine& next) const
    {
        return {m11 * next.m11 + m12 * next.m21,         m11 * next.m12 + m12 * next.m22,
                m21 * next.m11 + m22 * next.m21,         m21 * next.m12 + m22 * next.m22,
                dx * next.m11 + dy * next.m21 + next.dx, dx * next.m12 + dy * next.m22 + next.dy};
    }
    bool isFinite() const
    {
        return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
               std::isfinite(dx) && std::isfinite(dy);
    }
    // The inverse; the caller checks that the determinant is not 0.
    Affine inverse() const
    {
        const double det = determinant();
        Affine r{m22 / det, -m12 / det, -m21 / det, m11 / det, 0, 0};
        r.dx = -(r.m11 * dx + r.m21 * dy);
        r.dy = -(r.m12 * dx + r.m22 * dy);
        return r;
    }
    // How much the transform stretches lengths on average: the square root of
    // the area scale.
    double lengthScale() const { return std::sqrt(std::fabs(determinant())); }
};

}  // namespace qv::metafile
