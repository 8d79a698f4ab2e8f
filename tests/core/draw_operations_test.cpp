// The drawing methods on a picture: the state they leave and what they draw.
#include <gtest/gtest.h>

#include <string>

#include "draw/draw_operations.h"
#include "draw_test_support.h"

namespace qv {
namespace {

using test::countColor;
using test::inkBox;

// Checks the paint methods on a Picture, which pairs a raster with a drawing state of pen and
// brush. Each method parses its colour arguments, sets the pen width, pen colour and brush colour,
// leaves both styles solid, and then draws. A picture without pixels only changes its state, and a
// raster of another format is first converted to 24 bits. Rectangles and lines include their start
// but stop before their far edge, and a negative width keeps the pen's previous one.
constexpr Color kRed = makeColor(255, 0, 0);
constexpr Color kBlue = makeColor(0, 0, 255);
constexpr Color kNavy = makeColor(0, 0, 0x66);

Picture newPicture(int width = 40, int height = 30)
{
    Picture p;
    p.raster = Raster(width, height);
    return p;
}

void expectSolidStyles(const Picture& p)
{
    EXPECT_TRUE(p.state.pen.solid);
    EXPECT_TRUE(p.state.brush.solid);
}

TEST(paintBackground, BlankBackgroundWithoutBorderPaintsWhite)
{
    Picture p = newPicture();
    p.raster.fill(kRed);
    p.state.brush.color = kBlue;
    // The fill argument is blank, so white paints over the red and replaces the earlier blue
    // brush; width 0 draws no border.
    paintBackground(p, "", 0, "000066");
    EXPECT_EQ(countColor(p.raster, kWhite), 40 * 30);
    EXPECT_EQ(p.state.brush.color, kWhite);
    expectSolidStyles(p);
}

TEST(paintBackground, WideBorderLosesItsOuterHalf)
{
    Picture p = newPicture();
    paintBackground(p, "#FF0000", 3, "000066");
    // Width 3 centred on the edge pixels: two of its three pixels are inside.
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(p.raster.pixel(x, 0), kNavy);
        EXPECT_EQ(p.raster.pixel(x, 1), kNavy);
        EXPECT_EQ(p.raster.pixel(x, 28), kNavy);
        EXPECT_EQ(p.raster.pixel(x, 29), kNavy);
    }
    for (int y = 2; y < 28; ++y) {
        EXPECT_EQ(p.raster.pixel(1, y), kNavy);
        EXPECT_EQ(p.raster.pixel(2, y), kRed);
        EXPECT_EQ(p.raster.pixel(37, y), kRed);
        EXPECT_EQ(p.raster.pixel(38, y), kNavy);
    }
    // The fill covers x 2 to 37 and y 2 to 27, 36 x 26 pixels; the pen keeps width 3 and navy.
    EXPECT_EQ(countColor(p.raster, kRed), 36 * 26);
    EXPECT_EQ(p.state.brush.color, kRed);
    EXPECT_EQ(p.state.pen.width, 3);
    EXPECT_EQ(p.state.pen.color, kNavy);
    expectSolidStyles(p);
}

TEST(paintBackground, OnePixelBorderRunsAlongTheEdge)
{
    Picture p = newPicture();
    paintBackground(p, "FF0000", 1, "000066");
    // A width-1 border takes the outer ring: two full rows of 40, plus both sides of the 28 rows
    // between.
    EXPECT_EQ(countColor(p.raster, kNavy), 2 * 40 + 2 * 28);
    EXPECT_EQ(countColor(p.raster, kRed), 38 * 28);
}

TEST(paintBackground, BlankBorderColourDrawsNoBorderButSetsTheWidth)
{
    Picture p = newPicture();
    // A border colour of spaces is blank, so the fill covers every pixel, yet the pen still takes
    // the width.
    paintBackground(p, "0000FF", 3, "  ");
    EXPECT_EQ(countColor(p.raster, kBlue), 40 * 30);
    EXPECT_EQ(p.state.pen.width, 3);
    expectSolidStyles(p);
}

TEST(paintLine, ColoursTheStartButNotTheEndPoint)
{
    Picture p = newPicture();
    paintLine(p, 10, 10, 20, 10, 1, "FF0000");
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(p.raster.pixel(x, 10) == kRed, x >= 10 && x <= 19) << x;
    EXPECT_EQ(countColor(p.raster, kRed), 10);
}

TEST(paintLine, NegativeWidthKeepsThePreviousPenWidth)
{
    Picture p = newPicture(60, 40);
    // Sets the pen width to 5; filling white then clears what the rectangle drew.
    paintRectangle(p, 2, 2, 8, 8, "", 5, "000066");
    p.raster.fill(kWhite);
    paintLine(p, 10, 20, 50, 20, -1, "FF0000");
    int rows = 0;
    for (int y = 0; y < 40; ++y)
        rows += p.raster.pixel(30, y) == kRed ? 1 : 0;
    // The -1 width draws with the pen's 5, so the line is five rows thick at x 30.
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(p.state.pen.width, 5);
}

TEST(paintLine, WidthZeroDrawsOnePixelWide)
{
    Picture p = newPicture();
    paintLine(p, 5, 5, 30, 5, 0, "FF0000");
    // Width 0 is drawn as one pixel, x 5 to 29, 25 pixels, and the pen keeps 0.
    EXPECT_EQ(countColor(p.raster, kRed), 25);
    EXPECT_EQ(p.state.pen.width, 0);
}

TEST(paintLine, EveryFormOfRedDrawsPureRed)
{
    for (const char* red : {"FF0000", "#FF0000", "#ff0000"}) {
        Picture p = newPicture();
        paintLine(p, 0, 3, 40, 3, 1, red);
        EXPECT_EQ(countColor(p.raster, kRed), 40) << red;
    }
    Picture p = newPicture();
    paintLine(p, 0, 3, 40, 3, 1, "#0000FF");
    EXPECT_EQ(countColor(p.raster, kBlue), 40);
}

TEST(paintRectangle, BlankFillDrawsOnlyTheOutlineAndLeavesTheFillWhite)
{
    Picture p = newPicture();
    p.raster.fill(kBlue);
    paintRectangle(p, 5, 5, 15, 12, "", 1, "FF0000");
    // The box is x 5 to 14 and y 5 to 11: two rows of 10 plus two sides of the 5 rows between, 30
    // pixels, while the inside keeps its blue.
    EXPECT_EQ(countColor(p.raster, kRed), 2 * 10 + 2 * 5);
    EXPECT_EQ(p.raster.pixel(8, 8), kBlue);
    EXPECT_EQ(p.state.brush.color, kWhite);
    expectSolidStyles(p);
    // The white fill colour is what a following size change fills with.
    p.raster.resizeCanvas(50, 30, p.state.brush.color);
    EXPECT_EQ(p.raster.pixel(45, 10), kWhite);
}

TEST(paintRectangle, ZeroBorderWidthFillsWithoutOutline)
{
    Picture p = newPicture();
    paintRectangle(p, 5, 5, 15, 12, "#0000FF", 0, "FF0000");
    EXPECT_EQ(countColor(p.raster, kRed), 0);
    // 10 x 7 blue pixels fill the box, and width 0 draws no outline.
    EXPECT_EQ(countColor(p.raster, kBlue), 10 * 7);
    EXPECT_EQ(p.state.brush.color, kBlue);
    EXPECT_EQ(p.state.pen.width, 0);
    expectSolidStyles(p);
}

TEST(paintRectangle, NegativeBorderWidthKeepsTheWidthAndDrawsNoOutline)
{
    Picture p = newPicture();
    // Leaves the pen at width 4, which -2 does not replace.
    paintLine(p, 0, 0, 1, 0, 4, "000000");
    paintRectangle(p, 5, 5, 15, 12, "0000FF", -2, "FF0000");
    EXPECT_EQ(countColor(p.raster, kRed), 0);
    EXPECT_EQ(p.state.pen.width, 4);
}

TEST(paintEllipse, DrawsInTheBoxGivenByAnyTwoCorners)
{
    Picture a = newPicture(), b = newPicture();
    paintEllipse(a, 4, 3, 36, 27, "94B7EB", 1, "000066");
    // The same box, given by the bottom-left and top-right corners instead.
    paintEllipse(b, 4, 27, 36, 3, "94B7EB", 1, "000066");
    EXPECT_TRUE(test::samePixels(a.raster, b.raster));
    const test::PixelBox box = inkBox(a.raster, kWhite);
    // The ink ends at 35 and 26, one short of the far corners, as with rectangles.
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 35);
    EXPECT_EQ(box.bottom, 26);
    EXPECT_EQ(a.raster.pixel(20, 15), makeColor(0x94, 0xB7, 0xEB));
    EXPECT_EQ(a.raster.pixel(4, 15), kNavy);
    expectSolidStyles(a);
}

TEST(DrawingMethods, BringOtherPixelDepthsTo24Bits)
{
    Picture p;
    p.raster = Raster(16, 16, PixelFormat::Indexed8);
    // Every palette entry is blue, so each converted pixel is blue except the red row.
    p.raster.palette().assign(256, kBlue);
    paintLine(p, 0, 4, 16, 4, 1, "FF0000");
    EXPECT_EQ(p.raster.format(), PixelFormat::Bgr24);
    EXPECT_EQ(countColor(p.raster, kRed), 16);
    EXPECT_EQ(countColor(p.raster, kBlue), 16 * 15);
}

TEST(DrawingMethods, PictureWithoutPixelsOnlyChangesTheState)
{
    Picture p;
    paintRectangle(p, 0, 0, 10, 10, "", 2, "FF0000");
    EXPECT_EQ(p.state.brush.color, kWhite);
    EXPECT_EQ(p.state.pen.width, 2);
    // paintText's ninth argument becomes the brush colour, blue here, though nothing is drawn.
    paintText(p, 0, 0, "text", 12, "Arial", 0, "FF0000", "0000FF", 0);
    EXPECT_EQ(p.state.brush.color, kBlue);
    expectSolidStyles(p);
}

}  // namespace
}  // namespace qv
