// Trace: black outlines along colour edges.
//
// Edges are found on a fixed copy of the picture reduced to halftone indices
// (two pixels differ when their indices differ) and marked on the picture.
// A test of a pixel against a neighbour with another index marks the pixel
// when its index differs from the reference index, else the neighbour. The
// reference is the neighbour's index at the first edge of the call; that
// first edge obeys the same rule (the pixel differs from its neighbour, so
// from the reference). Once the reference is known every test is therefore a
// function of the indices alone, and marks (setting a pixel black) commute:
// the sweeps become row-wide mask computations in any order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "effects/effects.h"
#include "effects/halftone.h"
#include "effects/pixel_loop.h"

namespace qv {

namespace {

// The pairs each sweep tests, in its order. Forward: rows 0..H-2, and in each
// x = 0..W-3 (x = 0 at least): the right neighbour, then the pixel below.
// Backward: rows H-1 down to 1, and in each x = W-1 down to 2 (x = W-1 at
// least): the left neighbour, then the pixel above. A one-pixel-wide picture
// has no horizontal neighbours.
int forwardLastX(int width)
{
    return width - 3 > 0 ? width - 3 : 0;
}
int backwardLastX(int width)
{
    return width - 1 < 2 ? width - 1 : 2;
}

// The neighbour's index at the first differing pair of the forward sweep.
std::optional<std::uint8_t> firstForwardEdge(const Raster& indices)
{
    const int width = indices.width();
    const int lastX = forwardLastX(width);
    for (int y = 0; y + 1 < indices.height(); ++y) {
        checkDeadline();
        const std::uint8_t* g = indices.row(y);
        const std::uint8_t* below = indices.row(y + 1);
        for (int x = 0; x <= lastX; ++x) {
            if (width > 1 && g[x] != g[x + 1])
                return g[x + 1];
            if (g[x] != below[x])
                return below[x];
        }
    }
    return std::nullopt;
}

// The neighbour's index at the first differing pair of the backward sweep.
std::optional<std::uint8_t> firstBackwardEdge(const Raster& indices)
{
    const int width = indices.width();
    const int lastX = backwardLastX(width);
    for (int y = indices.height() - 1; y >= 1; --y) {
        checkDeadline();
        const std::uint8_t* g = indices.row(y);
        const std::uint8_t* above = indices.row(y - 1);
        for (int x = width - 1; x >= lastX; --x) {
            if (x >= 1 && g[x] != g[x - 1])
                return g[x - 1];
            if (g[x] != above[x])
                return above[x];
        }
    }
    return std::nullopt;
}

// Masks (0 or 0xFF per pixel) of the marks that the tests of one row make:
// pixels first..last of row g each tested against the pixel `step` columns
// away and against the pixel of row `other` in the same column. Marks land
// in g's row and in the other row. A step of 0 (a picture one pixel wide,
// which has no horizontal neighbours) makes the horizontal tests find nothing.
QV_VECTOR_CLONES void markRow(const std::uint8_t* __restrict g, const std::uint8_t* __restrict other,
                              std::uint8_t* __restrict rowMarks, std::uint8_t* __restrict otherMarks,
                              std::ptrdiff_t first, std::ptrdiff_t last, std::ptrdiff_t step,
                              std::uint8_t reference)
{
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    const std::uint8_t* gAt = g + first;
    const std::uint8_t* nextTo = g + first + step;
    const std::uint8_t* otherAt = other + first;
    std::uint8_t* rowAt = rowMarks + first;
    std::uint8_t* otherMarkAt = otherMarks + first;
    forEachIndex(0, count, [=](std::size_t i) {
        const std::uint8_t own = gAt[i] != reference ? 0xFF : 0x00;
        const std::uint8_t vertical = gAt[i] != otherAt[i] ? 0xFF : 0x00;
        const std::uint8_t side = gAt[i] != nextTo[i] ? 0xFF : 0x00;
        rowAt[i] |= (vertical | side) & own;
        otherMarkAt[i] |= vertical & static_cast<std::uint8_t>(~own);
    });
    // The horizontal neighbours' marks, in a loop of their own: the slots
    // they land in overlap the pixels' own slots one step along.
    std::uint8_t* sideAt = rowMarks + first + step;
    forEachIndex(0, count, [=](std::size_t i) {
        const std::uint8_t own = gAt[i] != reference ? 0xFF : 0x00;
        const std::uint8_t side = gAt[i] != nextTo[i] ? 0xFF : 0x00;
        sideAt[i] |= side & static_cast<std::uint8_t>(~own);
    });
}

// Blackens the pixels of a picture row whose mask is set, and clears the mask.
void applyMarks(std::uint8_t* p, std::uint8_t* marks, int width)
{
    for (int x = 0; x < width; ++x, p += 3) {
        const std::uint8_t keep = static_cast<std::uint8_t>(~marks[x]);
        p[0] &= keep;
        p[1] &= keep;
        p[2] &= keep;
        marks[x] = 0;
    }
}

void forwardSweep(Raster& picture, const Raster& indices, std::uint8_t reference)
{
    const int width = picture.width();
    std::vector<std::uint8_t> current(width), next(width);
    for (int y = 0; y + 1 < picture.height(); ++y) {
        checkDeadline();
        markRow(indices.row(y), indices.row(y + 1), current.data(), next.data(), 0, forwardLastX(width),
                width > 1 ? 1 : 0, reference);
        applyMarks(picture.row(y), current.data(), width);
        current.swap(next);
    }
    applyMarks(picture.row(picture.height() - 1), current.data(), width);
}

void backwardSweep(Raster& picture, const Raster& indices, std::uint8_t reference)
{
    const int width = picture.width();
    std::vector<std::uint8_t> current(width), previous(width);
    for (int y = picture.height() - 1; y >= 1; --y) {
        checkDeadline();
        markRow(indices.row(y), indices.row(y - 1), current.data(), previous.data(), backwardLastX(width),
                width - 1, width > 1 ? -1 : 0, reference);
        applyMarks(picture.row(y), current.data(), width);
        current.swap(previous);
    }
    applyMarks(picture.row(0), current.data(), width);
}

}  // namespace

void trace(Raster& raster, std::int32_t intensity)
{
    raster.convertTo24();
    const Raster indices = reduceToHalftone(raster);
    if (intensity <= 0 || raster.empty() || raster.height() < 2)
        return;
    // Pass 1 is the forward sweep. Pass 2 repeats it and adds the backward
    // sweep; later passes repeat pass 2. Indices never change and the
    // reference stays once set, so a repeated sweep marks what it marked
    // before: one forward and one backward sweep give any intensity >= 2.
    std::optional<std::uint8_t> reference = firstForwardEdge(indices);
    if (!reference && intensity >= 2)
        reference = firstBackwardEdge(indices);
    if (!reference)
        return;
    forwardSweep(raster, indices, *reference);
    if (intensity >= 2)
        backwardSweep(raster, indices, *reference);
}

}  // namespace qv
