// Scan conversion of polygons into runs of pixels, shared by the shapes of
// the rasteriser and the metafile player: a pixel is inside when its centre
// is, by the alternate (even-odd) or the winding rule, so that the right and
// bottom boundary belong to the neighbour.
//
// The edges say where they cross a row (the rasteriser exactly, from integer
// corners; the player in floating point, from transformed points); the
// converter keeps the edges that cross the current row and applies the rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

enum class FillRule { Alternate, Winding };

// Edge has
//   std::int64_t top, bottom: it crosses the centre lines of rows top..bottom-1
//   int direction: +1 when it runs down, -1 when it runs up
//   std::int64_t firstPixelAtOrRight(std::int64_t y) const: the first pixel
//     of row y whose centre lies at or right of the crossing; it grows with
//     the crossing, so that sorting these pixels orders the crossings.
template <class Edge>
class ScanConverter {
public:
    ScanConverter(std::vector<Edge> edges, FillRule rule) : edges_(std::move(edges)), rule_(rule)
    {
        std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
    }

    // The first row at or below y that an edge crosses, after the row moved
    // to; none when every edge lies above y.
    std::optional<std::int64_t> nextRow(std::int64_t y) const
    {
        for (std::size_t i : active_)
            if (edges_[i].bottom > y)
                return y;
        if (next_ < edges_.size())
            return std::max(y, edges_[next_].top);
        return std::nullopt;
    }

    // Moves to row y, which is not above the row moved to before, and returns
    // how many edges cross it.
    std::size_t moveTo(std::int64_t y)
    {
        active_.erase(std::remove_if(active_.begin(), active_.end(),
                                     [this, y](std::size_t i) { return edges_[i].bottom <= y; }),
                      active_.end());
        for (; next_ < edges_.size() && edges_[next_].top <= y; ++next_)
            if (edges_[next_].bottom > y)
                active_.push_back(next_);
        row_ = y;
        return active_.size();
    }

    // Calls run(left, right) for each run of pixels left..right-1 of the row
    // moved to, left to right; runs are never empty and never touch.
    template <class Run>
    void forEachRun(Run run)
    {
        crossings_.clear();
        for (std::size_t i : active_)
            crossings_.push_back({edges_[i].firstPixelAtOrRight(row_), edges_[i].direction});
        // Two crossings (most rows of most shapes) enclose one run by either rule.
        if (crossings_.size() == 2) {
            const auto [a, b] = std::minmax(crossings_[0].x, crossings_[1].x);
            if (a < b)
                run(a, b);
            return;
        }
        std::sort(crossings_.begin(), crossings_.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        // Crossings on one pixel enclose nothing, so their order among
        // themselves does not matter.
        bool open = false;
        std::int64_t left = 0, right = 0;
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings_.size(); ++i) {
            winding += rule_ == FillRule::Winding ? crossings_[i].direction : 1;
            const bool inside = rule_ == FillRule::Winding ? winding != 0 : (winding & 1) != 0;
            if (!inside || crossings_[i].x >= crossings_[i + 1].x)
                continue;
            if (open && right == crossings_[i].x) {
                right = crossings_[i + 1].x;
                continue;
            }
            if (open)
                run(left, right);
            open = true;
            left = crossings_[i].x;
            right = crossings_[i + 1].x;
        }
        if (open)
            run(left, right);
    }

private:
    struct Crossing {
        std::int64_t x;
        int direction;
    };

    std::vector<Edge> edges_;   // by top row
    FillRule rule_;
    std::size_t next_ = 0;      // the first edge not yet met
    std::vector<std::size_t> active_;   // the edges that cross the row
    std::vector<Crossing> crossings_;
    std::int64_t row_ = 0;
};

}  // namespace qv
