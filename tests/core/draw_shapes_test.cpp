// The rasteriser: lines, rectangles, ellipses and polygons.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <queue>
#include <span>
#include <vector>

#include "base/error.h"
#include "draw/rasterizer.h"
#include "draw_test_support.h"

namespace qv {
namespace {

using test::asText;
using test::countColor;
using test::inkBox;

// Ink and fill differ from each other and from white, so counting one colour separates stroke
// pixels, fill pixels and untouched ones.
constexpr Color kInk = makeColor(0, 0, 0x66);
constexpr Color kFill = makeColor(0x94, 0xB7, 0xEB);

// Lists every pixel equal to c, row by row from the top and left to right within a row; the line
// test needs the positions, not only a count.
std::vector<Point> pixelsOf(const Raster& r, Color c)
{
    std::vector<Point> out;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.pixel(x, y) == c)
                out.push_back({x, y});
    return out;
}

TEST(StrokeLine, OnePixelLinesLeaveOutTheEndPoint)
{
    struct Case {
        Point from, to;
        int width;
    };
    // Widths 0 and 1 are held to the same one-pixel rules. The cases run each axis and both
    // diagonals in both directions, shallow and steep slopes, and a line of a single step, where
    // only the start is lit.
    const Case cases[] = {
        {{10, 10}, {20, 10}, 1}, {{20, 10}, {10, 10}, 1}, {{10, 10}, {10, 20}, 1}, {{10, 20}, {10, 10}, 1},
        {{10, 10}, {20, 20}, 1}, {{20, 20}, {10, 10}, 0}, {{3, 17}, {29, 4}, 0},   {{3, 4}, {9, 28}, 1},
        {{28, 3}, {2, 9}, 1},    {{5, 5}, {6, 5}, 1},
    };
    for (const Case& c : cases) {
        // A fresh raster per case starts all white, which the end-point check below relies on.
        Raster r(32, 32);
        StrokeLine(r, c.from, c.to, Stroke{kInk, c.width});
        // dx and dy are the absolute spans; the longer one is the number of steps the line takes
        // and so the number of pixels it lights.
        const int dx = std::abs(c.to.x - c.from.x), dy = std::abs(c.to.y - c.from.y);
        const std::vector<Point> lit = pixelsOf(r, kInk);
        SCOPED_TRACE(asText(r, kInk));
        // One pixel per step along the longer axis, the start included, the end not.
        EXPECT_EQ(static_cast<int>(lit.size()), std::max(dx, dy));
        EXPECT_EQ(r.pixel(c.from.x, c.from.y), kInk);
        EXPECT_EQ(r.pixel(c.to.x, c.to.y), kWhite);
        // Each pixel stays within half a pixel of the ideal line.
        for (const Point& p : lit) {
            // cross is the signed area spanned by the line's direction and the pixel's offset from
            // the start; divided by the longer span it is the pixel's distance from the ideal line
            // along the shorter axis, so the check allows at most half a pixel. From (10,10) to
            // (20,20), pixel (13,14) gives 3*10 - 4*10 = -10, and 2*10 = 20 exceeds 10, so it
            // would fail; (13,13) gives 0.
            const long cross = static_cast<long>(p.x - c.from.x) * (c.to.y - c.from.y) -
                               static_cast<long>(p.y - c.from.y) * (c.to.x - c.from.x);
            EXPECT_LE(2 * std::abs(cross), std::max(dx, dy)) << p.x << "," << p.y;
        }
    }
}

TEST(StrokeLine, ExactPixelsOfAHorizontalLine)
{
    Raster r(32, 16);
    // The end point at x = 20 is left out, so the run is columns 10 to 19 on row 10 and nothing
    // else, ten pixels.
    StrokeLine(r, {10, 10}, {20, 10}, Stroke{kInk, 1});
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(r.pixel(x, 10) == kInk, x >= 10 && x <= 19) << x;
    EXPECT_EQ(countColor(r, kInk), 10);
}

TEST(StrokeLine, ZeroLengthOnePixelLineDrawsNothing)
{
    Raster r(8, 8);
    // With start equal to end the longer span is 0, so by the one-pixel rule no pixel is lit, not
    // even the start.
    StrokeLine(r, {3, 3}, {3, 3}, Stroke{kInk, 1});
    EXPECT_EQ(countColor(r, kInk), 0);
}

TEST(StrokeLine, WidePensCoverTheirWidthWithRoundCaps)
{
    for (int width = 2; width <= 9; ++width) {
        Raster r(48, 48);
        StrokeLine(r, {15, 24}, {30, 24}, Stroke{kInk, width});
        SCOPED_TRACE(asText(r, kInk));
        // Column 22 lies midway between the end points, away from the caps, so the pen covers
        // exactly width rows there.
        int rows = 0;
        for (int y = 0; y < 48; ++y)
            rows += r.pixel(22, y) == kInk ? 1 : 0;
        EXPECT_EQ(rows, width) << "width " << width;
        // Centred: the band lies on rows 24 - width/2 .. 24 + (width-1)/2.
        EXPECT_EQ(r.pixel(22, 24 - width / 2), kInk);
        // Width 4 gives rows 22 to 25 and width 5 rows 22 to 26, so an even width puts its extra
        // row above the centre line.
        EXPECT_EQ(r.pixel(22, 24 + (width - 1) / 2), kInk);
        // Round caps reach past both end points by about half the width, but
        // not at the corners of the band.
        const test::PixelBox box = inkBox(r, kWhite);
        // The cap adds width/2 columns on the left and (width-1)/2 on the right, the same split as
        // the rows; width 6 gives columns 12 to 32.
        EXPECT_EQ(box.left, 15 - width / 2);
        EXPECT_EQ(box.right, 30 + (width - 1) / 2);
        // The white-corner check starts at width 4; for narrower pens the test does not require
        // the caps to cut the corners of the band.
        if (width >= 4) {
            EXPECT_EQ(r.pixel(box.left, box.top), kWhite);
            EXPECT_EQ(r.pixel(box.right, box.bottom), kWhite);
        }
    }
}

TEST(StrokeLine, VerticalAndHorizontalWideLinesAreMirrorImages)
{
    Raster h(40, 40), v(40, 40);
    // Swapping x and y maps the horizontal line from (8,20) to (30,20) onto the vertical one from
    // (20,8) to (20,30), so comparing h at (x,y) with v at (y,x) demands the same band, caps and
    // centring offset in both orientations.
    StrokeLine(h, {8, 20}, {30, 20}, Stroke{kInk, 6});
    StrokeLine(v, {20, 8}, {20, 30}, Stroke{kInk, 6});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(h.pixel(x, y), v.pixel(y, x)) << x << "," << y;
}

// A shape drawn near the corner of a small raster must give the same pixels
// as on a large raster where nothing is clipped.
TEST(Rasterizer, ClippingLeavesTheVisiblePixelsAsTheyWere)
{
    using Shape = std::function<void(Raster&, int offset)>;
    // Each lambda adds offset o to every coordinate. At o = 0 each shape runs off the 100 by 80
    // raster, into negative coordinates or past its far edges; at o = 400 every coordinate lies
    // between 100 and 900, inside the 1000 by 1000 raster, so nothing there is clipped. The set
    // covers thin and wide lines, a wide outlined rectangle, filled and outline-only ellipses and
    // a triangle.
    const Shape shapes[] = {
        [](Raster& r, int o) {
            StrokeLine(r, {o - 300, o - 70}, {o + 500, o + 260}, Stroke{kInk, 1});
        },
        [](Raster& r, int o) {
            StrokeLine(r, {o + 90, o - 50}, {o + 10, o + 130}, Stroke{kInk, 1});
        },
        [](Raster& r, int o) {
            StrokeLine(r, {o - 40, o + 30}, {o + 150, o + 55}, Stroke{kInk, 7});
        },
        [](Raster& r, int o) {
            StrokeLine(r, {o + 20, o - 60}, {o + 80, o + 140}, Stroke{kInk, 12});
        },
        [](Raster& r, int o) {
            DrawRectangle(r, Rect{o - 20, o + 10, o + 70, o + 200}, kFill, Stroke{kInk, 5});
        },
        [](Raster& r, int o) {
            DrawEllipse(r, Rect{o - 120, o - 30, o + 60, o + 50}, kFill, Stroke{kInk, 1});
        },
        [](Raster& r, int o) {
            DrawEllipse(r, Rect{o + 10, o - 90, o + 95, o + 140}, std::nullopt, Stroke{kInk, 4});
        },
        [](Raster& r, int o) {
            const Point p[] = {{o - 50, o + 10}, {o + 90, o - 40}, {o + 60, o + 120}};
            FillPolygon(r, p, kInk);
        },
    };
    constexpr int kOffset = 400;
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        Raster small(100, 80), large(1000, 1000);
        shapes[i](small, 0);
        shapes[i](large, kOffset);
        // Pixel (x, y) of the small raster must equal pixel (x + 400, y + 400) of the large one.
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                ASSERT_EQ(small.pixel(x, y), large.pixel(x + kOffset, y + kOffset))
                    << "shape " << i << " at " << x << "," << y;
    }
}

