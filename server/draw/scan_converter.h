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
        if (rule_ == FillRule::Alternate)
            alternateRuns(run);
        else
            windingRuns(run);
    }

private:
    // Inside between the first and second crossing, the third and fourth, ...
    template <class Run>
    void alternateRuns(Run run)
    {
        sortCrossings();
        if (pixels_.size() == 2) {
            if (pixels_[0] < pixels_[1])
                run(pixels_[0], pixels_[1]);
            return;
        }
        RunJoiner<Run> joined(run);
        for (std::size_t i = 0; i + 1 < pixels_.size(); i += 2)
            joined.add(pixels_[i], pixels_[i + 1]);
        joined.finish();
    }

    // Inside where the directions of the crossings to the left do not sum to
    // 0. Crossings on one pixel enclose nothing, so their order among
    // themselves does not matter.
    template <class Run>
    void windingRuns(Run run)
    {
        sortCrossings();
        RunJoiner<Run> joined(run);
        int winding = 0;
        for (std::size_t i = 0; i + 1 < pixels_.size(); ++i) {
            winding += edges_[active_[i]].direction;
            if (winding != 0)
                joined.add(pixels_[i], pixels_[i + 1]);
        }
        joined.finish();
    }

    // The crossings of the row into pixels_, left to right, with active_ in
    // the same order. From one row to the next the order changes only where
    // edges cross or start, so an insertion sort mostly finds it in place;
    // past a bound of moves a full sort takes over.
    void sortCrossings()
    {
        const std::size_t n = active_.size();
        pixels_.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            pixels_[k] = edges_[active_[k]].firstPixelAtOrRight(row_);
        std::size_t movesLeft = 4 * n + 16;
        for (std::size_t k = 1; k < n; ++k) {
            const std::int64_t x = pixels_[k];
            const std::size_t edge = active_[k];
            std::size_t j = k;
            for (; j > 0 && pixels_[j - 1] > x && movesLeft > 0; --j, --movesLeft) {
                pixels_[j] = pixels_[j - 1];
                active_[j] = active_[j - 1];
            }
            pixels_[j] = x;
            active_[j] = edge;
            if (movesLeft == 0) {
                sortAll();
                return;
            }
        }
    }

    void sortAll()
    {
        order_.clear();
        for (std::size_t k = 0; k < active_.size(); ++k)
            order_.push_back({pixels_[k], active_[k]});
        std::sort(order_.begin(), order_.end(),
                  [](const std::pair<std::int64_t, std::size_t>& a,
                     const std::pair<std::int64_t, std::size_t>& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < order_.size(); ++k) {
            pixels_[k] = order_[k].first;
            active_[k] = order_[k].second;
        }
    }

    // Passes on runs given left to right, empty ones left out and touching
    // ones joined.
    template <class Run>
    class RunJoiner {
    public:
        explicit RunJoiner(Run& run) : run_(run) {}
        void add(std::int64_t left, std::int64_t right)
        {
            if (left >= right)
                return;
            if (open_ && right_ == left) {
                right_ = right;
                return;
            }
            if (open_)
                run_(left_, right_);
            open_ = true;
            left_ = left;
            right_ = right;
        }
        void finish()
        {
            if (open_)
                run_(left_, right_);
        }

    private:
        Run& run_;
        bool open_ = false;
        std::int64_t left_ = 0, right_ = 0;
    };

    std::vector<Edge> edges_;  // by top row
    FillRule rule_;
    std::size_t next_ = 0;              // the first edge not yet met
    std::vector<std::size_t> active_;   // the edges that cross the row, by crossing
    std::vector<std::int64_t> pixels_;  // their crossings
    std::vector<std::pair<std::int64_t, std::size_t>> order_;
    std::int64_t row_ = 0;
};

}  // namespace qv
