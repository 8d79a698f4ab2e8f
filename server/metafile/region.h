// Regions of picture pixels as bands of rows, each band a sorted list of
// disjoint column runs: clip regions and region objects of the metafile
// player. Regions are values; combining makes a new one.
#pragma once

#include <span>
#include <vector>

namespace qv::metafile {

// Columns left..right-1 of one row.
struct Span {
    int left = 0;
    int right = 0;
};

enum class RegionOp { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5 };

class Region {
public:
    struct Band {
        int top = 0;
        int bottom = 0;
        std::vector<Span> spans;
    };

    Region() = default;  // empty

    // Columns left..right-1 of rows top..bottom-1; empty when reversed.
    static Region rectangle(int left, int top, int right, int bottom);
    // The union of rectangles given as columns left..right-1 of rows
    // top..bottom-1 (a band each).
    static Region unionOf(const std::vector<Band>& rectangles);
    // Rows from top on, each given by its sorted, disjoint runs.
    static Region fromRows(int top, const std::vector<std::vector<Span>>& rows);

    bool empty() const { return bands_.empty(); }
    int top() const;
    int bottom() const;

    // The runs of row y (none outside the region).
    std::span<const Span> row(int y) const;

    // this op other; Copy gives other.
    Region combined(const Region& other, RegionOp op) const;
    Region translated(int dx, int dy) const;

    const std::vector<Band>& bands() const { return bands_; }
    // Bands and runs together: the work of walking the region.
    std::size_t complexity() const { return bands_.size() + runs_; }

private:
    void append(int top, int bottom, std::vector<Span>&& spans);
    std::vector<Band> bands_;
    std::size_t runs_ = 0;
};

}  // namespace qv::metafile