TEST(Rasterizer, FarCoordinatesAndHugePensFinish)
{
    // Two billion is close to the int limit, so spans such as kFar - (-kFar) do not fit in an int;
    // each call must still return and draw the visible part correctly.
    constexpr int kFar = 2000000000;
    Raster r(64, 48);
    StrokeLine(r, {-kFar, 20}, {kFar, 20}, Stroke{kInk, 1});
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(r.pixel(x, 20), kInk);
    // Only the 64 visible pixels of row 20 are lit.
    EXPECT_EQ(countColor(r, kInk), 64);

    r.fill(kWhite);
    StrokeLine(r, {-kFar, -kFar}, {kFar, kFar}, Stroke{kInk, 0});
    // The diagonal y = x enters at (0,0) and leaves through the bottom row at (47,47), so 48
    // pixels.
    EXPECT_EQ(countColor(r, kInk), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(r.pixel(i, i), kInk);

    r.fill(kWhite);
    // The line runs from one pair of int extremes to the other and passes near the origin; a pen a
    // million pixels wide around it covers the whole 64 by 48 raster.
    StrokeLine(r, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, Stroke{kInk, 1000000});
    EXPECT_EQ(countColor(r, kInk), 64 * 48);

    r.fill(kWhite);
    // The outline band, half a million pixels either side of edges two billion away, never reaches
    // the raster, so every pixel is fill.
    DrawRectangle(r, Rect{-kFar, -kFar, kFar, kFar}, kFill, Stroke{kInk, 1000000});
    EXPECT_EQ(countColor(r, kFill), 64 * 48);

    r.fill(kWhite);
    DrawEllipse(r, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFill, Stroke{kInk, INT_MAX});
    // Every pixel ends up painted, in fill or ink.
    EXPECT_EQ(countColor(r, kWhite), 0);

    r.fill(kWhite);
    // The box is about four billion wide and twenty tall, so around column 32 the ellipse spans
    // its full height: row 10 is the top of the one-pixel outline, row 29 the bottom one, row 30
    // lies past the exclusive bottom edge and row 20 is fill.
    DrawEllipse(r, Rect{INT_MIN, 10, INT_MAX, 30}, kFill, Stroke{kInk, 1});
    EXPECT_EQ(r.pixel(32, 20), kFill);
    EXPECT_EQ(r.pixel(32, 10), kInk);
    EXPECT_EQ(r.pixel(32, 29), kInk);
    EXPECT_EQ(r.pixel(32, 30), kWhite);

    r.fill(kWhite);
    // The four int extremes enclose the raster, so the fill covers all of it.
    const Point far[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    FillPolygon(r, far, kInk);
    EXPECT_EQ(countColor(r, kInk), 64 * 48);
}

TEST(DrawRectangle, FillsWithoutRightAndBottomEdges)
{
    // One rectangle given in three corner orders: as written, with both pairs swapped, and with
    // only the x values swapped; each must paint the same pixels.
    for (const Rect corners : {Rect{2, 3, 7, 9}, Rect{7, 9, 2, 3}, Rect{7, 3, 2, 9}}) {
        Raster r(12, 12);
        DrawRectangle(r, corners, kFill, std::nullopt);
        const test::PixelBox box = inkBox(r, kWhite);
        // Right and bottom are exclusive: columns 2 to 6 and rows 3 to 8, 5 by 6 = 30 pixels.
        EXPECT_EQ(box.left, 2);
        EXPECT_EQ(box.top, 3);
        EXPECT_EQ(box.right, 6);
        EXPECT_EQ(box.bottom, 8);
        EXPECT_EQ(countColor(r, kFill), 5 * 6);
    }
}

TEST(DrawRectangle, EmptyRectangleDrawsNothing)
{
    Raster r(12, 12);
    // Zero width here and zero height below; even with an outline nothing is painted, so all 12 by
    // 12 = 144 pixels stay white.
    DrawRectangle(r, Rect{4, 2, 4, 9}, kFill, Stroke{kInk, 3});
    DrawRectangle(r, Rect{1, 5, 9, 5}, kFill, Stroke{kInk, 1});
    EXPECT_EQ(countColor(r, kWhite), 144);
}

TEST(DrawRectangle, OnePixelOutlineRunsAlongTheOutermostPixels)
{
    Raster r(12, 12);
    DrawRectangle(r, Rect{2, 3, 8, 9}, kFill, Stroke{kInk, 1});
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The filled pixels are columns 2 to 7 and rows 3 to 8; the one-pixel outline takes
            // the outermost of them rather than lying outside.
            const bool inside = x >= 2 && x <= 7 && y >= 3 && y <= 8;
            const bool edge = inside && (x == 2 || x == 7 || y == 3 || y == 8);
            EXPECT_EQ(r.pixel(x, y), edge ? kInk : inside ? kFill : kWhite) << x << "," << y;
        }
}

TEST(DrawRectangle, WideOutlineIsCentredOnTheEdge)
{
    // Width 3: one pixel outside, the edge pixel, one inside.
    Raster r(40, 30);
    DrawRectangle(r, Rect{10, 10, 30, 20}, kFill, Stroke{kInk, 3});
    SCOPED_TRACE(asText(r, kInk));
    const test::PixelBox box = inkBox(r, kWhite);
    // The last filled column is 29 and the last row 19, so with one pixel outside the box runs
    // from 9 to 30 across and 9 to 20 down.
    EXPECT_EQ(box.left, 9);
    EXPECT_EQ(box.top, 9);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 20);
    // Columns 12 to 27 stay clear of the vertical bands at 9 to 11 and 28 to 30; rows 11 and 18
    // are the inner rows of the top and bottom bands, rows 12 and 17 the first fill inside them.
    for (int x = 12; x <= 27; ++x) {
        EXPECT_EQ(r.pixel(x, 11), kInk);
        EXPECT_EQ(r.pixel(x, 12), kFill);
        EXPECT_EQ(r.pixel(x, 17), kFill);
        EXPECT_EQ(r.pixel(x, 18), kInk);
    }
}

