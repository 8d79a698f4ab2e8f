// Flood fill: the four-connected area around a point, bounded by a colour
// or made of one colour, filled with the brush.
#include <algorithm>
#include <cmath>

#include "metafile/player.h"

namespace qv::metafile {

namespace {

// True when x lies inside one of the runs. The runs must be sorted and must not overlap:
// upper_bound finds the first run whose right end is past x, and x is inside only if that run also
// starts at or before x. With runs [2,5) and [8,10), x = 5 reaches [8,10) and fails its left test.
bool inRuns(std::span<const Span> runs, int x)
{
    const auto it = std::upper_bound(runs.begin(), runs.end(), x,
                                     [](int v, const Span& s) { return v < s.right; });
    return it != runs.end() && it->left <= x;
}

}  // namespace

// Start is in logical units. When surface is true, the area is the pixels equal to the colour;
// when false, it is the pixels that differ from it, so the colour bounds the area.
void Player::floodFill(PointD start, std::uint32_t colorRef, bool surface)
{
    const PointD p = dc_.map(start);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    // Rounds the mapped point to the nearest pixel, with halves going up: 3.5 becomes 4 and -0.5
    // becomes 0.
    const double sx = std::floor(p.x + 0.5), sy = std::floor(p.y + 0.5);
    const Raster& picture = canvas_.picture();
    const std::shared_ptr<const Region> clip = dc_.effectiveClip();
    // The area never leaves the picture or the clip region.
    int left = 0, top = 0, right = picture.width(), bottom = picture.height();
    if (clip) {
        if (clip->empty())
            return;
        top = std::max(top, clip->top());
        bottom = std::min(bottom, clip->bottom());
        // Starts inverted so that any band widens it; the clip's horizontal extent is the smallest
        // first-span left and the largest last-span right over all bands.
        int clipLeft = right, clipRight = left;
        for (const Region::Band& band : clip->bands()) {
            clipLeft = std::min(clipLeft, band.spans.front().left);
            clipRight = std::max(clipRight, band.spans.back().right);
        }
        left = std::max(left, clipLeft);
        right = std::min(right, clipRight);
    }
    // A clip lying wholly outside the picture leaves right <= left or bottom <= top, so every seed
    // fails here and width and height below stay positive.
    if (!(sx >= left && sx < right && sy >= top && sy < bottom))
        return;
    const Color target = color(colorRef);
    const int width = right - left, height = bottom - top;
    // Charges the visited bitmap's memory before allocating it: one unit per eight cells, plus
    // one. An 800 by 600 area costs 60001.
    budget_.charge(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) / 8 + 1);
    std::vector<bool> visited(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    auto seen = [&](int x, int y) {
        return visited[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x - left)];
    };
    auto inside = [&](int x, int y) {
        // A cell counts only once, and only where the clip row covers it. Pixels are stored blue,
        // green, red, so bytes 2, 1 and 0 rebuild the colour.
        if (seen(x, y) || (clip && !inRuns(clip->row(y), x)))
            return false;
        const std::uint8_t* px = picture.row(y) + static_cast<std::size_t>(x) * 3;
        return (makeColor(px[2], px[1], px[0]) == target) == surface;
    };

    struct Seed {
        int x, y;
    };
    std::vector<Seed> seeds{{static_cast<int>(sx), static_cast<int>(sy)}};
    std::vector<std::vector<Span>> rows(static_cast<std::size_t>(height));
    while (!seeds.empty()) {
        const Seed s = seeds.back();
        seeds.pop_back();
        // A seed can be pushed twice, or be covered by a later run before it is popped, so it is
        // tested again here.
        if (!inside(s.x, s.y))
            continue;
        int runLeft = s.x, runRight = s.x + 1;
        while (runLeft > left && inside(runLeft - 1, s.y))
            --runLeft;
        while (runRight < right && inside(runRight, s.y))
            ++runRight;
        // The run is marked visited before its neighbours are scanned, so the rows above and below
        // cannot seed back into it.
        const std::size_t rowStart = static_cast<std::size_t>(s.y - top) * static_cast<std::size_t>(width);
        for (int x = runLeft; x < runRight; ++x)
            visited[rowStart + static_cast<std::size_t>(x - left)] = true;
        rows[static_cast<std::size_t>(s.y - top)].push_back({runLeft, runRight});
        budget_.charge(static_cast<std::uint64_t>(runRight - runLeft) * 3 + 1);
        // One seed for each run of the rows above and below.
        for (const int y : {s.y - 1, s.y + 1}) {
            if (y < top || y >= bottom)
                continue;
            // After pushing the first cell of a fillable stretch, x skips to the stretch's end, so
            // each stretch gets one seed. A run [0,10) over fillable [2,5) and [7,10) pushes seeds
            // at 2 and 7.
            for (int x = runLeft; x < runRight; ++x) {
                if (!inside(x, y))
                    continue;
                seeds.push_back({x, y});
                while (x < runRight && inside(x, y))
                    ++x;
            }
        }
    }
    // Runs reach a row in pop order; sorting them by left edge gives the ordered rows that the
    // region is built from.
    for (std::vector<Span>& row : rows)
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    fillRegion(Region::fromRows(top, rows), brush());
}

}  // namespace qv::metafile
