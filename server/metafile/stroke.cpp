// One-pixel lines, wide stroke pieces and dashes.
#include "metafile/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::metafile {

namespace {

// Shoelace sum over the closed polygon, with the last point joined back to the first; the sign
// gives the winding direction. For example, the square (0,0),(1,0),(1,1),(0,1) gives terms 0, 1,
// 1, 0, so the result is 2 / 2 = 1.
double signedArea(const Polygon& p)
{
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PointD& u = p[i];
        const PointD& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Turns each piece so its signed area is not negative, the same sign that circlePolygon's points
// of rising angle have. Opposite windings would cancel each other under a winding-rule fill of the
// union.
void addPiece(Polygon&& piece, std::vector<Polygon>& pieces)
{
    if (signedArea(piece) < 0)
        std::reverse(piece.begin(), piece.end());
    pieces.push_back(std::move(piece));
}

// The parameter range t0..t1 of the segment a + t (b - a), 0 <= t <= 1,
// that lies within the box; false when none does.
bool clipRange(PointD a, PointD b, const ClipBox& box, double& t0, double& t1)
{
    // Liang–Barsky: for each box side, p is the segment's motion toward the outside and q is how
    // far a lies inside. For example, a=(-10,5), b=(10,5) and a box 0..4 across give t0 = -10/-20
    // = 0.5 and t1 = 14/20 = 0.7, which is x from 0 to 4.
    t0 = 0;
    t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this side is either wholly inside it or wholly outside it; a
        // negative q means outside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters the box across this side, which raises t0; a
        // positive p means it leaves, which lowers t1.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // When t0 equals t1, the segment keeps the single point where it touches the box.
    return t0 <= t1;
}

PointD along(PointD a, PointD b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The point at t of a segment that clipRange found within the box there:
// kept in the box, as rounding of far-away ends could put it anywhere.
PointD alongWithin(PointD a, PointD b, double t, const ClipBox& box)
{
    // The ends themselves are returned exactly, so an end that was not cut keeps its own
    // coordinates.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const PointD p = along(a, b, t);
    return {std::clamp(p.x, box.left, box.right), std::clamp(p.y, box.top, box.bottom)};
}

// Clips the segment to the box; false when nothing is left.
bool clipSegment(PointD& a, PointD& b, const ClipBox& box, bool& endClipped)
{
    double t0 = 0, t1 = 1;
    if (!clipRange(a, b, box, t0, t1))
        return false;
    endClipped = t1 < 1;
    // The start is held aside because both calls must see the original a and b. Writing a first
    // would move b's interpolation onto the clipped start.
    const PointD start = alongWithin(a, b, t0, box);
    b = alongWithin(a, b, t1, box);
    a = start;
    return true;
}

// Walks a dash pattern along a line: where in the pattern the line is, and
// the piece being built.
class DashWalk {
public:
    // The pattern must not be empty, since pattern[0] and the modulo in nextEntry both need an
    // entry; splitDashes checks this first. Negative lengths count as zero in left_ and total_.
    DashWalk(std::span<const double> pattern, bool gaps, WorkBudget& budget,
             const std::function<void(std::span<const PointD>, bool)>& piece)
        : pattern_(pattern),
          gaps_(gaps),
          budget_(budget),
          piece_(piece),
          left_(std::max(pattern[0], 0.0))
    {
        for (double v : pattern)
            total_ += std::max(v, 0.0);
    }

    // Moves the pattern on by a distance that produces nothing.
    void skip(double distance)
    {
        // Skipped distance is never drawn, so a dash cut short by the box edge ends here.
        endPiece();
        // The distance ends within the current entry, which is only shortened.
        if (!(distance > left_)) {
            left_ -= std::max(distance, 0.0);
            return;
        }
        distance -= left_;
        nextEntry();
        // Whole turns of the pattern change nothing, so a huge distance costs at most one turn of
        // steps. For example, with {3,2}, left_ 3 and distance 14: 11 remains in entry 1, fmod
        // gives 1, and left_ becomes 2 - 1 = 1, inside the second gap.
        distance = std::fmod(distance, total_);
        // Less than one turn of the pattern is left; rounding may ask for
        // one step more.
        for (std::size_t steps = 0; distance > left_ && steps <= pattern_.size(); ++steps) {
            distance -= left_;
            nextEntry();
        }
        left_ = std::max(left_ - distance, 0.0);
    }

    // Follows the line from a to b, ending pieces where pattern entries end.
    void follow(PointD a, PointD b)
    {
        // When a piece carries on from the previous segment, that segment's end is already the
        // last point, so consecutive segments form one polyline piece.
        if (current_.empty())
            current_.push_back(a);
        double length = std::hypot(b.x - a.x, b.y - a.y);
        // Each cut point both ends the finished piece and starts the next one. For example, with
        // {3,2} and a fresh walk along (0,0)-(7,0), the dash runs 0..3, the gap 3..5, and a dash
        // 5..7 stays open with left_ 1.
        while (length > left_) {
            a = along(a, b, left_ / length);
            length -= left_;
            current_.push_back(a);
            endPiece();
            current_.push_back(a);
            nextEntry();
        }
        left_ -= length;
        current_.push_back(b);
    }

    // Pieces of fewer than two points are dropped. Every kept piece is charged, even a gap that is
    // not handed on.
    void endPiece()
    {
        if (current_.size() > 1) {
            budget_.charge(kDashPieceCost + current_.size());
            // entry_ still names the piece's own entry, because follow ends the piece before
            // nextEntry. Even entries are dashes; with an odd count of entries, the last and the
            // first entries are both dashes.
            const bool dash = entry_ % 2 == 0;
            if (dash || gaps_)
                piece_(current_, dash);
        }
        current_.clear();
    }

private:
    void nextEntry()
    {
        entry_ = (entry_ + 1) % pattern_.size();
        left_ = std::max(pattern_[entry_], 0.0);
        // Each step through the pattern costs one unit, so short patterns on long lines pay for
        // every entry passed.
        budget_.charge(1);
    }

    std::span<const double> pattern_;
    bool gaps_;
    WorkBudget& budget_;
    // The callback is held by reference and must outlive the walk; splitDashes's own parameter
    // does.
    const std::function<void(std::span<const PointD>, bool)>& piece_;
    double total_ = 0;
    std::size_t entry_ = 0;
    double left_;  // length left in the current entry
    std::vector<PointD> current_;
};

}  // namespace

void thinLine(PointD from, PointD to, bool lastPixel, int width, int height, WorkBudget& budget,
              const std::function<void(int y, int left, int right)>& run)
{
    // A line with any non-finite end draws nothing.
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return;
    bool endClipped = false;
    // The box is two pixels wider than the picture on each side, so the walk is bounded by the
    // picture size however far away the ends lie. run can still receive rows or columns down to -2
    // and up to two past the size.
    if (!clipSegment(from, to, {-2, -2, width + 2.0, height + 2.0}, endClipped))
        return;
    // The cut end is not the line's real end, so its pixel is drawn.
    if (endClipped)
        lastPixel = true;
    // floor(v + 0.5) rounds halves upward, so 2.5 becomes 3 and -2.5 becomes -2.
    const long long x0 = std::llround(std::floor(from.x + 0.5)), y0 = std::llround(std::floor(from.y + 0.5));
    const long long x1 = std::llround(std::floor(to.x + 0.5)), y1 = std::llround(std::floor(to.y + 0.5));
    const long long dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
    const long long sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // The walk visits max(dx, dy) pixels, or one more when the end pixel is included.
    long long steps = std::max(dx, dy) + (lastPixel ? 1 : 0);
    budget.charge(static_cast<std::uint64_t>(steps) + 1);

    long long x = x0, y = y0;
    long long runStart = x, runY = y;
    long long err = (dx >= dy ? dx : dy) / 2;
    // The run is sorted because x may step leftward; right is one past the last pixel.
    auto flush = [&](long long endX) {
        const long long left = std::min(runStart, endX), right = std::max(runStart, endX) + 1;
        run(static_cast<int>(runY), static_cast<int>(left), static_cast<int>(right));
    };
    // Holds the last pixel visited, since x has already moved past it when a row changes or the
    // loop ends.
    long long lastX = x;
    // Bresenham walk: from (0,0) to (3,1) with the end pixel, err starts at 1 and the row changes
    // after x=1. That gives run(0,0,2) and then run(1,2,4).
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
    // A single pixel without lastPixel takes no steps and emits nothing.
    if (steps > 0)
        flush(lastX);
}

Polygon circlePolygon(PointD centre, double radius)
{
    // About 1.6 segments per pixel of radius, within 8..256: radius 10 gives 16 segments, and
    // radius 2 gives ceil(3.2) = 4, raised to 8.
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
        // Any non-finite point drops the whole stroke.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y)
            pts.push_back(p);
    }
    // A closed input that repeats its first point would otherwise add a closing segment of zero
    // length.
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
        pts.pop_back();
    const double half = stroke.width / 2;
    const std::uint32_t cap = stroke.capsAndJoins & 0xF00;
    const std::uint32_t join = stroke.capsAndJoins & 0xF000;
    // The stroke is charged eight units per point before any piece is built.
    budget.charge(pts.size() * 8 + 1);
    // A single point is drawn as a dot only with cap 0, which gives round ends; other caps draw
    // nothing.
    if (pts.size() == 1) {
        if (cap == 0)
            addPiece(circlePolygon(pts[0], half), pieces);
        return;
    }
    if (pts.empty())
        return;

    const std::size_t segmentCount = closed ? pts.size() : pts.size() - 1;
    // len is never zero: adjacent equal points were removed, and a closed line's repeated end was
    // dropped.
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
        // Cap 0x100 lengthens only the outer ends of an open line; caps other than 0 and 0x100
        // leave the ends flat.
        if (!closed && cap == 0x100) {  // square caps reach half the width beyond the ends
            if (i == 0)
                a = {a.x - d.x * half, a.y - d.y * half};
            if (i + 1 == segmentCount)
                b = {b.x + d.x * half, b.y + d.y * half};
        }
        // The left normal, scaled to half the width, gives the segment's rectangle. For example,
        // (0,0)-(4,0) with width 2 gives (0,1),(4,1),(4,-1),(0,-1).
        const PointD n{-d.y * half, d.x * half};
        addPiece(
            {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}},
            pieces);
    }

    if (!closed && cap == 0) {
        addPiece(circlePolygon(pts.front(), half), pieces);
        addPiece(circlePolygon(pts.back(), half), pieces);
    }

    // An open line has joins only at its inner points; a closed line has one at every point.
    const std::size_t firstJoin = closed ? 0 : 1;
    const std::size_t lastJoin = closed ? pts.size() : pts.size() - 1;
    for (std::size_t j = firstJoin; j < lastJoin; ++j) {
        const PointD& v = pts[j];
        if (join == 0) {
            addPiece(circlePolygon(v, half), pieces);
            continue;
        }
        const PointD d1 = direction((j + pts.size() - 1) % pts.size());
        const PointD d2 = direction(j);
        const double cross = d1.x * d2.y - d1.y * d2.x;
        // Collinear segments need no join piece.
        if (cross == 0)
            continue;
        // side picks the outside of the turn, so p1 and p2 are the outer corners of the two
        // segments' rectangles.
        const double side = cross > 0 ? -1 : 1;
        const PointD n1{-d1.y * half * side, d1.x * half * side};
        const PointD n2{-d2.y * half * side, d2.x * half * side};
        const PointD p1{v.x + n1.x, v.y + n1.y};
        const PointD p2{v.x + n2.x, v.y + n2.y};
        const double cosine = d1.x * d2.x + d1.y * d2.y;
        // The miter length over half the width is 1/cos of half the turn. A right angle gives
        // 1/sqrt(0.5) ≈ 1.41; the 1e-12 floor keeps a near reversal finite.
        const double miterRatio = 1 / std::sqrt(std::max((1 + cosine) / 2, 1e-12));
        if (join == 0x2000 && miterRatio <= stroke.miterLimit) {
            // The tip where the outer edges meet. For example, d1=(1,0), d2=(0,1) and half 1 give
            // p1=v+(0,-1), p2=v+(1,0) and m=v+(1,-1).
            const PointD m{v.x + (n1.x + n2.x) / (1 + cosine), v.y + (n1.y + n2.y) / (1 + cosine)};
            addPiece({v, p1, m, p2}, pieces);
        } else {
            // Joins 0x2000 past the miter limit, and joins other than 0 or 0x2000, get a bevel
            // triangle across the notch.
            addPiece({v, p1, p2}, pieces);
        }
    }
}