TEST(DrawRectangle, WideOutlineHasRoundOuterCorners)
{
    Raster r(40, 30);
    // Width 5 reaches two pixels outside each edge, to columns 8 and 31; the outer corner (8,8)
    // stays white while (9,9) is inked, and with no fill the inner corner (12,12) is inked and
    // (13,13) is the white interior.
    DrawRectangle(r, Rect{10, 10, 30, 20}, std::nullopt, Stroke{kInk, 5});
    SCOPED_TRACE(asText(r, kInk));
    const test::PixelBox box = inkBox(r, kWhite);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.right, 31);
    EXPECT_EQ(r.pixel(8, 8), kWhite);
    EXPECT_EQ(r.pixel(9, 9), kInk);
    EXPECT_EQ(r.pixel(31, 21), kWhite);
    EXPECT_EQ(r.pixel(12, 12), kInk);
    EXPECT_EQ(r.pixel(13, 13), kWhite);
}

TEST(DrawEllipse, FillTouchesEveryEdgeOfItsBoxAndNothingBeyond)
{
    // A 1 by 1 box, a 2 by 1 box and larger wide and tall ones; the exclusive right and bottom
    // edges make the last inked column right - 1 and the last row bottom - 1.
    for (const Rect box : {Rect{3, 4, 43, 24}, Rect{0, 0, 1, 1}, Rect{5, 5, 7, 6}, Rect{10, 2, 17, 37}}) {
        Raster r(48, 40);
        DrawEllipse(r, box, kFill, std::nullopt);
        const test::PixelBox ink = inkBox(r, kWhite);
        EXPECT_EQ(ink.left, box.left);
        EXPECT_EQ(ink.top, box.top);
        EXPECT_EQ(ink.right, box.right - 1);
        EXPECT_EQ(ink.bottom, box.bottom - 1);
    }
}

