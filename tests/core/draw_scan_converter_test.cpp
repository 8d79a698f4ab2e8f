// The scan converter that the rasteriser's polygons and the metafile player
// share: over a table of shapes, by both fill rules, its runs hold exactly the
// pixels whose centres the crossings at or left of them put inside.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/scan_converter.h"

namespace qv {
namespace {

using Wide = __int128;

// Checks ScanConverter against a brute-force reference. ExactEdge uses 128-bit integer arithmetic
// to find the first pixel of a row whose centre lies at or right of an edge's crossing, and
// inside() applies a fill rule to the crossings at or left of a pixel. For each shape in the table
// and both rules, the converter is moved row by row over a fixed window, and its runs must cover
// exactly the pixels the reference marks inside. A second test drives the converter with nextRow
// to show that rows no edge crosses are skipped.
struct Corner {
    std::int64_t x, y;
};

// An edge between integer corners, crossing row y's centre line y + 1/2 at
// an exact fraction.
struct ExactEdge {
    // The edge crosses the centres of rows from top up to but not including bottom; direction is
    // +1 when it runs down from a to b and -1 when it runs up.
    std::int64_t top, bottom;
    int direction;
    Corner a, b;

    std::int64_t firstPixelAtOrRight(std::int64_t y) const
    {
        // 2x + 1 >= n / d: x = ceil((n - d) / 2d), d > 0.
        Wide d = Wide{b.y} - a.y;
        // The crossing at height y + 1/2 is x = n / 2d; 128-bit values keep products of
        // coordinates near 2^40 from overflowing.
        Wide n = 2 * Wide{a.x} * d + (2 * Wide{y} + 1 - 2 * Wide{a.y}) * (Wide{b.x} - a.x);
        // Making d positive keeps the inequality's direction when dividing by it.
        if (d < 0) {
            d = -d;
            n = -n;
        }
        const Wide num = n - d, den = 2 * d;
        const Wide q = num / den;
        // Division truncates toward zero, which already rounds a negative quotient up; a positive
        // one with a remainder needs one added. For example, num 3 and den 4 give 1, and num -3
        // gives 0.
        return static_cast<std::int64_t>(q * den < num ? q + 1 : q);
    }
};

using Outline = std::vector<Corner>;

std::vector<ExactEdge> edgesOf(const std::vector<Outline>& outlines)
{
    std::vector<ExactEdge> edges;
    for (const Outline& o : outlines)
        for (std::size_t i = 0; i < o.size(); ++i) {
            // The modulo closes each outline from its last corner back to its first; level edges
            // cross no centre line and are dropped.
            const Corner a = o[i], b = o[(i + 1) % o.size()];
            if (a.y != b.y)
                edges.push_back({std::min(a.y, b.y), std::max(a.y, b.y), b.y > a.y ? 1 : -1, a, b});
        }
    return edges;
}

// The rule at one pixel, from every edge that crosses its row.
bool inside(const std::vector<ExactEdge>& edges, FillRule rule, std::int64_t x, std::int64_t y)
{
    int winding = 0, crossings = 0;
    for (const ExactEdge& e : edges)
        if (y >= e.top && y < e.bottom && e.firstPixelAtOrRight(y) <= x) {
            winding += e.direction;
            ++crossings;
        }
    return rule == FillRule::Winding ? winding != 0 : crossings % 2 != 0;
}

struct ShapeCase {
    std::string name;
    std::vector<Outline> outlines;
};

const std::vector<ShapeCase>& shapes()
{
    // Corners near 2^40 lie far beyond the window, yet the runs must still match the exact
    // reference inside it.
    constexpr std::int64_t kHuge = std::int64_t{1} << 40;
    static const std::vector<ShapeCase> table = {
        {"square", {{{2, 2}, {12, 2}, {12, 9}, {2, 9}}}},
        {"triangle", {{{1, 1}, {20, 5}, {6, 17}}}},
        {"pentagram", {{{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}}}},
        {"overlapping squares, one turn",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}}},
        {"square in a square, opposite turns",
         {{{0, 0}, {16, 0}, {16, 16}, {0, 16}}, {{4, 4}, {4, 12}, {12, 12}, {12, 4}}}},
        {"squares side by side", {{{0, 0}, {5, 0}, {5, 6}, {0, 6}}, {{5, 0}, {11, 0}, {11, 6}, {5, 6}}}},
        {"figure eight", {{{0, 0}, {12, 12}, {12, 0}, {0, 12}}}},
        {"outline running over itself",
         {{{2, 2}, {14, 2}, {14, 14}, {2, 14}, {2, 2}, {14, 2}, {14, 14}, {2, 14}}}},
        {"points on a line", {{{0, 0}, {10, 10}, {20, 20}}}},
        {"level line", {{{0, 5}, {10, 5}, {20, 5}}}},
        {"repeated point", {{{3, 3}, {3, 3}, {3, 3}}}},
        {"thin sliver", {{{0, 0}, {30, 1}, {0, 1}}}},
        {"above the rows", {{{0, -40}, {10, -40}, {10, -30}}}},
        {"below the rows", {{{0, 60}, {10, 60}, {10, 70}}}},
        {"across the top and left", {{{-20, -20}, {8, -5}, {3, 12}}}},
        {"huge corners", {{{-kHuge, -kHuge}, {kHuge, 3}, {7, kHuge}}}},
        {"huge star", {{{0, -kHuge}, {kHuge, kHuge}, {-kHuge, 1}, {kHuge, 1}, {-kHuge, kHuge}}}},
        {"no outlines", {}},
    };
    return table;
}

