// Gradient fills: rectangles shaded along one axis and triangles shaded
// between their corners, colour by colour per pixel of each covered run.
#include <algorithm>
#include <cmath>

#include "metafile/player.h"

namespace qv::metafile {

namespace {

// Blends two channel values at t, rounds halves away from zero and clamps to a byte. For mix(0,
// 255, 0.5), 127.5 becomes 128.
std::uint8_t mix(int a, int b, double t)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255));
}

}  // namespace

void Player::gradientRectangle(const GradientVertex& a, const GradientVertex& b, bool vertical)
{
    // Nothing is drawn while a path is being built.
    if (dc_.state().buildingPath)
        return;
    const Affine& t = dc_.toPicture();
    // Pixels are mapped back to logical units, so a transform that cannot be inverted draws
    // nothing.
    if (t.determinant() == 0)
        return;
    const Affine back = t.inverse();
    // All four corners are mapped, so a rotating or shearing transform gives a parallelogram
    // rather than an upright box.
    const Polygon corners{t.apply(a.point), t.apply({b.point.x, a.point.y}), t.apply(b.point),
                          t.apply({a.point.x, b.point.y})};
    const double from = vertical ? a.point.y : a.point.x;
    const double span = (vertical ? b.point.y : b.point.x) - from;
    Raster& picture = canvas_.picture();
    forEachVisibleRun({corners}, FillRule::Alternate, [&](int y, int left, int right) {
        std::uint8_t* p = picture.data() + static_cast<std::size_t>(y) * picture.stride() +
                          static_cast<std::size_t>(left) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            // Each pixel centre is mapped back, and its place along the axis from a to b sets the
            // fraction. With from 10 and span 20, a logical 15 gives 0.25; centres beyond either
            // end take that end's colour.
            const PointD logical = back.apply({x + 0.5, y + 0.5});
            // An axis of zero length gives every pixel a's colour.
            const double f = span == 0
                                 ? 0
                                 : std::clamp(((vertical ? logical.y : logical.x) - from) / span, 0.0, 1.0);
            p[0] = mix(blueOf(a.color), blueOf(b.color), f);
            p[1] = mix(greenOf(a.color), greenOf(b.color), f);
            p[2] = mix(redOf(a.color), redOf(b.color), f);
        }
    });
}

void Player::gradientTriangle(const GradientVertex& a, const GradientVertex& b, const GradientVertex& c)
{
    if (dc_.state().buildingPath)
        return;
    const PointD pa = dc_.map(a.point), pb = dc_.map(b.point), pc = dc_.map(c.point);
    // Twice the signed area of the mapped triangle. Collinear corners give 0 and draw nothing.
    const double det = (pb.y - pc.y) * (pa.x - pc.x) + (pc.x - pb.x) * (pa.y - pc.y);
    if (!std::isfinite(det) || det == 0)
        return;
    Raster& picture = canvas_.picture();
    forEachVisibleRun({{pa, pb, pc}}, FillRule::Alternate, [&](int y, int left, int right) {
        std::uint8_t* p = picture.data() + static_cast<std::size_t>(y) * picture.stride() +
                          static_cast<std::size_t>(left) * 3;
        const double cy = y + 0.5;
        for (int x = left; x < right; ++x, p += 3) {
            const double cx = x + 0.5;
            // Barycentric weights of the pixel centre: wa is a's share and wb is b's. Each is
            // clamped to 0 through 1, and wc takes what is left, never below 0.
            const double wa = std::clamp(((pb.y - pc.y) * (cx - pc.x) + (pc.x - pb.x) * (cy - pc.y)) / det,
                                         0.0, 1.0);
            const double wb = std::clamp(((pc.y - pa.y) * (cx - pc.x) + (pa.x - pc.x) * (cy - pc.y)) / det,
                                         0.0, 1.0);
            const double wc = std::max(0.0, 1 - wa - wb);
            auto channel = [&](int ca, int cb, int cc) {
                // Weighted sum of the three corner values, rounded and clamped to a byte.
                return static_cast<std::uint8_t>(
                    std::clamp(static_cast<int>(std::lround(ca * wa + cb * wb + cc * wc)), 0, 255));
            };
            p[0] = channel(blueOf(a.color), blueOf(b.color), blueOf(c.color));
            p[1] = channel(greenOf(a.color), greenOf(b.color), greenOf(c.color));
            p[2] = channel(redOf(a.color), redOf(b.color), redOf(c.color));
        }
    });
}

}  // namespace qv::metafile