// Flood fill from the raster's corner through pixels that are not `wall`.
std::vector<char> reachable(const Raster& r, Color wall)
{
    // One flag per pixel at index y * width + x.
    std::vector<char> seen(static_cast<std::size_t>(r.width()) * r.height(), 0);
    std::queue<Point> todo;
    // The corner is marked reached without checking its colour, so it must not be wall; every box
    // in the ellipse test lies clear of (0,0).
    todo.push({0, 0});
    seen[0] = 1;
    while (!todo.empty()) {
        const Point p = todo.front();
        todo.pop();
        // Only the four edge neighbours are followed, so two wall pixels meeting at a corner
        // already block the path and an outline that steps diagonally still counts as closed.
        const Point next[] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const Point q : next) {
            if (q.x < 0 || q.y < 0 || q.x >= r.width() || q.y >= r.height())
                continue;
            char& s = seen[static_cast<std::size_t>(q.y) * r.width() + q.x];
            // Seen pixels are skipped, so each pixel is queued at most once.
            if (s || r.pixel(q.x, q.y) == wall)
                continue;
            s = 1;
            todo.push(q);
        }
    }
    return seen;
}

TEST(DrawEllipse, OutlinesOfEveryWidthAreClosedAndSymmetric)
{
    // Box sizes mix odd and even widths and heights, down to 3 by 8, so the mirroring must hold
    // whatever the parity.
    const Rect boxes[] = {
        {20, 20, 100, 60}, {30, 15, 51, 90}, {25, 25, 35, 36}, {40, 40, 140, 101}, {60, 30, 63, 38}};
    for (const Rect box : boxes) {
        for (int width = 1; width <= 12; ++width) {
            Raster r(160, 120);
            DrawEllipse(r, box, std::nullopt, Stroke{kInk, width});
            SCOPED_TRACE(testing::Message() << "box " << box.left << "," << box.top << "," << box.right << ","
                                            << box.bottom << " width " << width);
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x) {
                    // mx and my mirror about the box centre: for the box from 20 to 100, x = 20
                    // maps to 99, the last column inside it.
                    const int mx = box.left + box.right - 1 - x, my = box.top + box.bottom - 1 - y;
                    if (mx >= 0 && mx < r.width()) {
                        ASSERT_EQ(r.pixel(x, y), r.pixel(mx, y)) << x << "," << y;
                    }
                    if (my >= 0 && my < r.height()) {
                        ASSERT_EQ(r.pixel(x, y), r.pixel(x, my)) << x << "," << y;
                    }
                }
            // Closed: from outside, no path of unpainted pixels leads to the centre.
            const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
            // A thick pen can ink the centre of a small box, such as width 12 on the 3-wide one;
            // then there is no hole to test and the case moves on.
            if (r.pixel(cx, cy) == kInk)
                continue;
            const std::vector<char> outside = reachable(r, kInk);
            ASSERT_FALSE(outside[static_cast<std::size_t>(cy) * r.width() + cx]) << asText(r, kInk);
        }
    }
}

