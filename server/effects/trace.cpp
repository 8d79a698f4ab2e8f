// Trace: black outlines along colour edges.
//
// Edges are found on a fixed copy of the picture reduced to halftone indices
// (two pixels differ when their indices differ) and marked on the picture.
// The first edge found fixes a reference index for the whole call; an edge is
// then marked on the side whose index differs from it where possible.
#include <cstdint>

#include "effects/effects.h"
#include "effects/halftone.h"

namespace qv {

namespace {

class EdgeMarker {
public:
    // Tests a pixel against a neighbour: their indices and their pixels in
    // the picture.
    void test(std::uint8_t index, std::uint8_t* pixel, std::uint8_t neighbourIndex, std::uint8_t* neighbour)
    {
        if (index == neighbourIndex)
            return;
        if (!haveReference_) {
            reference_ = neighbourIndex;
            haveReference_ = true;
            mark(pixel);
        } else if (index != reference_) {
            mark(pixel);
        } else {
            mark(neighbour);
        }
    }

private:
    static void mark(std::uint8_t* pixel) { pixel[0] = pixel[1] = pixel[2] = 0; }

    std::uint8_t reference_ = 0;
    bool haveReference_ = false;
};

// Rows 0..H-2; in each, x = 0..W-3 (x = 0 at least): right neighbour, then
// the pixel below. A one-pixel-wide picture has no right neighbour.
void forwardSweep(Raster& picture, const Raster& indices, EdgeMarker& marker)
{
    const int width = picture.width();
    for (int y = 0; y + 1 < picture.height(); ++y) {
        const std::uint8_t* g = indices.row(y);
        const std::uint8_t* gBelow = indices.row(y + 1);
        std::uint8_t* p = picture.row(y);
        std::uint8_t* pBelow = picture.row(y + 1);
        int x = 0;
        do {
            if (width > 1)
                marker.test(g[x], p + 3 * x, g[x + 1], p + 3 * (x + 1));
            marker.test(g[x], p + 3 * x, gBelow[x], pBelow + 3 * x);
        } while (++x <= width - 3);
    }
}

// Rows H-1 down to 1; in each, x = W-1 down to 2 (x = W-1 at least): left
// neighbour, then the pixel above.
void backwardSweep(Raster& picture, const Raster& indices, EdgeMarker& marker)
{
    const int width = picture.width();
    for (int y = picture.height() - 1; y >= 1; --y) {
        const std::uint8_t* g = indices.row(y);
        const std::uint8_t* gAbove = indices.row(y - 1);
        std::uint8_t* p = picture.row(y);
        std::uint8_t* pAbove = picture.row(y - 1);
        int x = width - 1;
        do {
            if (x >= 1)
                marker.test(g[x], p + 3 * x, g[x - 1], p + 3 * (x - 1));
            marker.test(g[x], p + 3 * x, gAbove[x], pAbove + 3 * x);
        } while (--x >= 2);
    }
}

}  // namespace

void trace(Raster& raster, std::int32_t intensity)
{
    raster.convertTo24();
    const Raster indices = reduceToHalftone(raster);
    if (intensity <= 0 || raster.empty())
        return;
    // The indices never change and the reference, once fixed by the first
    // edge, stays: every repeated sweep marks exactly the pixels it marked
    // before. Pass 1 is the forward sweep, pass 2 adds a forward sweep that
    // repeats it and a backward sweep, and later passes repeat pass 2; so one
    // forward and one backward sweep give any intensity of 2 or more.
    EdgeMarker marker;
    forwardSweep(raster, indices, marker);
    if (intensity >= 2)
        backwardSweep(raster, indices, marker);
}

}  // namespace qv
