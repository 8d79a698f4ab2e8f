// Banded regions and their set operations.
#include "metafile/region.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace qv::metafile {

namespace {

// Whether a column belongs to the result, given its membership in this region (inA) and the other
// (inB); Copy ignores inA.
bool inResult(bool inA, bool inB, RegionOp op)
{
    switch (op) {
    case RegionOp::And: return inA && inB;
    case RegionOp::Or: return inA || inB;
    case RegionOp::Xor: return inA != inB;
    case RegionOp::Diff: return inA && !inB;
    case RegionOp::Copy: return inB;
    }
    return false;
}

// Only columns are compared; append uses this to extend the band above instead of adding an
// identical one.
bool sameSpans(const std::vector<Span>& a, const std::vector<Span>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const Span& x, const Span& y) { return x.left == y.left && x.right == y.right; });
}

// The runs of a and b merged by op, sorted and disjoint.
void combineSpans(std::span<const Span> a, std::span<const Span> b, RegionOp op, std::vector<Span>& out)
{
    out.clear();
    std::size_t i = 0, j = 0;
    bool inA = false, inB = false;
    bool inside = false;
    int start = 0;
    // Walk the run boundaries of both lists in order of column.
    while (i < a.size() * 2 || j < b.size() * 2) {
        // Even boundary indexes are a span's left edge, odd ones its right; an exhausted list
        // yields INT_MAX, so the other list's boundaries come first.
        const int xa = i < a.size() * 2 ? (i % 2 ? a[i / 2].right : a[i / 2].left) : INT_MAX;
        const int xb = j < b.size() * 2 ? (j % 2 ? b[j / 2].right : b[j / 2].left) : INT_MAX;
        const int x = std::min(xa, xb);
        // Both lists toggle when their boundaries coincide, so with Or, a = [0,4) and b = [4,6)
        // give one run [0,6) with no gap at 4.
        if (xa == x) {
            inA = !inA;
            ++i;
        }
        if (xb == x) {
            inB = !inB;
            ++j;
        }
        const bool now = inResult(inA, inB, op);
        if (now && !inside) {
            start = x;
        } else if (!now && inside && x > start) {
            if (!out.empty() && out.back().right == start)
                out.back().right = x;
            else
                out.push_back({start, x});
        }
        inside = now;
    }
}

}  // namespace

// Reversed or empty bounds give the empty region with no runs.
Region Region::rectangle(int left, int top, int right, int bottom)
{
    Region r;
    if (left < right && top < bottom) {
        r.bands_.push_back({top, bottom, {{left, right}}});
        r.runs_ = 1;
    }
    return r;
}

// Each span becomes its own rectangle, and rounds join neighbours pairwise, carrying an odd one
// over: 5 parts become 3, then 2, then 1.
Region Region::unionOf(const std::vector<Band>& rectangles)
{
    // Pairwise merging keeps the work near n log n band operations.
    std::vector<Region> parts;
    parts.reserve(rectangles.size());
    for (const Band& b : rectangles)
        for (const Span& s : b.spans)
            parts.push_back(rectangle(s.left, b.top, s.right, b.bottom));
    if (parts.empty())
        return {};
    while (parts.size() > 1) {
        std::vector<Region> next;
        next.reserve((parts.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            next.push_back(parts[i].combined(parts[i + 1], RegionOp::Or));
        if (parts.size() % 2)
            next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return std::move(parts.front());
}

Region Region::fromRows(int top, const std::vector<std::vector<Span>>& rows)
{
    Region r;
    // Empty rows leave a gap; equal neighbouring rows merge into one band through append.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].empty())
            continue;
        const int y = top + static_cast<int>(i);
        std::vector<Span> copy = rows[i];
        r.append(y, y + 1, std::move(copy));
    }
    return r;
}

// Bands must arrive in increasing row order, because row and combined rely on sorted bands; runs_
// grows only when a new band is pushed.
void Region::append(int top, int bottom, std::vector<Span>&& spans)
{
    if (spans.empty() || top >= bottom)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && sameSpans(bands_.back().spans, spans)) {
        bands_.back().bottom = bottom;
        return;
    }
    runs_ += spans.size();
    bands_.push_back({top, bottom, std::move(spans)});
}

int Region::top() const
{
    return bands_.empty() ? 0 : bands_.front().top;
}
int Region::bottom() const
{
    return bands_.empty() ? 0 : bands_.back().bottom;
}

std::span<const Span> Region::row(int y) const
{
    // This finds the first band ending below y. If y lies above that band's top it falls in a gap:
    // with bands [0,2) and [5,7), y = 3 gives none.
    const auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                                     [](int v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || y < it->top)
        return {};
    return it->spans;
}

Region Region::combined(const Region& other, RegionOp op) const
{
    if (op == RegionOp::Copy)
        return other;
    Region result;
    // Row boundaries of both regions, in order; between two of them both
    // regions have constant runs.
    std::vector<int> edges;
    edges.reserve((bands_.size() + other.bands_.size()) * 2);
    for (const Band& b : bands_) {
        edges.push_back(b.top);
        edges.push_back(b.bottom);
    }
    for (const Band& b : other.bands_) {
        edges.push_back(b.top);
        edges.push_back(b.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::size_t ia = 0, ib = 0;
    std::vector<Span> spans;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const int y0 = edges[k], y1 = edges[k + 1];
        // Bands ending at or before y0 are passed; a band applies only if it starts at or before
        // y0.
        while (ia < bands_.size() && bands_[ia].bottom <= y0)
            ++ia;
        while (ib < other.bands_.size() && other.bands_[ib].bottom <= y0)
            ++ib;
        std::span<const Span> a, b;
        if (ia < bands_.size() && bands_[ia].top <= y0)
            a = bands_[ia].spans;
        if (ib < other.bands_.size() && other.bands_[ib].top <= y0)
            b = other.bands_[ib].spans;
        combineSpans(a, b, op, spans);
        // spans is reused as scratch, so a copy is appended; empty slabs are dropped and equal
        // ones merge.
        result.append(y0, y1, std::vector<Span>(spans));
    }
    return result;
}

Region Region::translated(int dx, int dy) const
{
    // Saturating, so that repeated offsets cannot overflow.
    auto move = [](int v, int d) {
        // Coordinates are clamped to ±2^30.
        constexpr long long kLimit = 1 << 30;
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(v) + d, -kLimit, kLimit));
    };
    Region r = *this;
    for (Band& b : r.bands_) {
        b.top = move(b.top, dy);
        b.bottom = move(b.bottom, dy);
        for (Span& s : b.spans) {
            s.left = move(s.left, dx);
            s.right = move(s.right, dx);
        }
    }
    return r;
}

}  // namespace qv::metafile