TEST(DrawEllipse, OnePixelOutlineHugsTheFill)
{
    Raster filled(60, 40), outlined(60, 40);
    DrawEllipse(filled, Rect{5, 5, 55, 35}, kFill, std::nullopt);
    DrawEllipse(outlined, Rect{5, 5, 55, 35}, kFill, Stroke{kInk, 1});
    // The outline takes only pixels of the filled shape, and only edge ones.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // Outside the filled shape the outlined one must stay white.
            if (filled.pixel(x, y) == kWhite) {
                EXPECT_EQ(outlined.pixel(x, y), kWhite);
            } else if (outlined.pixel(x, y) == kInk) {
                // An outline pixel needs a 4-neighbour outside the filled shape; the box lies five
                // pixels in from every side, so these reads stay inside the raster.
                const bool edge = filled.pixel(x - 1, y) == kWhite || filled.pixel(x + 1, y) == kWhite ||
                                  filled.pixel(x, y - 1) == kWhite || filled.pixel(x, y + 1) == kWhite;
                EXPECT_TRUE(edge) << x << "," << y;
            }
        }
    // The one-pixel outline still leaves fill inside.
    EXPECT_GT(countColor(outlined, kFill), 0);
}

TEST(FillPolygon, TrianglesSharingAnEdgeCoverASquareOnce)
{
    // The two triangles split the square along the diagonal from (3,2) to (27,19); pixels on that
    // shared edge must go to exactly one of them, never both or neither.
    const Point upper[] = {{3, 2}, {27, 2}, {27, 19}};
    const Point lower[] = {{3, 2}, {27, 19}, {3, 19}};
    Raster a(32, 24), b(32, 24), square(32, 24);
    FillPolygon(a, upper, kInk);
    FillPolygon(b, lower, kInk);
    const Point corners[] = {{3, 2}, {27, 2}, {27, 19}, {3, 19}};
    FillPolygon(square, corners, kInk);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            // With exclusive right and bottom edges the square covers columns 3 to 26 and rows 2
            // to 18.
            const bool inSquare = x >= 3 && x <= 26 && y >= 2 && y <= 18;
            // Each bool adds as 0 or 1, so covered counts the triangles that painted the pixel.
            const int covered = (a.pixel(x, y) == kInk) + (b.pixel(x, y) == kInk);
            EXPECT_EQ(covered, inSquare ? 1 : 0) << x << "," << y;
            EXPECT_EQ(square.pixel(x, y) == kInk, inSquare) << x << "," << y;
        }
}

