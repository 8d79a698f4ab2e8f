// The gradient painter and paintGradient.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/muldiv.h"
#include "draw/picture.h"
#include "draw/rasterizer.h"
#include "effects/gradient_fill.h"
#include "effects/gradient_style.h"
#include "effects_test_support.h"

namespace qv::test {
namespace {

// a * b / c to the nearest integer, halves away from zero; -1 for c = 0.
int referenceMulDiv(int a, int b, int c)
{
    // A zero divisor is answered with -1 instead of a division.
    if (c == 0)
        return -1;
    const std::int64_t p = std::int64_t{a} * b;
    // Adding |c| to 2|p| and dividing by 2|c| rounds half up on the magnitude; for example, 1*3/2
    // gives p = 3, q = 8, and 8/4 = 2.
    const std::int64_t q = std::llabs(p) * 2 + std::llabs(c);
    const std::int64_t magnitude = q / (2 * std::llabs(c));
    // The sign is put back afterwards, so -1*3/2 gives -2 and halves round away from zero.
    return static_cast<int>((p < 0) != (c < 0) ? -magnitude : magnitude);
}

// Each channel is from plus k/d of the distance to to, rounded as above; k = 0 gives from and k =
// d gives to. For example, red 200 towards 10 at k = 1, d = 255 is 200 + round(-0.745) = 199.
Rgb stepColour(Rgb from, Rgb to, int k, int d)
{
    return {from.r + referenceMulDiv(k, to.r - from.r, d), from.g + referenceMulDiv(k, to.g - from.g, d),
            from.b + referenceMulDiv(k, to.b - from.b, d)};
}

Color asColor(Rgb c)
{
    return makeColor(c.r, c.g, c.b);
}

// Every layout as the text builds it: each shape painted whole, in step
// order, with the drawing surface's own primitives, on a white picture.
Raster paintEveryShape(int w, int h, int layout, Rgb from, Rgb to)
{
    Raster r(w, h);
    auto brush = [&](int k, int d) { return asColor(stepColour(from, to, k, d)); };
    auto rect = [&](int l, int t, int rr, int b, Color c) {
        DrawRectangle(r, {l, t, rr, b}, c, std::nullopt);
    };
    // The cast truncates towards zero, so -78.45 becomes -78, not -79.
    auto trunc = [](double v) { return static_cast<int>(v); };
    switch (layout) {
    case 1:
        // Stripe k spans MulDiv(k, w, 256) to MulDiv(k+1, w, 256) with step k of 255, so stripe
        // 255 is exactly to; with w = 100 stripe 0 spans 0..0 and is empty, so column 0 takes step
        // 1.
        for (int k = 0; k <= 255; ++k)
            rect(MulDiv(k, w, 256), 0, MulDiv(k + 1, w, 256), h, brush(k, 255));
        break;
    case 2:
        for (int k = 0; k <= 255; ++k)
            rect(0, MulDiv(k, h, 256), w, MulDiv(k + 1, h, 256), brush(k, 255));
        break;
    case 3: {
        // The first ellipse box reaches a quarter of the size beyond each side, and every step
        // moves each edge by (3/4 of the size)/155 before drawing; for w = 320, x1 goes -80, then
        // -78.45 (drawn at -78), and after all 156 steps it ends near 161.5.
        double x1 = -w / 4.0, x2 = w + w / 4.0 + 4, y1 = -h / 4.0, y2 = h + h / 4.0 + 4;
        const double sx = (w / 4.0 + w / 2.0) / 155, sy = (h / 4.0 + h / 2.0) / 155;
        for (int k = 0; k <= 155; ++k) {
            x1 += sx, x2 -= sx, y1 += sy, y2 -= sy;
            DrawEllipse(r, {trunc(x1), trunc(y1), trunc(x2), trunc(y2)}, brush(k, 155), std::nullopt);
        }
        break;
    }
    case 4: {
        // Every side moves by half the size over 255 steps, again before the first draw; for w =
        // 1000 the first x1 is 1.96, which truncates to 1, so column 0 is never painted.
        double x1 = 0, y1 = 0, x2 = w + 2.0, y2 = h + 2.0;
        const double sx = w / 2.0 / 255, sy = h / 2.0 / 255;
        for (int k = 0; k <= 255; ++k) {
            x1 += sx, x2 -= sx, y1 += sy, y2 -= sy;
            rect(trunc(x1), trunc(y1), trunc(x2), trunc(y2), brush(k, 255));
        }
        break;
    }
    case 5:
        // With u = h/2, MulDiv(k, u, u) is k, so step k paints row k and row h-k; for h = 4 the
        // rows 0..3 get steps 0, 1, 2, 1. With h = 1, u is 0, k runs once, and the second band
        // lies on row 1, outside the picture.
        for (int k = 0, u = h / 2; k <= u; ++k) {
            rect(0, MulDiv(k, u, u), w, MulDiv(k + 1, u, u), brush(k, u));
            rect(0, h - k, w, h - k + 1, brush(k, u));
        }
        break;
    case 6:
        // The same mirrored scheme as layout 5, applied to columns: step k paints column k and
        // column w-k.
        for (int k = 0, u = w / 2; k <= u; ++k) {
            rect(MulDiv(k, u, u), 0, MulDiv(k + 1, u, u), h, brush(k, u));
            rect(w - k, 0, w - k + 1, h, brush(k, u));
        }
        break;
    case 7:
    case 8:
    case 9:
    case 10: {
        // The band edges a and b move s = (W+H)/255 per step along the two picture edges that meet
        // at the start corner, and turn onto the next edge once they pass its end; layouts 7 to 10
        // start at the top-left, top-right, bottom-right and bottom-left corners in that order.
        const double W = w, H = h, s = (W + H) / 255;
        // k stops at 254, so step 255, which is exactly to, is never painted; CornersAndCentres
        // relies on this.
        for (int k = 0; k <= 254; ++k) {
            const double a = k * s, b = (k + 1) * s;
            Point p0, p1, p2, p3;
            if (layout == 7) {
                p0 = a < W ? Point{trunc(a), 0} : Point{w, trunc(a - W)};
                p1 = b < W ? Point{trunc(b), 0} : Point{w, trunc(b - W)};
                p3 = a < H ? Point{0, trunc(a)} : Point{trunc(a - H), h};
                p2 = b < H ? Point{0, trunc(b)} : Point{trunc(b - H), h};
            } else if (layout == 8) {
                p0 = a < H ? Point{w, trunc(a)} : Point{trunc(W - 1 - (a - H)), h - 1};
                p1 = b < H ? Point{w, trunc(b)} : Point{w - 1, trunc(b)};
                p3 = W - 1 - a > 0 ? Point{trunc(W - 1 - a), 0} : Point{0, trunc(-(W - 1 - a))};
                p2 = W - 1 - b > 0 ? Point{trunc(W - 1 - b), 0} : Point{0, trunc(-(W - 1 - b))};
            } else if (layout == 9) {
                p0 = H - 1 - a > 0 ? Point{w, trunc(H - 1 - a)} : Point{trunc(W + (H - 1 - a)), 0};
                p1 = H - 1 - b > 0 ? Point{w, trunc(H - 1 - b)} : Point{trunc(W + (H - 1 - b)), 0};
                p3 = W - 1 - a > 0 ? Point{trunc(W - 1 - a), h} : Point{0, trunc(H + (W - 1 - a))};
                p2 = W - 1 - b > 0 ? Point{trunc(W - 1 - b), h} : Point{0, trunc(H + (W - 1 - b))};
            } else {
                p0 = H - 1 - a > 0 ? Point{0, trunc(H - 1 - a)} : Point{trunc(-(H - 1 - a)), 0};
                p1 = H - 1 - b > 0 ? Point{0, trunc(H - 1 - b)} : Point{trunc(-(H - 1 - b)), 0};
                p3 = a < W ? Point{trunc(a), h} : Point{w, trunc(H - 1 - (a - W))};
                p2 = b < W ? Point{trunc(b), h} : Point{w, trunc(H - 1 - (b - W))};
            }
            const std::array<Point, 4> quad{p0, p1, p2, p3};
            FillPolygon(r, quad, brush(k, 255));
        }
        break;
    }
    case 11:
        // Four triangles fan out from the centre, one to each edge; the left and right edges run
        // in opposite directions, as do the top and bottom, so the top-left and bottom-right
        // corners get step 0 and the other two corners get step 255.
        for (int k = 0; k <= 255; ++k) {
            const int xk = MulDiv(k, w, 255), xk1 = MulDiv(k + 1, w, 255);
            const int yk = MulDiv(k, h, 255), yk1 = MulDiv(k + 1, h, 255);
            const Point c{w / 2, h / 2};
            const std::array<Point, 3> triangles[4] = {{c, Point{0, yk}, Point{0, yk1}},
                                                       {c, Point{w, h - yk}, Point{w, h - yk1}},
                                                       {c, Point{xk, 0}, Point{xk1, 0}},
                                                       {c, Point{w - xk, h}, Point{w - xk1, h}}};
            for (const auto& t : triangles)
                FillPolygon(r, t, brush(k, 255));
        }
        break;
    case 12:
        for (int k = 0; k <= 255; ++k) {
            // One vertex moves from (0,0) towards the centre and the opposite vertex moves from
            // (w,h) towards it, while the other two stay at the bottom-left and top-right corners;
            // each later kite covers the centre of the one before.
            const int xk = MulDiv(k, w / 2, 255), yk = MulDiv(k, h / 2, 255);
            const std::array<Point, 4> kite{Point{xk, yk}, Point{0, h}, Point{w - xk, h - yk}, Point{w, 0}};
            FillPolygon(r, kite, brush(k, 255));
        }
        break;
    }
    return r;
}

Raster gradient(int w, int h, int layout, Rgb from, Rgb to)
{
    // The start is random but every expected picture begins white, so GradientFill has to clear
    // the whole picture before it paints.
    Raster r = toRaster(randomImage(w, h, 40));
    GradientFill(r, layout, asColor(from), Rect{0, 0, w, h}, asColor(to));
    return r;
}

// The channels move in both directions; the spans are 190, 190 and 71, the ranges that near() uses
// below.
const Rgb kFrom{200, 30, 90};
const Rgb kTo{10, 220, 161};

TEST(GradientFill, EveryLayoutEqualsItsShapesPaintedInOrder)
{
    // The sizes include one-pixel strips, sizes on either side of 256, and large odd sizes on both
    // axes.
    const int sizes[][2] = {{1, 1},    {1, 6},     {7, 1},     {2, 2},    {3, 7},    {40, 30},
                            {100, 61}, {320, 240}, {511, 300}, {3, 1100}, {1100, 5}, {1021, 767}};
    for (int layout = 1; layout <= 12; ++layout)
        for (auto [w, h] : sizes) {
            const Raster expected = paintEveryShape(w, h, layout, kFrom, kTo);
            EXPECT_TRUE(samePixels(gradient(w, h, layout, kFrom, kTo), toImage(expected)))
                << "layout " << layout << " " << sizeName(w, h);
        }
}

// Layouts 1, 2, 5 and 6 pixel by pixel from what each row or column gets.
TEST(GradientFill, StripesGiveEachColumnOrRowItsStep)
{
    const int sizes[][2] = {{1, 1},   {1, 5},   {5, 1},   {4, 4},   {100, 30},
                            {320, 7}, {7, 320}, {600, 3}, {3, 600}, {255, 257}};
    for (auto [w, h] : sizes) {
        // Stripe k covers MulDiv(k, N, 256) .. MulDiv(k + 1, N, 256) - 1; the last one wins.
        auto stripeStep = [](int i, int n) {
            int step = -1;
            for (int k = 0; k <= 255; ++k)
                if (referenceMulDiv(k, n, 256) <= i && i < referenceMulDiv(k + 1, n, 256))
                    step = k;
            return step;
        };
        // Mirrored: position i of n has step min(i, n - i); nothing when n = 1.
        auto mirroredColour = [](int i, int n) {
            const int u = n / 2;
            return u == 0 ? Rgb{255, 255, 255} : stepColour(kFrom, kTo, std::min(i, n - i), u);
        };
        // The four images are built independently and compared with layouts 1, 2, 5 and 6.
        Image vertical(w, h), horizontal(w, h), rows(w, h), columns(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                vertical.at(x, y) = stepColour(kFrom, kTo, stripeStep(x, w), 255);
                horizontal.at(x, y) = stepColour(kFrom, kTo, stripeStep(y, h), 255);
                rows.at(x, y) = mirroredColour(y, h);
                columns.at(x, y) = mirroredColour(x, w);
            }
        const std::string size = sizeName(w, h);
        EXPECT_TRUE(samePixels(gradient(w, h, 1, kFrom, kTo), vertical)) << size;
        EXPECT_TRUE(samePixels(gradient(w, h, 2, kFrom, kTo), horizontal)) << size;
        EXPECT_TRUE(samePixels(gradient(w, h, 5, kFrom, kTo), rows)) << size;
        EXPECT_TRUE(samePixels(gradient(w, h, 6, kFrom, kTo), columns)) << size;
    }
}

TEST(GradientFill, StripeExamples)
{
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    // At width 320 stripe 0 covers column 0 (MulDiv(1, 320, 256) = 1) and stripe 255 covers column
    // 319 (round(318.75) = 319), so the two ends are exactly black and white.
    const Image wide = toImage(gradient(320, 2, 1, black, white));
    EXPECT_EQ(wide.at(0, 1), black);
    EXPECT_EQ(wide.at(319, 1), white);
    // At width 100 stripe 0 is empty and stripe 254 spans 99..100, so the ends get steps 1 and
    // 254.
    const Image narrow = toImage(gradient(100, 2, 1, black, white));
    EXPECT_EQ(narrow.at(0, 0), stepColour(black, white, 1, 255));
    EXPECT_EQ(narrow.at(99, 0), stepColour(black, white, 254, 255));

    const Rgb to{255, 101, 1};
    const Image four = toImage(gradient(3, 4, 5, black, to));
    // Step 1 of 2 is 255/2 = 127.5 → 128, 101/2 = 50.5 → 51 and 1/2 = 0.5 → 1.
    const Rgb midpoint{128, 51, 1};  // halves away from zero
    const Rgb expectedRows[] = {black, midpoint, to, midpoint};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(four.at(1, y), expectedRows[y]) << "row " << y;
}

TEST(GradientFill, OnePixelAcrossStaysWhiteWhenMirrored)
{
    // A height of 1 (or a width of 1 for layout 6) makes u zero, so the picture stays white.
    EXPECT_TRUE(samePixels(gradient(9, 1, 5, kFrom, kTo), flatImage(9, 1, {255, 255, 255})));
    EXPECT_TRUE(samePixels(gradient(1, 9, 6, kFrom, kTo), flatImage(1, 9, {255, 255, 255})));
}

TEST(GradientFill, CornersAndCentres)
{
    const int w = 320, h = 240;
    // Within `steps` steps of denominator d of the target colour.
    auto near = [](Rgb c, Rgb target, int steps, int d = 255) {
        // The allowed difference per channel is ceil(steps * range / d); for example, 2 steps of
        // 255 over red's 190 give (380 + 254) / 255 = 2.
        auto close = [&](int a, int b, int range) { return std::abs(a - b) <= (steps * range + d - 1) / d; };
        return close(c.r, target.r, 190) && close(c.g, target.g, 190) && close(c.b, target.b, 71);
    };
    const Rgb white{255, 255, 255};
    struct Case {
        int layout;
        Point startCorner, farCorner;
    };
    // Diagonal bands: the start corner gets step 0 and the far corner step
    // 254, give or take the pixel on the corner itself, which the band's
    // edge may cut through its centre (layout 9 cuts both corner pixels).
    for (const Case& c : {Case{7, {0, 0}, {w - 1, h - 1}}, Case{8, {w - 1, 0}, {0, h - 1}},
                          Case{9, {w - 1, h - 1}, {0, 0}}, Case{10, {0, h - 1}, {w - 1, 0}}}) {
        const Image g = toImage(gradient(w, h, c.layout, kFrom, kTo));
        const Rgb start = g.at(c.startCorner.x, c.startCorner.y);
        EXPECT_TRUE(start == kFrom || (c.layout == 9 && start == white))
            << "layout " << c.layout << ": " << start;
        // When the corner pixel of layout 9 is left white, its left neighbour must already carry
        // the start colour.
        if (start == white) {
            EXPECT_EQ(g.at(c.startCorner.x - 1, c.startCorner.y), kFrom) << "layout " << c.layout;
        }
        const Rgb far = g.at(c.farCorner.x, c.farCorner.y);
        EXPECT_TRUE(far == stepColour(kFrom, kTo, 254, 255) ||
                    (c.layout == 9 && far == stepColour(kFrom, kTo, 253, 255)))
            << "layout " << c.layout << ": " << far;
        // No pixel may show the exact end colour, because the diagonal bands stop at step 254.
        for (const Rgb& p : g.pixels)
            ASSERT_FALSE(p == kTo) << "layout " << c.layout << " paints the end colour";
    }
    // Ellipses and rectangles: the edge near the start, the centre near the
    // end. The first ellipses all reach past the corners.
    for (int layout : {3, 4}) {
        // d is the number of shapes in the layout, and the edge gets a wider margin for ellipses
        // than for rectangles.
        const int d = layout == 3 ? 155 : 255;
        const int edgeSteps = layout == 3 ? 10 : 2;
        const Image g = toImage(gradient(w, h, layout, kFrom, kTo));
        EXPECT_TRUE(near(g.at(0, 0), kFrom, edgeSteps, d)) << layout << ": " << g.at(0, 0);
        EXPECT_TRUE(near(g.at(w - 1, h - 1), kFrom, edgeSteps, d)) << layout << ": " << g.at(w - 1, h - 1);
        EXPECT_TRUE(near(g.at(w / 2 + 1, h / 2 + 1), kTo, 2, d))
            << layout << ": " << g.at(w / 2 + 1, h / 2 + 1);
        for (const Rgb& p : g.pixels)
            ASSERT_FALSE(p == white) << "layout " << layout << " leaves white";
    }
    // Fan: start colour at the top-left and bottom-right rays, end colour at
    // the other two; nothing left white.
    const Image fan = toImage(gradient(w, h, 11, kFrom, kTo));
    EXPECT_TRUE(near(fan.at(0, 0), kFrom, 2)) << fan.at(0, 0);
    EXPECT_TRUE(near(fan.at(w - 1, h - 1), kFrom, 2)) << fan.at(w - 1, h - 1);
    EXPECT_TRUE(near(fan.at(w - 1, 0), kTo, 2)) << fan.at(w - 1, 0);
    EXPECT_TRUE(near(fan.at(0, h - 1), kTo, 2)) << fan.at(0, h - 1);
    for (const Rgb& p : fan.pixels)
        ASSERT_FALSE(p == white);
    // Kites: start colour in the top-left and bottom-right corners, end
    // colour along the other diagonal.
    const Image kites = toImage(gradient(w, h, 12, kFrom, kTo));
    EXPECT_EQ(kites.at(0, 0), kFrom);
    EXPECT_EQ(kites.at(w - 1, h - 1), kFrom);
    EXPECT_TRUE(near(kites.at(w / 2, h / 2), kTo, 2)) << kites.at(w / 2, h / 2);
    EXPECT_TRUE(near(kites.at(w / 4, 3 * h / 4), kTo, 2)) << kites.at(w / 4, 3 * h / 4);
}

TEST(GradientFill, LargeRectangleLayoutKeepsItsFirstColumnWhite)
{
    // At width 1000 the first rectangle starts at x = 1, so column 0 stays white while column 1 is
    // painted.
    const Image g = toImage(gradient(1000, 20, 4, kFrom, kTo));
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(g.at(0, y), (Rgb{255, 255, 255}));
    EXPECT_FALSE(g.at(1, 10) == (Rgb{255, 255, 255}));
}

TEST(GradientFill, EqualColoursGiveAFlatPicture)
{
    const Rgb colour{30, 140, 250};
    for (int layout = 1; layout <= 12; ++layout) {
        // With equal colours every step gives the same colour, so each pixel has to be that colour
        // or white.
        const Image g = toImage(gradient(300, 200, layout, colour, colour));
        int white = 0;
        for (const Rgb& p : g.pixels) {
            ASSERT_TRUE(p == colour || p == (Rgb{255, 255, 255})) << "layout " << layout << ": " << p;
            white += p == (Rgb{255, 255, 255});
        }
        // Only layouts 4 and 7 to 10 may leave pixels uncovered, and even then fewer than 20 of
        // them.
        const bool mayLeaveWhite = layout == 4 || (layout >= 7 && layout <= 10);
        if (!mayLeaveWhite) {
            EXPECT_EQ(white, 0) << "layout " << layout;
        }
        EXPECT_LT(white, 20) << "layout " << layout;
    }
}

TEST(paintGradient, DirectionsOutOfRangePaintLayoutOne)
{
    // The reference is painted on a fresh raster and the others on random pictures, so equality
    // also shows that the starting pixels have no effect.
    Picture first{Raster(64, 48), {}};
    paintGradient(first, 1, "#C81E5A", "0ADCA1");
    for (std::int32_t direction : {0, -3, 13, INT_MIN, INT_MAX}) {
        Picture p{toRaster(randomImage(64, 48, 41)), {}};
        // The second colour text has no '#' and still has to give the same result; the final check
        // requires the two texts to equal kFrom and kTo.
        paintGradient(p, direction, "#C81E5A", "0ADCA1");
        EXPECT_TRUE(samePixels(p.raster, toImage(first.raster))) << "direction " << direction;
    }
    EXPECT_TRUE(samePixels(first.raster, toImage(gradient(64, 48, 1, kFrom, kTo))));
}

TEST(paintGradient, KeepsTheDrawingStateAndTakesAnyPixelDepth)
{
    // An 8-bit indexed picture with a one-entry palette; paintGradient must turn it into Bgr24.
    Raster indexed(30, 20, PixelFormat::Indexed8);
    indexed.palette() = {makeColor(1, 2, 3)};
    Picture p{std::move(indexed), {}};
    p.state.brush.color = makeColor(9, 8, 7);
    p.state.pen.color = makeColor(1, 1, 1);
    const DrawingState before = p.state;
    paintGradient(p, 3, "nonsense", "#000000");  // malformed text is white
    EXPECT_EQ(p.raster.format(), PixelFormat::Bgr24);
    EXPECT_TRUE(samePixels(p.raster, toImage(gradient(30, 20, 3, {255, 255, 255}, {0, 0, 0}))));
    // Only the brush and pen colours are compared with the copy taken before painting.
    EXPECT_EQ(p.state.brush.color, before.brush.color);
    EXPECT_EQ(p.state.pen.color, before.pen.color);
}

}  // namespace
}  // namespace qv::test