TEST(ScanConverter, RunsHoldThePixelsInsideByEitherRule)
{
    constexpr std::int64_t kTop = -8, kBottom = 40, kLeft = -30, kRight = 50;
    for (const ShapeCase& shape : shapes()) {
        for (FillRule rule : {FillRule::Alternate, FillRule::Winding}) {
            SCOPED_TRACE(shape.name + (rule == FillRule::Winding ? ", winding" : ", alternate"));
            const std::vector<ExactEdge> edges = edgesOf(shape.outlines);
            ScanConverter<ExactEdge> converter(edges, rule);
            for (std::int64_t y = kTop; y < kBottom; ++y) {
                converter.moveTo(y);
                std::vector<bool> covered(kRight - kLeft, false);
                // Runs must come left to right with a gap between them, so touching runs, such as
                // where the side-by-side squares meet, have to arrive merged.
                std::int64_t previousRight = INT64_MIN;
                converter.forEachRun([&](std::int64_t left, std::int64_t right) {
                    EXPECT_LT(left, right) << "row " << y;
                    EXPECT_LT(previousRight, left) << "row " << y << ": runs out of order or touching";
                    previousRight = right;
                    // Only the part of a run inside the window, x -30 to 49, is recorded.
                    for (std::int64_t x = std::max(left, kLeft); x < std::min(right, kRight); ++x)
                        covered[static_cast<std::size_t>(x - kLeft)] = true;
                });
                // Every pixel of the window is compared, so a run that is too long or too short
                // fails at its first wrong pixel.
                for (std::int64_t x = kLeft; x < kRight; ++x)
                    ASSERT_EQ(covered[static_cast<std::size_t>(x - kLeft)], inside(edges, rule, x, y))
                        << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(ScanConverter, RowsWithoutEdgesArePassedOver)
{
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    // Two triangles far apart: the walk visits the rows of each and none between.
    const std::vector<ExactEdge> edges = edgesOf(
        {{{0, 2}, {6, 2}, {0, 5}}, {{0, kFar}, {6, kFar}, {0, kFar + 2}}});
    ScanConverter<ExactEdge> converter(edges, FillRule::Alternate);
    std::vector<std::int64_t> rows;
    std::vector<std::size_t> crossing;
    // nextRow returns the first row at or after its argument that some edge crosses, or nothing;
    // starting one past each row found walks only such rows.
    for (auto y = converter.nextRow(INT64_MIN); y; y = converter.nextRow(*y + 1)) {
        rows.push_back(*y);
        crossing.push_back(converter.moveTo(*y));
    }
    EXPECT_EQ(rows, (std::vector<std::int64_t>{2, 3, 4, kFar, kFar + 1}));
    // moveTo returns the number of edges crossing the row: each triangle's sloped side and upright
    // side, its level edge having been dropped.
    EXPECT_EQ(crossing, (std::vector<std::size_t>{2, 2, 2, 2, 2}));
    // With no edges there is no next row.
    EXPECT_FALSE(ScanConverter<ExactEdge>({}, FillRule::Winding).nextRow(0).has_value());
}

}  // namespace
}  // namespace qv