TEST(FillPolygon, CrossedOutlineFillsByTheAlternateRule)
{
    // A star drawn in one stroke: its centre pentagon is crossed twice and
    // stays empty.
    const Point star[] = {{50, 5}, {79, 95}, {2, 39}, {98, 39}, {21, 95}};
    Raster r(100, 100);
    FillPolygon(r, star, kInk);
    // By the alternate rule the centre (50,50) stays white, while points of the star such as
    // (50,20) and (15,42) are filled.
    EXPECT_EQ(r.pixel(50, 50), kWhite);
    EXPECT_EQ(r.pixel(50, 20), kInk);
    EXPECT_EQ(r.pixel(15, 42), kInk);
}

// Whether the centre of pixel (x, y) lies inside the polygon by the alternate
// rule: an odd number of edges crosses the centre line of the row at or left
// of the centre. Exact, pixel by pixel, independent of the fill's row runs.
bool centreInside(std::span<const Point> corners, int x, int y)
{
    using Wide = __int128;
    // Each edge crossing the row's centre line at or left of the pixel centre flips this flag.
    bool inside = false;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The modulo closes the polygon with the edge from the last corner back to the first.
        const Point a = corners[i], b = corners[(i + 1) % corners.size()];
        // Doubling turns the row centre y + 0.5 into the odd 2y + 1, which never equals an even
        // doubled corner; an edge counts only when its ends lie on opposite sides of it, which a
        // horizontal edge never does.
        if ((2 * Wide{y} + 1 < 2 * Wide{a.y}) == (2 * Wide{y} + 1 < 2 * Wide{b.y}))
            continue;
        // The doubled crossing 2 ax + (2y + 1 - 2 ay) dx / dy, against 2x + 1.
        Wide dy = Wide{b.y} - a.y;
        // n / dy is the doubled crossing, kept as a fraction so no division is needed. With
        // corners at the int limits terms such as (2y + 1 - 2ay) * dx go beyond 64 bits, so Wide
        // is 128 bits.
        Wide n = 2 * Wide{a.x} * dy + (2 * Wide{y} + 1 - 2 * Wide{a.y}) * (Wide{b.x} - a.x);
        // Negating both keeps dy positive, so the comparison below keeps its direction for edges
        // that run upward.
        if (dy < 0) {
            dy = -dy;
            n = -n;
        }
        // Edge (0,0) to (4,2) and pixel (1,0): 2y + 1 = 1 lies between 0 and 4, dy = 2, n = 0 + 1
        // * 4 = 4, and (2 * 1 + 1) * 2 = 6, so 4 <= 6 and the flag flips; the crossing at x = 1
        // lies left of the centre 1.5.
        if (n <= (2 * Wide{x} + 1) * dy)
            inside = !inside;
    }
    return inside;
}