void splitDashes(std::span<const PointD> points, bool closed, std::span<const double> pattern,
                 const ClipBox& box, bool gaps, WorkBudget& budget,
                 const std::function<void(std::span<const PointD> piece, bool dash)>& piece)
{
    double total = 0;
    for (double v : pattern)
        total += std::max(v, 0.0);
    // A pattern totalling under one pixel (or NaN, or empty) hands over the whole line as a single
    // dash, without the box or a budget charge.
    if (points.empty() || pattern.empty() || !(total >= 1)) {
        std::vector<PointD> whole(points.begin(), points.end());
        if (closed && !points.empty())
            whole.push_back(points.front());
        piece(whole, true);
        return;
    }
    DashWalk walk(pattern, gaps, budget, piece);
    // A closed line takes one more segment, back to its first point.
    const std::size_t count = closed ? points.size() + 1 : points.size();
    for (std::size_t i = 1; i < count; ++i) {
        const PointD a = points[i - 1];
        const PointD b = points[i % points.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // A non-finite length stops the walk for the remaining segments; the open piece is still
        // ended below.
        if (!std::isfinite(length))
            break;
        double t0 = 0, t1 = 1;
        if (!clipRange(a, b, box, t0, t1)) {
            walk.skip(length);
            continue;
        }
        // Skipping the parts before and after the visible range keeps the pattern in step with the
        // full length, and ends a dash at the box edge.
        if (t0 > 0)
            walk.skip(length * t0);
        walk.follow(alongWithin(a, b, t0, box), alongWithin(a, b, t1, box));
        if (t1 < 1)
            walk.skip(length * (1 - t1));
    }
    walk.endPiece();
}

}  // namespace qv::metafile
