// One-pixel lines, wide stroke pieces and dashes.
#include "codecs/metafile_stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::metafile {

namespace {

double signedArea(const Polygon& p)
{
    // Shoelace sum over the closed ring, with the last point wrapping to the first. The square
    // (0,0),(1,0),(1,1),(0,1) gives +1, and the same corners listed the other way give −1.
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PointD& u = p[i];
        const PointD& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

void addPiece(Polygon&& piece, std::vector<Polygon>& pieces)
{
    // Reversing a ring with negative area gives every stored piece the same orientation, whichever
    // order its corners were built in.
    if (signedArea(piece) < 0)
        std::reverse(piece.begin(), piece.end());
    pieces.push_back(std::move(piece));
}

// Clips the segment to the box by its parameter range; false when nothing
// is left.
bool clipSegment(PointD& a, PointD& b, double minX, double minY, double maxX, double maxY, bool& endClipped)
{
    // The segment is a + t·(b − a), and each of the four box sides narrows [t0, t1]. For a=(−5,0),
    // b=(5,0) in a box from −2 to 12, the left side gives t = −3/−10 = 0.3. The right side gives
    // 1.7, so t1 stays at 1, a moves to (−2,0) and endClipped stays false.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - minX, maxX - a.x, a.y - minY, maxY - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this side lies wholly outside when its start is beyond the side;
        // otherwise that side does not limit it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    // t1 < 1 means b was moved onto the box edge.
    endClipped = t1 < 1;
    const PointD start{a.x + t0 * dx, a.y + t0 * dy};
    const PointD end{a.x + t1 * dx, a.y + t1 * dy};
    a = start;
    b = end;
    return true;
}

}  // namespace

void thinLine(PointD from, PointD to, bool lastPixel, int width, int height, WorkBudget& budget,
              const std::function<void(int y, int left, int right)>& run)
{
    // Coordinates that are NaN or infinite draw nothing.
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return;
    bool endClipped = false;
    // The box reaches two pixels past each raster edge, so the rounded ends stay near the raster,
    // and the step count and its charge stay bounded by the raster's size.
    if (!clipSegment(from, to, -2, -2, width + 2.0, height + 2.0, endClipped))
        return;
    // A clipped end is not the line's true end, so the pixel on the box edge is drawn whatever
    // lastPixel says.
    if (endClipped)
        lastPixel = true;
    // floor(v + 0.5) rounds halves upward: 2.5 becomes 3 and −0.5 becomes 0.
    const long long x0 = std::llround(std::floor(from.x + 0.5)), y0 = std::llround(std::floor(from.y + 0.5));
    const long long x1 = std::llround(std::floor(to.x + 0.5)), y1 = std::llround(std::floor(to.y + 0.5));
    const long long dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
    const long long sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // Steps run along the major axis, and without lastPixel the end pixel is left out: (0,0)→(3,1)
    // visits 3 pixels, or 4 with it.
    long long steps = std::max(dx, dy) + (lastPixel ? 1 : 0);
    budget.charge(static_cast<std::uint64_t>(steps) + 1);

    long long x = x0, y = y0;
    long long runStart = x, runY = y;
    long long err = (dx >= dy ? dx : dy) / 2;
    // Reports the current row's pixels as the half-open range [left, right) on row runY. The min
    // and max let a leftward line, whose endX lies below runStart, give the same kind of range.
    auto flush = [&](long long endX) {
        const long long left = std::min(runStart, endX), right = std::max(runStart, endX) + 1;
        run(static_cast<int>(runY), static_cast<int>(left), static_cast<int>(right));
    };
    long long lastX = x;
    // Each pass records the pixel it starts on in lastX and then steps, so a row change is seen
    // one pass later and the finished row ends at the previous lastX. For (0,0)→(3,1): dx=3, dy=1,
    // err=1; the second step moves y to 1, the third pass flushes run(0,0,2), and the final flush
    // gives run(1,2,3).
    for (long long i = 0; i < steps; ++i) {
        if (y != runY) {
            flush(lastX);
            runStart = x;
            runY = y;
        }
        lastX = x;
        if (dx >= dy) {
            x += sx;
            err -= dy;
            if (err < 0) {
                err += dx;
                y += sy;
            }
        } else {
            y += sy;
            err -= dx;
            if (err < 0) {
                err += dy;
                x += sx;
            }
        }
    }
    // With zero steps (both ends round to one pixel and lastPixel is false), nothing is reported.
    if (steps > 0)
        flush(lastX);
}

Polygon circlePolygon(PointD centre, double radius)
{
    // The point count grows with the radius. Radius 10 gives 16 points; radius 2 gives 4, raised
    // to the minimum of 8; radii of 160 and up are held to 256.
    const int segments = std::clamp(static_cast<int>(std::ceil(radius * 1.6)), 8, 256);
    Polygon p;
    p.reserve(static_cast<std::size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        p.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return p;
}

void appendStrokePieces(std::span<const PointD> input, bool closed, const WideStroke& stroke,
                        std::vector<Polygon>& pieces, WorkBudget& budget)
{
    // Drop repeated points: they have no direction.
    std::vector<PointD> pts;
    for (const PointD& p : input) {
        // One non-finite point drops the whole stroke, and no pieces are added.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        // Only consecutive repeats are removed, which keeps every length in direction() above
        // zero.
        if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y)
            pts.push_back(p);
    }
    // A closed path whose last point repeats its first would otherwise get a zero-length closing
    // segment.
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
        pts.pop_back();
    const double half = stroke.width / 2;
    const std::uint32_t cap = stroke.capsAndJoins & 0xF00;
    const std::uint32_t join = stroke.capsAndJoins & 0xF000;
    budget.charge(pts.size() * 8 + 1);
    // A single distinct point draws a disc only when the cap bits are zero; any other cap draws
    // nothing.
    if (pts.size() == 1) {
        if (cap == 0)
            addPiece(circlePolygon(pts[0], half), pieces);
        return;
    }
    if (pts.empty())
        return;

    // A closed path has one more segment, from the last point back to the first.
    const std::size_t segmentCount = closed ? pts.size() : pts.size() - 1;
    auto direction = [&](std::size_t i) {
        const PointD& a = pts[i];
        const PointD& b = pts[(i + 1) % pts.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        return PointD{(b.x - a.x) / len, (b.y - a.y) / len};
    };

    for (std::size_t i = 0; i < segmentCount; ++i) {
        PointD a = pts[i];
        PointD b = pts[(i + 1) % pts.size()];
        const PointD d = direction(i);
        if (!closed && cap == 0x100) {   // square caps reach half the width beyond the ends
            if (i == 0)
                a = {a.x - d.x * half, a.y - d.y * half};
            if (i + 1 == segmentCount)
                b = {b.x + d.x * half, b.y + d.y * half};
        }
        // n is d's left normal scaled to half the width, so each segment piece is a rectangle of
        // the full stroke width centred on the segment.
        const PointD n{-d.y * half, d.x * half};
        addPiece({{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}},
                 pieces);
    }

    // Round caps are whole discs of half the width at both ends, laid over the end rectangles.
    if (!closed && cap == 0) {
        addPiece(circlePolygon(pts.front(), half), pieces);
        addPiece(circlePolygon(pts.back(), half), pieces);
    }

    // Joins go on every point of a closed path and on the interior points of an open one.
    const std::size_t firstJoin = closed ? 0 : 1;
    const std::size_t lastJoin = closed ? pts.size() : pts.size() - 1;
    for (std::size_t j = firstJoin; j < lastJoin; ++j) {
        const PointD& v = pts[j];
        // Zero join bits put a full disc on the vertex.
        if (join == 0) {
            addPiece(circlePolygon(v, half), pieces);
            continue;
        }
        const PointD d1 = direction((j + pts.size() - 1) % pts.size());
        const PointD d2 = direction(j);
        const double cross = d1.x * d2.y - d1.y * d2.x;
        // Parallel directions, whether straight on or turned back, get no join piece.
        if (cross == 0)
            continue;
        // side picks the outer side of the turn, where the two rectangles leave a gap; p1 and p2
        // are their outer corners at v.
        const double side = cross > 0 ? -1 : 1;
        const PointD n1{-d1.y * half * side, d1.x * half * side};
        const PointD n2{-d2.y * half * side, d2.x * half * side};
        const PointD p1{v.x + n1.x, v.y + n1.y};
        const PointD p2{v.x + n2.x, v.y + n2.y};
        const double cosine = d1.x * d2.x + d1.y * d2.y;
        // miterRatio is the miter length over half the width, 1/cos of half the turn: a right
        // angle has cosine 0 and ratio √2 ≈ 1.414. The 1e-12 floor keeps a near reversal finite,
        // at a ratio of up to 1e6.
        const double miterRatio = 1 / std::sqrt(std::max((1 + cosine) / 2, 1e-12));
        if (join == 0x2000 && miterRatio <= stroke.miterLimit) {
            // m is where the two offset edges meet. For d1=(1,0), d2=(0,1) and half=1: side is −1,
            // n1=(0,−1), n2=(1,0) and m=v+(1,−1).
            const PointD m{v.x + (n1.x + n2.x) / (1 + cosine), v.y + (n1.y + n2.y) / (1 + cosine)};
            addPiece({v, p1, m, p2}, pieces);
        } else {
            // Otherwise a bevel triangle fills the gap.
            addPiece({v, p1, p2}, pieces);
        }
    }
}

void splitDashes(std::span<const PointD> points, bool closed, std::span<const double> pattern,
                 std::vector<std::vector<PointD>>& dashes, std::vector<std::vector<PointD>>* gaps,
                 WorkBudget& budget)
{
    double total = 0;
    for (double v : pattern)
        total += std::max(v, 0.0);
    // Negative entries count as zero. An empty pattern, an empty path or a sum below 1 (or NaN)
    // makes the whole path one dash, with a closed path's first point repeated at its end. A sum
    // of at least 1 also means each pattern cycle uses up at least one unit of length, which
    // bounds the number of cuts.
    if (points.empty() || pattern.empty() || !(total >= 1)) {
        dashes.emplace_back(points.begin(), points.end());
        if (closed && !points.empty())
            dashes.back().push_back(points.front());
        return;
    }
    std::size_t entry = 0;
    double left = std::max(pattern[0], 0.0);   // length left in the current entry
    std::vector<PointD> current{points.front()};
    // Even entries file dashes and odd entries file gaps, and gaps are kept only when gaps is
    // given. A one-point piece is dropped, but the budget is charged either way.
    auto finish = [&]() {
        std::vector<std::vector<PointD>>* target = entry % 2 == 0 ? &dashes : gaps;
        if (target && current.size() > 1)
            target->push_back(current);
        budget.charge(current.size() + 1);
    };
    // The extra index on a closed path walks the segment back to points[0].
    const std::size_t count = closed ? points.size() + 1 : points.size();
    for (std::size_t i = 1; i < count; ++i) {
        PointD a = points[i - 1];
        const PointD b = points[i % points.size()];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        // A non-finite length ends the split: finished pieces stay, and the piece in progress is
        // lost.
        if (!std::isfinite(length))
            return;
        // The phase carries across vertices, so a dash can turn corners. Pattern {3, 2} on
        // (0,0)→(10,0) cuts at 3, 5 and 8, giving a dash 0–3, a gap 3–5 and a dash 5–8. The loop
        // then exits with entry 1 and left 2, and the final finish files the gap 8–10.
        while (length > left) {
            const double t = left / length;
            a = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            length -= left;
            current.push_back(a);
            finish();
            current.assign(1, a);
            entry = (entry + 1) % pattern.size();
            left = std::max(pattern[entry], 0.0);
        }
        left -= length;
        current.push_back(b);
    }
    finish();
}

}  // namespace qv::metafile