TEST(FillPolygon, EveryPixelCentreDecidesByTheAlternateRule)
{
    // Random polygons near the raster, crossed ones included, and ones with a
    // corner so far off that their crossings need more than 64 bits.
    std::uint32_t seed = 7;
    // A fixed-seed linear congruential step, so every run tests the same 300 polygons; the state's
    // low 8 bits are dropped before taking the value modulo range, giving 0 to range - 1.
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int shape = 0; shape < 300; ++shape) {
        // Three to six corners.
        std::vector<Point> corners(3 + static_cast<std::size_t>(next(4)));
        for (Point& c : corners)
            c = {next(70) - 15, next(50) - 10};
        if (shape % 3 == 0)
            corners[0] = {next(2) ? 1 << 30 : -(1 << 30), next(2) ? INT_MAX : INT_MIN};
        Raster r(40, 30);
        FillPolygon(r, corners, kInk);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                ASSERT_EQ(r.pixel(x, y) == kInk, centreInside(corners, x, y))
                    << "shape " << shape << " pixel " << x << "," << y;
    }
}

TEST(FillPolygon, FewerThanThreePointsFillNothing)
{
    Raster r(8, 8);
    const Point two[] = {{0, 0}, {7, 7}};
    FillPolygon(r, two, kInk);
    // An empty span is tested as well as two points.
    FillPolygon(r, std::span<const Point>{}, kInk);
    EXPECT_EQ(countColor(r, kInk), 0);
}

TEST(Rasterizer, RefusesRastersOfOtherDepths)
{
    // An Indexed8 raster makes both StrokeLine and DrawEllipse throw Error.
    Raster r(8, 8, PixelFormat::Indexed8);
    EXPECT_THROW(StrokeLine(r, {0, 0}, {5, 5}, Stroke{}), Error);
    EXPECT_THROW(DrawEllipse(r, Rect{0, 0, 5, 5}, kFill, std::nullopt), Error);
}

}  // namespace
}  // namespace qv
