// Record semantics of metafile playback, on small metafiles written here:
// what stays unpainted, the window mapping and map modes, saved states,
// object numbering and selection, clipping, fill modes, brushes, pens, text
// alignment, bitmaps, world transforms and paths; flood fills, widened
// paths, justification, text advances, character sets, picture fonts and
// device bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "metafile/read.h"
#include "base/error.h"
#include "metafile_builder.h"

namespace qv {
namespace {

using test::EmfBuilder;
using test::WmfBuilder;

// Windows metafile functions.
enum : std::uint16_t {
    // Windows metafile function numbers, passed to WmfBuilder::record as each record's function;
    // the values follow in the order each record stores them.
    kSaveDc = 0x001E,
    kSetBkMode = 0x0102,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDeleteObject = 0x01F0,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetTextJustification = 0x020A,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kCreatePen = 0x02FA,
    kCreateFont = 0x02FB,
    kCreateBrush = 0x02FC,
    kPolygon = 0x0324,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kRectangle = 0x041B,
    kFloodFill = 0x0419,
    kTextOut = 0x0521,
    kExtFloodFill = 0x0548,
    kEscape = 0x0626,
    kBitBlt = 0x0922,
    kExtTextOut = 0x0A32,
    kStretchBlt = 0x0B23,
    kStretchDib = 0x0F43,
};

// Enhanced metafile records.
enum : std::uint32_t {
    // Enhanced metafile record types, passed to EmfBuilder::record together with the record's
    // 32-bit values.
    kEmfPolygon = 3,
    kEmfSetWindowExt = 9,
    kEmfSetViewportExt = 11,
    kEmfSetMapMode = 17,
    kEmfSetBkMode = 18,
    kEmfMoveTo = 27,
    kEmfIntersectClipRect = 30,
    kEmfSaveDc = 33,
    kEmfRestoreDc = 34,
    kEmfSetWorldTransform = 35,
    kEmfModifyWorldTransform = 36,
    kEmfSelectObject = 37,
    kEmfCreatePen = 38,
    kEmfCreateBrush = 39,
    kEmfRectangle = 43,
    kEmfExtFloodFill = 53,
    kEmfLineTo = 54,
    kEmfBeginPath = 59,
    kEmfEndPath = 60,
    kEmfFillPath = 62,
    kEmfStrokeAndFillPath = 63,
    kEmfWidenPath = 66,
    kEmfSelectClipPath = 67,
    kEmfExtSelectClipRgn = 75,
    kEmfExtCreateFont = 82,
    kEmfExtTextOutA = 83,
    kEmfExtTextOutW = 84,
    kEmfSetTextJustification = 120,
};

constexpr Color kRed = makeColor(255, 0, 0);
constexpr Color kBlue = makeColor(0, 0, 255);
constexpr Color kGreen = makeColor(0, 255, 0);
// Stock object handles are selected without any create record; ObjectsTakeTheLowestFreeSlot shows
// kBlackBrush painting black.
constexpr std::uint32_t kNullPen = 0x80000008;
constexpr std::uint32_t kBlackBrush = 0x80000004;
constexpr std::uint32_t kNullBrush = 0x80000005;

// lo and hi split a colour into the two 16-bit words in which Windows records carry a 32-bit
// colour, low word first.
int lo(Color c)
{
    return static_cast<int>(c & 0xFFFF);
}
int hi(Color c)
{
    return static_cast<int>(c >> 16);
}

// A 100 x 100 picture whose logical units are its pixels, with a null pen
// (object 0) so that shapes show their fill only.
WmfBuilder wmf100()
{
    // At 96 units per inch, the 100-unit box is 100 pixels, so one logical unit is one pixel. Pen
    // style 5, once selected, makes object 0 the null pen.
    WmfBuilder b(0, 0, 100, 100, 96);
    b.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelectObject, {0});
    return b;
}

// Appends a create-brush record (style, colour words, hatch) without selecting it. Playback gives
// the brush the lowest free object number, so callers select it by that number.
WmfBuilder& brush(WmfBuilder& b, Color c, int style = 0, int hatch = 0)
{
    return b.record(kCreateBrush, {style, lo(c), hi(c), hatch});
}

// Takes the rectangle in reading order and writes it in the record's reversed order, bottom first.
// Right and bottom are excluded when it is painted.
WmfBuilder& rectangle(WmfBuilder& b, int left, int top, int right, int bottom)
{
    return b.record(kRectangle, {bottom, right, top, left});
}

// Plays onto an empty raster with white for new area, so every pixel left unpainted is kWhite;
// countColor and inkBox rely on this.
Raster play(const std::vector<std::uint8_t>& bytes)
{
    Raster r;
    DecodeMetafileData(bytes, r, kWhite);
    return r;
}

// Returns the bit pattern of a float, because world-transform and text-scale values are stored as
// floats in 32-bit slots.
std::uint32_t bits(float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// A 100 x 100 enhanced picture (10 pixels to the millimetre), null pen, a
// brush of the colour at object 1.
EmfBuilder emf100(Color fill = kBlue)
{
    // The 1000 x 1000 frame at the builder's default reference device gives 100 x 100 pixels.
    // Enhanced records name their own object index, so the brush is created as 1 and selected by
    // that value.
    EmfBuilder b(1000, 1000);
    b.record(kEmfSelectObject, {kNullPen})
        .record(kEmfCreateBrush, {1, 0, fill, 0})
        .record(kEmfSelectObject, {1});
    return b;
}

// Counts pixels of colour c in the half-open box [left, right) x [top, bottom). A negative right
// or bottom stands for the raster's width or height, so the defaults count the whole raster.
int countColor(const Raster& r, Color c, int left = 0, int top = 0, int right = -1, int bottom = -1)
{
    if (right < 0)
        right = r.width();
    if (bottom < 0)
        bottom = r.height();
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += r.pixel(x, y) == c;
    return n;
}

struct Box {
    // The start values lie past any pixel, so the first ink pixel sets all four edges; right stays
    // -1 when nothing is found.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
};

// Bounding box of every non-white pixel, inclusive on all sides, so a rectangle painted from 10 to
// 20 reports right as 19.
Box inkBox(const Raster& r)
{
    Box b;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.pixel(x, y) != kWhite) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

TEST(MetafilePlayTest, UnpaintedPixelsKeepTheTargetAndNewAreaTakesTheFill)
{
    WmfBuilder b(0, 0, 50, 40, 96);
    b.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelectObject, {0});
    brush(b, kBlue).record(kSelectObject, {1});
    // Covers columns 10 to 19 and rows 10 to 29: 10 * 20 = 200 blue pixels, as countColor checks
    // below.
    rectangle(b, 10, 10, 20, 30);

    Raster fresh = play(b.bytes());
    ASSERT_EQ(fresh.width(), 50);
    ASSERT_EQ(fresh.height(), 40);
    EXPECT_EQ(fresh.pixel(5, 5), kWhite);
    EXPECT_EQ(fresh.pixel(10, 10), kBlue);
    EXPECT_EQ(fresh.pixel(19, 29), kBlue);
    EXPECT_EQ(fresh.pixel(20, 15), kWhite);  // right edge excluded
    EXPECT_EQ(fresh.pixel(15, 30), kWhite);  // bottom edge excluded
    EXPECT_EQ(countColor(fresh, kBlue), 10 * 20);

    // Over an existing 60 x 20 red picture: its pixels stay where nothing is
    // painted, rows it did not have take the fill colour.
    Raster target(60, 20);
    target.fill(kRed);
    // The last argument is the colour for area that the old raster did not cover.
    DecodeMetafileData(b.bytes(), target, kGreen);
    ASSERT_EQ(target.width(), 50);
    ASSERT_EQ(target.height(), 40);
    EXPECT_EQ(target.pixel(5, 5), kRed);
    // (49, 19) is the bottom-right pixel that the old and new rasters share.
    EXPECT_EQ(target.pixel(49, 19), kRed);
    EXPECT_EQ(target.pixel(5, 25), kGreen);
    EXPECT_EQ(target.pixel(15, 15), kBlue);
    EXPECT_EQ(target.pixel(15, 25), kBlue);
}

// Each axis maps as pixel = (logical - origin) * 100 / extent. In the second case, x = (1100 -
// 1000) * 100 / 200 = 50 and (1200 - 1000) * 100 / 200 = 100, giving columns 50 to 99. In the
// third, the negative y extent flips rows: y = 0 maps to (0 - 100) * 100 / -100 = 100 and y = 50
// maps to 50, giving rows 50 to 99.
TEST(MetafilePlayTest, WindowMapsOntoThePicture)
{
    const struct {
        int orgX, orgY, extX, extY;
        int left, top, right, bottom;          // logical rectangle
        int pxLeft, pxTop, pxRight, pxBottom;  // expected pixels, right and bottom excluded
    } cases[] = {
        {0, 0, 100, 100, 10, 20, 30, 40, 10, 20, 30, 40},
        {1000, 500, 200, 200, 1100, 550, 1200, 600, 50, 25, 100, 50},  // half scale, moved origin
        {0, 100, 100, -100, 0, 0, 50, 50, 0, 50, 50, 100},             // y upward
        {100, 0, -100, 100, 0, 0, 50, 50, 50, 0, 100, 50},             // x leftward
    };
    for (const auto& c : cases) {
        WmfBuilder b = wmf100();
        // Windows records store y before x, so the origin and extent go in as {y, x}.
        b.record(kSetWindowOrg, {c.orgY, c.orgX}).record(kSetWindowExt, {c.extY, c.extX});
        brush(b, kBlue).record(kSelectObject, {1});
        rectangle(b, c.left, c.top, c.right, c.bottom);
        const Raster r = play(b.bytes());
        const Box ink = inkBox(r);
        EXPECT_EQ(ink.left, c.pxLeft) << c.orgX << "," << c.extY;
        EXPECT_EQ(ink.top, c.pxTop) << c.orgX << "," << c.extY;
        // inkBox is inclusive, while the expected right and bottom are excluded, hence the minus
        // one.
        EXPECT_EQ(ink.right, c.pxRight - 1) << c.orgX << "," << c.extY;
        EXPECT_EQ(ink.bottom, c.pxBottom - 1) << c.orgX << "," << c.extY;
        // Checking the area as well as the bounds shows that the rectangle is filled solid.
        EXPECT_EQ(countColor(r, kBlue), (c.pxRight - c.pxLeft) * (c.pxBottom - c.pxTop));
    }
}

// The 3000 x 3000 frame gives a 300 x 300 picture at 10 pixels a millimetre. Low metric is 0.1 mm,
// one pixel, with y growing upward, so -20 lands on row 20. High metric is 0.01 mm, so 100 units
// make 10 pixels. Low english is 0.01 inch, so 100 units make 25.4 mm, which is 254 pixels,
// covering 0 to 253.
TEST(MetafilePlayTest, EnhancedMapModes)
{
    const struct {
        const char* name;
        std::vector<std::vector<std::uint32_t>> setup;  // records: type, values...
        int left, top, right, bottom;
        Box expected;  // inclusive
    } cases[] = {
        {"text", {}, 10, 20, 30, 40, {10, 20, 29, 39}},
        {"low metric, y up", {{kEmfSetMapMode, 2}}, 10, -20, 30, -40, {10, 20, 29, 39}},
        {"high metric", {{kEmfSetMapMode, 3}}, 100, -200, 300, -400, {10, 20, 29, 39}},
        {"low english", {{kEmfSetMapMode, 4}}, 0, 0, 100, -100, {0, 0, 253, 253}},
        {"anisotropic",
         {{kEmfSetMapMode, 8}, {kEmfSetWindowExt, 10, 10}, {kEmfSetViewportExt, 20, 10}},
         0,
         0,
         5,
         5,
         {0, 0, 9, 4}},
        {"isotropic keeps the aspect",
         {{kEmfSetMapMode, 7}, {kEmfSetWindowExt, 10, 10}, {kEmfSetViewportExt, 20, 10}},
         0,
         0,
         5,
         5,
         {0, 0, 4, 4}},
    };
    // Anisotropic mode scales each axis by viewport over window extent: 5 units become 5 * 20 / 10
    // = 10 pixels across and 5 down, so the ink spans 0 to 9 by 0 to 4. Isotropic mode uses the
    // smaller scale on both axes, so the ink spans 0 to 4 each way.
    for (const auto& c : cases) {
        EmfBuilder b(3000, 3000);
        b.record(kEmfSelectObject, {kNullPen})
            .record(kEmfCreateBrush, {1, 0, kBlue, 0})
            .record(kEmfSelectObject, {1});
        // Each setup row is a record type followed by its values.
        for (const auto& r : c.setup)
            b.record(r[0], std::vector<std::uint32_t>(r.begin() + 1, r.end()));
        // Negative coordinates are stored as their two's-complement 32-bit patterns.
        b.record(kEmfRectangle, {static_cast<std::uint32_t>(c.left), static_cast<std::uint32_t>(c.top),
                                 static_cast<std::uint32_t>(c.right), static_cast<std::uint32_t>(c.bottom)});
        const Box ink = inkBox(play(b.bytes()));
        EXPECT_EQ(ink.left, c.expected.left) << c.name;
        EXPECT_EQ(ink.top, c.expected.top) << c.name;
        EXPECT_EQ(ink.right, c.expected.right) << c.name;
        EXPECT_EQ(ink.bottom, c.expected.bottom) << c.name;
    }
}

TEST(MetafilePlayTest, RestoreBringsBackTheSavedState)
{
    // Brush 1 red, brush 2 blue; saved with red selected.
    WmfBuilder b = wmf100();
    brush(b, kRed);
    brush(b, kBlue);
    // Red is object 1 and blue is object 2, after the pen at 0. The save records red as selected
    // before blue replaces it.
    b.record(kSelectObject, {1}).record(kSaveDc, {}).record(kSelectObject, {2});
    // Clips to 0..50 on both axes, with values in bottom, right, top, left order.
    b.record(kIntersectClipRect, {50, 50, 0, 0});
    // 0xFFFF is -1 as a signed 16-bit word: go back one save.
    b.record(kRestoreDc, {0xFFFF});
    rectangle(b, 0, 0, 100, 100);
    const Raster r = play(b.bytes());
    EXPECT_EQ(countColor(r, kRed), 100 * 100);  // red brush and no clip again

    // A restore further back than the saves changes nothing.
    WmfBuilder c = wmf100();
    brush(c, kRed);
    brush(c, kBlue);
    // 0xFFFB is -5, five levels back when only one state was saved.
    c.record(kSelectObject, {1}).record(kSaveDc, {}).record(kSelectObject, {2}).record(kRestoreDc, {0xFFFB});
    rectangle(c, 0, 0, 10, 10);
    EXPECT_EQ(play(c.bytes()).pixel(5, 5), kBlue);

    // The world transform is part of the state.
    EmfBuilder e = emf100();
    // Scale 2 on both axes with an x offset of 10: the rectangle 0..10 becomes 10..30, so pixels
    // 10 to 29 across and 0 to 19 down.
    e.record(kEmfSetWorldTransform, {bits(2), 0, 0, bits(2), bits(10), 0});
    // The transform changes after the save; the restore must bring back the scale-2 transform that
    // the rectangle is checked against.
    e.record(kEmfSaveDc, {}).record(kEmfModifyWorldTransform, {bits(1), 0, 0, bits(1), 0, 0, 1});
    e.record(kEmfRestoreDc, {0xFFFFFFFF});
    e.record(kEmfRectangle, {0, 0, 10, 10});
    const Box ink = inkBox(play(e.bytes()));
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.right, 29);
    EXPECT_EQ(ink.bottom, 19);
}

TEST(MetafilePlayTest, SavesWithoutEndStayBounded)
{
    WmfBuilder b = wmf100();
    brush(b, kBlue).record(kSelectObject, {1});
    // None of the 100,000 saves is matched by a restore, yet playback must still finish and draw
    // with the selected brush.
    for (int i = 0; i < 100000; ++i)
        b.record(kSaveDc, {});
    for (int i = 0; i < 1000; ++i)
        b.record(kRestoreDc, {0xFFFF});
    rectangle(b, 0, 0, 10, 10);
    EXPECT_EQ(play(b.bytes()).pixel(5, 5), kBlue);
}

TEST(MetafilePlayTest, ObjectsTakeTheLowestFreeSlot)
{
    // Objects 1, 2, 3 (0 is the pen); deleting 2 frees its number for the next.
    WmfBuilder b = wmf100();
    brush(b, kRed);
    brush(b, kGreen);
    brush(b, makeColor(9, 9, 9));
    // Frees number 2 while 3 stays taken, so the next brush takes 2, not 4.
    b.record(kDeleteObject, {2});
    brush(b, kBlue);
    b.record(kSelectObject, {2});
    rectangle(b, 0, 0, 10, 10);
    b.record(kSelectObject, {3});
    rectangle(b, 10, 0, 20, 10);
    b.record(kSelectObject, {60000});  // nothing there: the brush stays
    rectangle(b, 20, 0, 30, 10);
    const Raster r = play(b.bytes());
    EXPECT_EQ(r.pixel(5, 5), kBlue);
    EXPECT_EQ(r.pixel(15, 5), makeColor(9, 9, 9));
    EXPECT_EQ(r.pixel(25, 5), makeColor(9, 9, 9));

    // Enhanced metafiles number objects themselves and have stock objects.
    EmfBuilder e = emf100();
    e.record(kEmfRectangle, {0, 0, 10, 10});
    // Stock objects are selected by handle, with no create record.
    e.record(kEmfSelectObject, {kBlackBrush}).record(kEmfRectangle, {10, 0, 20, 10});
    // 70000 names no object, so the black stock brush stays selected.
    e.record(kEmfSelectObject, {70000}).record(kEmfRectangle, {20, 0, 30, 10});
    const Raster er = play(e.bytes());
    EXPECT_EQ(er.pixel(5, 5), kBlue);
    EXPECT_EQ(er.pixel(15, 5), kBlack);
    EXPECT_EQ(er.pixel(25, 5), kBlack);
}

TEST(MetafilePlayTest, ClippingLimitsDrawing)
{
    WmfBuilder b = wmf100();
    brush(b, kBlue).record(kSelectObject, {1});
    b.record(kIntersectClipRect, {40, 40, 20, 20});  // bottom, right, top, left
    b.record(kExcludeClipRect, {30, 30, 25, 25});
    rectangle(b, 0, 0, 100, 100);
    const Raster r = play(b.bytes());
    // The 20 x 20 intersected square minus the excluded 5 x 5 square: 400 - 25 = 375.
    EXPECT_EQ(countColor(r, kBlue), 20 * 20 - 5 * 5);
    EXPECT_EQ(r.pixel(20, 20), kBlue);
    EXPECT_EQ(r.pixel(39, 39), kBlue);
    // Column 19 lies left of the clip, column 40 is its excluded right edge, and (27, 27) falls in
    // the excluded square.
    EXPECT_EQ(r.pixel(19, 30), kWhite);
    EXPECT_EQ(r.pixel(40, 30), kWhite);
    EXPECT_EQ(r.pixel(27, 27), kWhite);

    // A clip region of two rectangles (device units), then reset by an
    // empty region.
    auto region = [](std::vector<std::array<int, 4>> rects, std::uint32_t mode) {
        // The first value is the size of the region data: a 32-byte header plus 16 bytes per
        // rectangle, so 64 for two. Then come the mode, the header values with the rectangle
        // count, and bounds from 0, 0 to 100, 100.
        std::vector<std::uint32_t> v{static_cast<std::uint32_t>(32 + 16 * rects.size()),
                                     mode,
                                     32,
                                     1,
                                     static_cast<std::uint32_t>(rects.size()),
                                     0,
                                     0,
                                     0,
                                     100,
                                     100};
        // Each rectangle adds left, top, right and bottom as four values.
        for (const auto& q : rects)
            for (int x : q)
                v.push_back(static_cast<std::uint32_t>(x));
        return v;
    };
    EmfBuilder e = emf100();
    e.record(kEmfExtSelectClipRgn, region({{0, 0, 10, 10}, {50, 50, 60, 70}}, 5));
    e.record(kEmfRectangle, {0, 0, 100, 100});
    // Only the two rectangles show: 10 * 10 + 10 * 20 = 300 pixels.
    EXPECT_EQ(countColor(play(e.bytes()), kBlue), 100 + 200);
    // A region whose data size is 0 removes the clip. Playback starts again from the beginning, so
    // the second rectangle then covers all 100 * 100 pixels.
    e.record(kEmfExtSelectClipRgn, {0, 5});
    e.record(kEmfRectangle, {0, 0, 100, 100});
    EXPECT_EQ(countColor(play(e.bytes()), kBlue), 100 * 100);
}

TEST(MetafilePlayTest, PolygonFillMode)
{
    // A five-pointed star: its centre is inside twice.
    const std::vector<int> star{5, 50, 5, 79, 95, 5, 35, 95, 35, 21, 95};
    // Fill mode 1 leaves the doubly enclosed centre unfilled and mode 2 fills it. (50, 15) lies in
    // the top point, which is enclosed once, so it is blue in both modes.
    for (int mode : {1, 2}) {
        WmfBuilder b = wmf100();
        brush(b, kBlue).record(kSelectObject, {1}).record(kSetPolyFillMode, {mode});
        // The first value is the point count, 5, followed by x, y pairs.
        b.record(kPolygon, star);
        const Raster r = play(b.bytes());
        EXPECT_EQ(r.pixel(50, 50), mode == 2 ? kBlue : kWhite) << mode;
        EXPECT_EQ(r.pixel(50, 15), kBlue) << mode;
    }
}

TEST(MetafilePlayTest, HatchedBrushGapsFollowTheBackgroundMode)
{
    for (int bkMode : {1, 2}) {
        WmfBuilder b = wmf100();
        brush(b, kBlue, 2, 4).record(kSelectObject, {1});  // hatched, cross
        b.record(kSetBkMode, {bkMode}).record(kSetBkColor, {lo(kGreen), hi(kGreen)});
        rectangle(b, 0, 0, 40, 40);
        // A red target shows through the hatch gaps when the background mode leaves them
        // unpainted.
        Raster target(100, 100);
        target.fill(kRed);
        DecodeMetafileData(b.bytes(), target, kWhite);
        const int blue = countColor(target, kBlue, 0, 0, 40, 40);
        // A cross hatch paints more than an eighth of the square but less than half. The gaps take
        // red in mode 1 and the green background colour in mode 2, and no third colour appears.
        EXPECT_GT(blue, 40 * 40 / 8) << bkMode;
        EXPECT_LT(blue, 40 * 40 / 2) << bkMode;
        EXPECT_EQ(countColor(target, bkMode == 1 ? kRed : kGreen, 0, 0, 40, 40), 40 * 40 - blue) << bkMode;
    }
}

TEST(MetafilePlayTest, PenStylesAndWidths)
{
    const struct {
        int style, width;
        int minPainted, maxPainted;  // pixels along a 60-pixel line
        int rows;                    // rows the line covers
    } cases[] = {
        {0, 1, 60, 60, 1},  // solid, end point not drawn
        {1, 1, 30, 50, 1},  // dashes
        {2, 1, 20, 40, 1},  // dots
        {0, 9, 60, 80, 9},  // wide, round caps reach beyond the ends
    };
    for (const auto& c : cases) {
        WmfBuilder b(0, 0, 100, 100, 96);
        // A transparent background keeps the gaps between dashes and dots white instead of the
        // background colour.
        b.record(kSetBkMode, {1});
        b.record(kCreatePen, {c.style, c.width, 0, lo(kBlue), hi(kBlue)}).record(kSelectObject, {0});
        // MoveTo and LineTo store y first, so the line runs along row 50 from x = 20 to x = 80.
        // That is 60 pixels, because the end point is not drawn.
        b.record(kMoveTo, {50, 20}).record(kLineTo, {50, 80});
        const Raster r = play(b.bytes());
        // Counts blue only on row 50, the line's own row.
        const int onRow = countColor(r, kBlue, 0, 50, 100, 51);
        EXPECT_GE(onRow, c.minPainted) << c.style << "/" << c.width;
        EXPECT_LE(onRow, c.maxPainted) << c.style << "/" << c.width;
        const Box ink = inkBox(r);
        // The inclusive ink height gives the number of rows the stroke covers: 1 for a thin pen
        // and 9 for width 9.
        EXPECT_EQ(ink.bottom - ink.top + 1, c.rows) << c.style << "/" << c.width;
        if (c.width == 1 && c.style == 0) {
            EXPECT_EQ(r.pixel(20, 50), kBlue);
            // x = 80 is the end point, which a thin solid line leaves unpainted.
            EXPECT_EQ(r.pixel(80, 50), kWhite);
        }
    }
}

TEST(MetafilePlayTest, TextAlignmentPlacesTheReferencePoint)
{
    const struct {
        int align;
        bool rightOfReference, leftOfReference, belowReference, aboveReference;
    } cases[] = {
        {0, true, false, true, false},   // left, top
        {2, false, true, true, false},   // right
        {6, true, true, true, false},    // centre
        {8, true, false, false, true},   // bottom
        {24, true, false, false, true},  // baseline
    };
    for (const auto& c : cases) {
        WmfBuilder b(0, 0, 200, 200, 96);
        // Height -20 asks for a 20-pixel character height and 400 is the weight; the other fields
        // are zero.
        std::vector<int> font{-20, 0, 0, 0, 400, 0, 0, 0, 0};
        const std::string face = "Arial";
        // The face name fills 32 bytes, two characters to a word with the first in the low byte,
        // padded with zeros.
        for (std::size_t i = 0; i < 32; i += 2)
            font.push_back((i < face.size() ? face[i] : 0) | ((i + 1 < face.size() ? face[i + 1] : 0) << 8));
        b.record(kCreateFont, font).record(kSelectObject, {0});
        b.record(kSetBkMode, {1}).record(kSetTextAlign, {c.align});
        b.record(kSetTextColor, {lo(kBlack), hi(kBlack)});
        // Four 'H's, packed two to a word, with the reference point at x = 100, y = 100.
        b.record(kTextOut, {4, 'H' | 'H' << 8, 'H' | 'H' << 8, 100, 100});  // count, text, y, x
        const Box ink = inkBox(play(b.bytes()));
        ASSERT_FALSE(ink.empty()) << c.align;
        // Each side is tested against the reference point at 100, so the ink must lie on exactly
        // the sides that the alignment implies.
        EXPECT_EQ(ink.right >= 100, c.rightOfReference) << c.align;
        EXPECT_EQ(ink.left < 100, c.leftOfReference) << c.align;
        EXPECT_EQ(ink.bottom >= 100, c.belowReference) << c.align;
        EXPECT_EQ(ink.top < 100, c.aboveReference) << c.align;
        // A width over 20 pixels rules out a stray mark that passes the side checks.
        EXPECT_GT(ink.right - ink.left, 20) << c.align;
    }
}

std::vector<std::uint8_t> dibRecordBody()
{
    // Raster operation (copy), colour usage, source and destination, then a
    // 2 x 2 bottom-up 24-bit bitmap: bottom row blue, green; top row red, white.
    std::vector<std::uint8_t> body;
    // The raster operation as one 32-bit value.
    test::putU32(body, 0x00CC0020);
    // Colour usage 0, then a source height and width of 2 at 0, 0 and a destination height and
    // width of 4 at 0, 0, with y before x. The 2 x 2 bitmap is therefore stretched over a 4 x 4
    // square.
    for (int w : {0, 2, 2, 0, 0, 4, 4, 0, 0})
        test::putU16(body, static_cast<std::uint16_t>(w));
    // Header size 40, width 2 and a positive height of 2, so rows run bottom-up.
    for (std::uint32_t v : {40u, 2u, 2u})
        test::putU32(body, v);
    test::putU16(body, 1);
    test::putU16(body, 24);
    // Six zero values complete the 40-byte header: 4 + 4 + 4 + 2 + 2 + 6 * 4 = 40.
    for (int i = 0; i < 6; ++i)
        test::putU32(body, 0);
    // Each row is 2 pixels of 3 bytes; its 6 bytes are padded to the 4-byte multiple 8, so two
    // rows make 16 bytes.
    const std::uint8_t rows[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    body.insert(body.end(), rows, rows + 16);
    return body;
}

TEST(MetafilePlayTest, StretchedBitmap)
{
    WmfBuilder b = wmf100();
    b.rawRecord(kStretchDib, dibRecordBody());
    const Raster r = play(b.bytes());
    // Each source pixel becomes a 2 x 2 block, so the top row's red covers (0, 0) to (1, 1) and
    // the bottom row's green reaches (3, 3).
    EXPECT_EQ(r.pixel(0, 0), kRed);
    EXPECT_EQ(r.pixel(1, 1), kRed);
    EXPECT_EQ(r.pixel(3, 0), kWhite);
    EXPECT_EQ(r.pixel(0, 3), kBlue);
    EXPECT_EQ(r.pixel(3, 3), kGreen);
    EXPECT_EQ(r.pixel(4, 4), kWhite);  // outside the destination
}

TEST(MetafilePlayTest, PathsAreFilledWithTheBrush)
{
    EmfBuilder e = emf100();
    // Records between BeginPath and EndPath add to the path instead of painting.
    e.record(kEmfBeginPath, {}).record(kEmfRectangle, {10, 10, 30, 30});
    // Four zero bounds, a count of 3, then the triangle (50, 50), (90, 50), (50, 90).
    e.record(kEmfPolygon, {0, 0, 0, 0, 3, 50, 50, 90, 50, 50, 90});
    e.record(kEmfEndPath, {});
    e.record(kEmfRectangle, {0, 90, 10, 100});  // outside a path: drawn at once
    Raster before = play(e.bytes());
    // Before FillPath, only the rectangle outside the path is painted: 10 * 10 = 100 pixels.
    EXPECT_EQ(countColor(before, kBlue), 100);
    // Appending to the same builder and replaying from the start adds the fill on top of
    // everything above.
    e.record(kEmfFillPath, {0, 0, 0, 0});
    const Raster r = play(e.bytes());
    EXPECT_EQ(r.pixel(20, 20), kBlue);
    // (55, 60) is inside the triangle, since x + y = 115 is below the hypotenuse's 140. (80, 80)
    // has x + y = 160 and lies outside.
    EXPECT_EQ(r.pixel(55, 60), kBlue);
    EXPECT_EQ(r.pixel(80, 80), kWhite);
}

TEST(MetafilePlayTest, EscapesAndUnknownRecordsAreNotActedOn)
{
    WmfBuilder plain = wmf100();
    brush(plain, kBlue).record(kSelectObject, {1});
    rectangle(plain, 10, 10, 20, 20);

    WmfBuilder noisy = wmf100();
    brush(noisy, kBlue).record(kSelectObject, {1});
    noisy.record(kEscape, {9, 4, 0x1234, 0x5678});  // set abort procedure
    noisy.record(kEscape, {0x0F, 0});               // a metafile comment
    noisy.record(0x0999, {1, 2, 3, 4, 5});          // not a record we know
    noisy.record(kEscape, {9, 60000});              // a count past the record
    rectangle(noisy, 10, 10, 20, 20);

    // Pixel-by-pixel equality with the plain playback shows that the extra records changed
    // nothing.
    const Raster a = play(plain.bytes());
    const Raster b = play(noisy.bytes());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

TEST(MetafilePlayTest, DamagedRecordsArePassedOverOrEndPlayback)
{
    // A polygon claiming more points than its record holds is passed over.
    WmfBuilder b = wmf100();
    brush(b, kBlue).record(kSelectObject, {1});
    // The count 30000 asks for far more points than the three pairs that follow.
    b.record(kPolygon, {30000, 0, 0, 50, 0, 50, 50});
    rectangle(b, 0, 0, 10, 10);
    Raster r = play(b.bytes());
    // Only the 10 x 10 rectangle after the polygon is blue: 100 pixels.
    EXPECT_EQ(countColor(r, kBlue), 100);

    // A record reaching past the file ends playback; what came before stays.
    std::vector<std::uint8_t> bytes = b.bytes(false);
    // cut is the byte offset where the next appended record begins.
    const std::size_t cut = bytes.size();
    rectangle(b, 50, 50, 60, 60);
    bytes = b.bytes(false);
    // Overwrites the first two bytes of that record with 0xFF.
    bytes[cut] = 0xFF;
    bytes[cut + 1] = 0xFF;
    r = play(bytes);
    // Playback stops at the damaged record, so only the first rectangle's 100 pixels are blue.
    EXPECT_EQ(countColor(r, kBlue), 100);

    // A bitmap that asks for 65535 x 65535 pixels is passed over without
    // allocating them.
    std::vector<std::uint8_t> dib = dibRecordBody();
    dib[18 + 4] = 0xFF;
    dib[18 + 5] = 0xFF;
    dib[18 + 8] = 0xFF;
    dib[18 + 9] = 0xFF;
    WmfBuilder big = wmf100();
    // The oversized bitmap comes first; the brush and rectangle after it must still play.
    big.rawRecord(kStretchDib, dib);
    brush(big, kBlue).record(kSelectObject, {1});
    rectangle(big, 0, 0, 10, 10);
    r = play(big.bytes());
    EXPECT_EQ(countColor(r, kBlue), 100);
}

TEST(MetafilePlayTest, WorkIsBounded)
{
    // 200,000 rectangles over a 2000 x 2000 picture would paint 8 * 10^11
    // pixels; playback stops when its allowance is used up.
    WmfBuilder b(0, 0, 2000, 2000, 96);
    b.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelectObject, {0});
    brush(b, kBlue).record(kSelectObject, {1});
    for (int i = 0; i < 200000; ++i)
        rectangle(b, 0, 0, 2000, 2000);
    const Raster r = play(b.bytes());
    // The first rectangle alone covers the centre, so the centre is blue however early playback
    // stops.
    EXPECT_EQ(r.pixel(1000, 1000), kBlue);
}

TEST(MetafilePlayTest, FloodFillsTheAreaAroundThePoint)
{
    // A red one-pixel square outline from 20 to 59, then a blue brush.
    enum Area { Nothing, Inside, Outside, All };
    const struct {
        const char* what;
        bool enhanced;
        int mode;  // -1: the plain Windows record (border)
        Color color;
        int x, y;
        Area filled;
    } cases[] = {
        {"border, inside", true, 0, kRed, 40, 40, Inside},
        {"surface of white, outside", true, 1, kWhite, 5, 5, Outside},
        {"border of an absent colour", true, 0, kGreen, 5, 5, All},
        {"surface of a colour the point lacks", true, 1, kRed, 40, 40, Nothing},
        {"border starting on the border", true, 0, kRed, 20, 40, Nothing},
        {"plain record, inside", false, -1, kRed, 40, 40, Inside},
        {"border, outside", false, 0, kRed, 5, 5, Outside},
        {"surface of white, inside", false, 1, kWhite, 30, 50, Inside},
    };
    // The pen outline covers columns and rows 20 to 59. The inside is 21 to 58, 38 * 38 pixels;
    // the outside is 100 * 100 - 40 * 40; the outline itself is 4 * 39 = 156 pixels and is filled
    // only when the border colour is absent. Mode 0 fills up to the border colour, and mode 1
    // fills the connected pixels of the given colour.
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes;
        if (c.enhanced) {
            EmfBuilder e(1000, 1000);
            // A red pen one pixel wide, created as object 1.
            e.record(kEmfCreatePen, {1, 0, 1, 1, kRed}).record(kEmfSelectObject, {1});
            // With the stock null brush, the rectangle leaves only its red outline.
            e.record(kEmfSelectObject, {kNullBrush}).record(kEmfRectangle, {20, 20, 60, 60});
            e.record(kEmfCreateBrush, {2, 0, kBlue, 0}).record(kEmfSelectObject, {2});
            // The values are x, y, the colour, then the mode.
            e.record(kEmfExtFloodFill, {static_cast<std::uint32_t>(c.x), static_cast<std::uint32_t>(c.y),
                                        c.color, static_cast<std::uint32_t>(c.mode)});
            bytes = e.bytes();
        } else {
            WmfBuilder b(0, 0, 100, 100, 96);
            b.record(kCreatePen, {0, 1, 0, lo(kRed), hi(kRed)}).record(kSelectObject, {0});
            // Brush style 1 leaves the rectangle's inside unpainted, as the inside cases need
            // white there.
            brush(b, kBlack, 1).record(kSelectObject, {1});
            rectangle(b, 20, 20, 60, 60);
            brush(b, kBlue).record(kSelectObject, {2});
            // The plain record carries no mode and fills up to the border colour.
            if (c.mode < 0)
                b.record(kFloodFill, {lo(c.color), hi(c.color), c.y, c.x});
            else
                b.record(kExtFloodFill, {c.mode, lo(c.color), hi(c.color), c.y, c.x});
            bytes = b.bytes();
        }
        const Raster r = play(bytes);
        // All counts as both inside and outside for the sample pixels.
        const bool inside = c.filled == Inside || c.filled == All;
        const bool outside = c.filled == Outside || c.filled == All;
        EXPECT_EQ(r.pixel(21, 21) == kBlue, inside) << c.what;
        EXPECT_EQ(r.pixel(58, 58) == kBlue, inside) << c.what;
        EXPECT_EQ(r.pixel(0, 0) == kBlue, outside) << c.what;
        EXPECT_EQ(r.pixel(99, 70) == kBlue, outside) << c.what;
        // The outline pixel (20, 40) turns blue only when the fill crossed the border.
        EXPECT_EQ(r.pixel(20, 40), c.filled == All ? kBlue : kRed) << c.what;
        EXPECT_EQ(countColor(r, kBlue), (inside ? 38 * 38 : 0) + (outside ? 100 * 100 - 40 * 40 : 0) +
                                            (c.filled == All ? 4 * 39 : 0))
            << c.what;
    }

    // The area stops at the clip region, and a point outside it fills nothing.
    for (const int x : {10, 40}) {
        EmfBuilder e = emf100();
        // Clips to columns 0 to 29 over the full height.
        e.record(kEmfIntersectClipRect, {0, 0, 30, 100});
        e.record(kEmfExtFloodFill, {static_cast<std::uint32_t>(x), 10, kRed, 0});
        // From x = 10 the fill covers the whole clip, 30 * 100 = 3000 pixels; from x = 40 the
        // start lies outside the clip, so nothing is filled.
        EXPECT_EQ(countColor(play(e.bytes()), kBlue), x < 30 ? 30 * 100 : 0) << x;
    }
}

TEST(MetafilePlayTest, WidenedPathIsTheOutlineOfTheStroke)
{
    const struct {
        const char* what;
        int penWidth;
        bool widen;
        bool clip;  // select the path as clip region and fill everything
        Color at50x50, at50x20, at50x27, at50x12;
    } cases[] = {
        {"widened and filled", 10, true, false, kWhite, kBlue, kWhite, kWhite},
        {"widened, as clip region", 10, true, true, kWhite, kBlue, kWhite, kWhite},
        {"not widened", 10, false, false, kBlue, kBlue, kBlue, kWhite},
        {"a thin pen does not widen", 1, true, false, kBlue, kBlue, kBlue, kWhite},
        {"a wider pen", 20, true, false, kWhite, kBlue, kBlue, kBlue},
    };
    // The samples are (50, 50) at the centre, (50, 20) on the rectangle's top edge, (50, 27) seven
    // pixels inside it and (50, 12) eight pixels outside. A pen of width 10 widens the edge into a
    // band of about 5 pixels on each side, which leaves rows 27 and 12 out. Width 20 gives about
    // 10 on each side and covers both.
    for (const auto& c : cases) {
        EmfBuilder e(1000, 1000);
        // A red pen at object 1 with the case's width.
        e.record(kEmfCreatePen, {1, 0, static_cast<std::uint32_t>(c.penWidth), 0, kRed})
            .record(kEmfSelectObject, {1});
        e.record(kEmfCreateBrush, {2, 0, kBlue, 0}).record(kEmfSelectObject, {2});
        e.record(kEmfBeginPath, {}).record(kEmfRectangle, {20, 20, 81, 81}).record(kEmfEndPath, {});
        if (c.widen)
            e.record(kEmfWidenPath, {});
        if (c.clip) {
            // Selects the path as the clip region; the full-picture rectangle is then drawn
            // through it with the null pen.
            e.record(kEmfSelectClipPath, {5});
            e.record(kEmfSelectObject, {kNullPen}).record(kEmfRectangle, {0, 0, 101, 101});
        } else {
            e.record(kEmfFillPath, {0, 0, 0, 0});
        }
        const Raster r = play(e.bytes());
        EXPECT_EQ(r.pixel(50, 50), c.at50x50) << c.what;
        EXPECT_EQ(r.pixel(50, 20), c.at50x20) << c.what;
        EXPECT_EQ(r.pixel(50, 27), c.at50x27) << c.what;
        EXPECT_EQ(r.pixel(50, 12), c.at50x12) << c.what;
        // No red appears anywhere, because neither filling nor clipping strokes with the pen.
        EXPECT_EQ(countColor(r, kRed), 0) << c.what;
    }

    // A thin pen strokes the outline of the widened band, not of the
    // pieces it is made of.
    EmfBuilder outlined(1000, 1000);
    outlined.record(kEmfCreatePen, {1, 0, 10, 0, kRed}).record(kEmfSelectObject, {1});
    outlined.record(kEmfCreateBrush, {2, 0, kBlue, 0}).record(kEmfSelectObject, {2});
    outlined.record(kEmfBeginPath, {}).record(kEmfRectangle, {20, 20, 81, 81}).record(kEmfEndPath, {});
    outlined.record(kEmfWidenPath, {});
    // A new one-pixel red pen at object 3 strokes the widened band's outline while the brush fills
    // the band.
    outlined.record(kEmfCreatePen, {3, 0, 1, 0, kRed}).record(kEmfSelectObject, {3});
    outlined.record(kEmfStrokeAndFillPath, {0, 0, 0, 0});
    const Raster ring = play(outlined.bytes());
    // The band around x = 20 runs from about 15 to 24: both of its edges are red, and its middle,
    // (20, 50), is blue.
    EXPECT_EQ(ring.pixel(15, 50), kRed);
    EXPECT_EQ(ring.pixel(24, 50), kRed);
    EXPECT_EQ(ring.pixel(50, 15), kRed);
    EXPECT_EQ(ring.pixel(20, 50), kBlue);
    // Near the corner (20, 20), blue at (20, 22) and (22, 20) shows that no stroke runs along the
    // pieces that meet to form the band.
    EXPECT_EQ(ring.pixel(20, 22), kBlue);
    EXPECT_EQ(ring.pixel(22, 20), kBlue);
    EXPECT_EQ(ring.pixel(50, 50), kWhite);
    // Both the hole inside the band and the area outside it stay unpainted.
    EXPECT_EQ(ring.pixel(10, 50), kWhite);

    // An open line widens into a band that a fill paints.
    EmfBuilder e(1000, 1000);
    e.record(kEmfCreatePen, {1, 0, 10, 0, kRed}).record(kEmfSelectObject, {1});
    e.record(kEmfCreateBrush, {2, 0, kBlue, 0}).record(kEmfSelectObject, {2});
    // An open line along row 50 from x = 20 to x = 80.
    e.record(kEmfBeginPath, {})
        .record(kEmfMoveTo, {20, 50})
        .record(kEmfLineTo, {80, 50})
        .record(kEmfEndPath, {});
    e.record(kEmfWidenPath, {}).record(kEmfFillPath, {0, 0, 0, 0});
    const Raster band = play(e.bytes());
    // The 10-wide pen widens the line into a band about rows 45 to 54. Rows 46 and 53 are inside
    // it; row 40, and x = 10 beyond the line's end, are not.
    EXPECT_EQ(band.pixel(50, 46), kBlue);
    EXPECT_EQ(band.pixel(50, 53), kBlue);
    EXPECT_EQ(band.pixel(50, 40), kWhite);
    EXPECT_EQ(band.pixel(10, 50), kWhite);
}

// The words of a Windows font record: height, weight, character set, face.
std::vector<int> wmfFont(int height, int charset, const std::string& face)
{
    // Height, width, escapement, orientation and weight 400; the character set sits in the high
    // byte of the seventh word, and 32 bytes of face name follow.
    std::vector<int> words{height, 0, 0, 0, 400, 0, charset << 8, 0, 0};
    for (std::size_t i = 0; i < 32; i += 2)
        words.push_back((i < face.size() ? static_cast<std::uint8_t>(face[i]) : 0) |
                        ((i + 1 < face.size() ? static_cast<std::uint8_t>(face[i + 1]) : 0) << 8));
    return words;
}

// Packs two bytes per word, first byte low; an odd last byte is padded with zero, so "I I I" (5
// bytes) becomes 3 words.
std::vector<int> packBytes(const std::string& bytes)
{
    std::vector<int> words;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        words.push_back(static_cast<std::uint8_t>(bytes[i]) |
                        ((i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0) << 8));
    return words;
}

// A 200 x 100 Windows picture with a 20-pixel font selected as object 0,
// transparent text at its top-left reference point.
WmfBuilder wmfText(int charset = 0, const std::string& face = "Arial")
{
    WmfBuilder b(0, 0, 200, 100, 96);
    b.record(kCreateFont, wmfFont(-20, charset, face)).record(kSelectObject, {0});
    b.record(kSetBkMode, {1});
    return b;
}

// Writes the count, the packed bytes, then y and x.
WmfBuilder& textOut(WmfBuilder& b, int x, int y, const std::string& bytes)
{
    std::vector<int> words{static_cast<int>(bytes.size())};
    for (int w : packBytes(bytes))
        words.push_back(w);
    words.push_back(y);
    words.push_back(x);
    return b.record(kTextOut, words);
}

// An enhanced font record: object index, height, character set, face.
std::vector<std::uint32_t> emfFont(std::uint32_t index, int height, int charset, const std::u16string& face)
{
    // The object index, the height, three zero values, weight 400, the character set in the top
    // byte of the seventh value, then a zero.
    std::vector<std::uint32_t> v{index, static_cast<std::uint32_t>(height),        0, 0, 0,
                                 400,   static_cast<std::uint32_t>(charset) << 24, 0};
    for (std::size_t i = 0; i < 32; i += 2)
        v.push_back((i < face.size() ? face[i] : 0) | ((i + 1 < face.size() ? face[i + 1] : 0) << 16));
    return v;
}

// An enhanced text record: 16-bit characters, or bytes (one per unit); dx
// the advances (pairs of x and y with option 0x2000), none when empty.
std::vector<std::uint32_t> emfText(int x, int y, const std::vector<std::uint16_t>& units, bool wide,
                                   const std::vector<int>& dx, std::uint32_t options = 0)
{
    // A 5-unit wide string is 10 bytes, padded to 12; the same units as bytes take 5, padded to 8.
    const std::uint32_t stringBytes = static_cast<std::uint32_t>(units.size()) * (wide ? 2 : 1);
    const std::uint32_t padded = (stringBytes + 3) / 4 * 4;
    // Four zero bounds, a mode value of 1, x and y scales of 1.0, the reference point, the unit
    // count, then the string offset 76. That offset is the record's type and size (8 bytes) plus
    // these 17 values (68 bytes), so the string follows at once. After it come the options, a zero
    // rectangle, and the advances' offset: 76 plus the padded string, or 0 with no advances.
    std::vector<std::uint32_t> v{0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 bits(1),
                                 bits(1),
                                 static_cast<std::uint32_t>(x),
                                 static_cast<std::uint32_t>(y),
                                 static_cast<std::uint32_t>(units.size()),
                                 76,
                                 options | 0x100,
                                 0,
                                 0,
                                 0,
                                 0,
                                 dx.empty() ? 0 : 76 + padded};
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t u : units) {
        bytes.push_back(static_cast<std::uint8_t>(u));
        if (wide)
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    bytes.resize(padded);
    // Packs four bytes per value, first byte lowest; padding to a multiple of 4 keeps i + 3 in
    // range.
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        v.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                    static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    // The advances follow the string, at the offset the header gives.
    for (int d : dx)
        v.push_back(static_cast<std::uint32_t>(d));
    return v;
}

struct TextRecord {
    std::uint32_t type;
    std::vector<std::uint32_t> values;
};

// A 200 x 100 enhanced picture with a 20-pixel font of the character set,
// transparent text, and the records.
Raster playEmfText(const std::vector<TextRecord>& records, int charset = 0,
                   const std::u16string& face = u"Arial")
{
    EmfBuilder e(2000, 1000);
    e.record(kEmfExtCreateFont, emfFont(1, -20, charset, face)).record(kEmfSelectObject, {1});
    e.record(kEmfSetBkMode, {1});
    for (const TextRecord& r : records)
        e.record(r.type, r.values);
    return play(e.bytes());
}

// Requires the same width, zero differing pixels and some ink in a, so two blank rasters cannot
// pass as equal.
void expectSamePixels(const Raster& a, const Raster& b, const char* what)
{
    ASSERT_EQ(a.width(), b.width()) << what;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differing, 0) << what;
    EXPECT_FALSE(inkBox(a).empty()) << what;
}

TEST(MetafilePlayTest, JustificationSpreadsOverTheBreaks)
{
    // "I I I" widened over its two spaces; a count of 0 ends the
    // justification.
    const struct {
        const char* what;
        int count, extra;
        int widening;
    } cases[] = {
        {"none", 0, 0, 0},
        {"40 over two breaks", 2, 40, 40},
        {"41 over two breaks", 2, 41, 41},
        {"count 0 ends it", 0, 40, 0},
    };
    const std::vector<std::uint16_t> text{'I', ' ', 'I', ' ', 'I'};
    // The right ink edge of the unjustified text, played as an enhanced 16-bit record, is the
    // baseline for every case.
    const int plain = inkBox(playEmfText({{kEmfExtTextOutW, emfText(10, 10, text, true, {})}})).right;
    for (const auto& c : cases) {
        WmfBuilder b = wmfText();
        // Windows order: the break count, then the extra width.
        b.record(kSetTextJustification, {c.count, c.extra});
        // The extra width is spread over the two breaks, so the right edge moves by the whole
        // amount, whether 40 or 41 (which does not divide evenly). The 2-pixel tolerance allows
        // for rounding.
        EXPECT_NEAR(inkBox(play(textOut(b, 10, 10, "I I I").bytes())).right, plain + c.widening, 2) << c.what;

        // The enhanced record stores the extra width first, then the count.
        const TextRecord justify{kEmfSetTextJustification,
                                 {static_cast<std::uint32_t>(c.extra), static_cast<std::uint32_t>(c.count)}};
        EXPECT_NEAR(inkBox(playEmfText({justify, {kEmfExtTextOutW, emfText(10, 10, text, true, {})}})).right,
                    plain + c.widening, 2)
            << c.what;
        // Text with its own advances is not justified.
        const TextRecord spaced{kEmfExtTextOutW, emfText(10, 10, text, true, {10, 10, 10, 10, 10})};
        expectSamePixels(playEmfText({justify, spaced}), playEmfText({spaced}), c.what);
    }
}

TEST(MetafilePlayTest, TextFarBeyondThePictureDrawsNothing)
{
    // A viewport two billion times the window puts the text's box past
    // what a pixel coordinate can hold, to the right and to the left.
    for (const std::int32_t x : {10000, -10000}) {
        EmfBuilder e(2000, 1000);
        // With a window extent of 1 and a viewport of 2 * 10^9, x = 10000 maps to about 2 * 10^13
        // pixels, far beyond a 32-bit coordinate, and -10000 maps as far the other way.
        e.record(kEmfSetMapMode, {8})
            .record(kEmfSetWindowExt, {1, 1})
            .record(kEmfSetViewportExt, {2000000000, 1});
        e.record(kEmfExtCreateFont, emfFont(1, -20, 0, u"Arial")).record(kEmfSelectObject, {1});
        e.record(kEmfExtTextOutW, emfText(x, 10, {'I', 'W'}, true, {}));
        // Nothing may wrap round into the picture.
        EXPECT_TRUE(inkBox(play(e.bytes())).empty()) << x;
    }
}

TEST(MetafilePlayTest, TextAdvancesPlaceEachCharacter)
{
    // Each record draws what single characters at the places its advances
    // give draw.
    auto single = [](int x, int y, std::vector<std::uint16_t> units) {
        // One character, or surrogate pair, drawn on its own at a given point with no advances.
        return TextRecord{kEmfExtTextOutW, emfText(x, y, units, true, {})};
    };
    const struct {
        const char* what;
        int charset;
        TextRecord record;
        std::vector<TextRecord> singles;
    } cases[] = {
        {"16-bit",
         0,
         {kEmfExtTextOutW, emfText(10, 40, {'I', 'W', 'I'}, true, {30, 45, 0})},
         {single(10, 40, {'I'}), single(40, 40, {'W'}), single(85, 40, {'I'})}},
        {"8-bit",
         0,
         {kEmfExtTextOutA, emfText(10, 40, {'W', 'I'}, false, {45, 0})},
         {single(10, 40, {'W'}), single(55, 40, {'I'})}},
        {"x and y",
         0,
         {kEmfExtTextOutW, emfText(10, 40, {'I', 'W', 'I'}, true, {30, 20, 30, -10, 0, 0}, 0x2000)},
         {single(10, 40, {'I'}), single(40, 20, {'W'}), single(70, 30, {'I'})}},
        {"surrogate pair",
         0,
         {kEmfExtTextOutW, emfText(10, 40, {0xD835, 0xDC16, 'I'}, true, {20, 20, 0})},
         {single(10, 40, {0xD835, 0xDC16}), single(50, 40, {'I'})}},
        {"double-byte characters",
         128,
         {kEmfExtTextOutA, emfText(10, 40, {0x93, 0xFA, 0x96, 0x7B}, false, {20, 20, 20, 20})},
         {single(10, 40, {0x65E5}), single(50, 40, {0x672C})}},
    };
    // 16-bit case: 'I' at 10, 'W' at 10 + 30 = 40, 'I' at 40 + 45 = 85. With x and y pairs, a y
    // advance moves up: 'W' at (10 + 30, 40 - 20) = (40, 20), then 'I' at (70, 20 + 10) = (70,
    // 30). A surrogate pair advances by both of its units, 10 + 20 + 20 = 50, and double-byte text
    // also takes one advance per byte, which puts its second character at 50.
    for (const auto& c : cases)
        expectSamePixels(playEmfText({c.record}, c.charset), playEmfText(c.singles, c.charset), c.what);

    // The advances of a Windows record.
    WmfBuilder b = wmfText();
    // 'W' lands at 10 + 50 = 60, where the single-character replay draws it.
    b.record(kExtTextOut, {40, 10, 2, 0, 'I' | 'W' << 8, 50, 0});  // y, x, count, options, text, dx
    WmfBuilder singles = wmfText();
    textOut(singles, 10, 40, "I");
    textOut(singles, 60, 40, "W");
    expectSamePixels(play(b.bytes()), play(singles.bytes()), "Windows record");
}

TEST(MetafilePlayTest, EightBitTextFollowsTheCharacterSetOfTheFont)
{
    const struct {
        const char* what;
        int charset;
        std::string bytes;
        std::vector<std::uint16_t> characters;
    } cases[] = {
        {"Western", 0, "\xC0\x80", {0x00C0, 0x20AC}},
        {"Russian", 204, "\xC0\xFF", {0x0410, 0x044F}},
        {"Greek", 161, "\xC1\xF9", {0x0391, 0x03C9}},
        {"East European", 238, "\x8A\xB9", {0x0160, 0x0105}},
        {"Hebrew", 177, "\xE0", {0x05D0}},
        {"Turkish", 162, "\xDD", {0x0130}},
        {"Shift JIS", 128, "\x93\xFA\x96\x7B", {0x65E5, 0x672C}},
        {"GB2312", 134, "\xC4\xE3", {0x4F60}},
        {"Big5", 136, "\xA4\xA4", {0x4E2D}},
        {"Hangul", 129, "\xC7\xD1", {0xD55C}},
    };
    for (const auto& c : cases) {
        // Each case pairs bytes in a character set with the characters they must decode to; the
        // 16-bit record of those characters, under the same font, is the reference.
        WmfBuilder b = wmfText(c.charset);
        const Raster ours = play(textOut(b, 10, 40, c.bytes).bytes());
        const Raster expected = playEmfText({{kEmfExtTextOutW, emfText(10, 40, c.characters, true, {})}},
                                            c.charset);
        expectSamePixels(ours, expected, c.what);
    }
}

TEST(MetafilePlayTest, PictureFontCodesDrawTheirPictographs)
{
    // Codes as bytes and in the private range of 16-bit text draw the
    // characters they stand for.
    const struct {
        const char* face;
        std::string bytes;
        std::vector<std::uint16_t> privateRange, characters;
    } cases[] = {
        {"Wingdings",
         "\x22\x41\x2A",
         {0xF022, 0xF041, 0xF02A},
         {0x2702, 0x270C, 0xD83D, 0xDD82}},  // scissors, victory, envelope
        {"Webdings",
         "\x21\xD9\x61",
         {0xF021, 0xF0D9, 0xF061},
         {0xD83D, 0xDD77, 0x2601, 0x2714}},  // spider, cloud, check
    };
    for (const auto& c : cases) {
        // The reference is the pictographs drawn as 16-bit text in Symbola.
        const Raster expected = playEmfText({{kEmfExtTextOutW, emfText(10, 40, c.characters, true, {})}}, 0,
                                            u"Symbola");
        // Character set 2 with the picture font's face; the codes go in as bytes.
        WmfBuilder b = wmfText(2, c.face);
        expectSamePixels(play(textOut(b, 10, 40, c.bytes).bytes()), expected, c.face);
        // Widens the ASCII face name one char per unit.
        const std::u16string face(c.face, c.face + std::char_traits<char>::length(c.face));
        // The private-range codes are the byte codes plus 0xF000 and must draw the same
        // pictographs.
        expectSamePixels(playEmfText({{kEmfExtTextOutW, emfText(10, 40, c.privateRange, true, {})}}, 2, face),
                         expected, c.face);
    }
}

TEST(MetafilePlayTest, OldBlitsDrawDeviceBitmaps)
{
    // 2 x 2 device bitmaps, top row first: red, green / blue, white; the
    // monochrome one takes the text colour (red) for 0 and the background
    // colour (blue) for 1.
    const struct {
        const char* what;
        int bitsPerPixel, rowBytes;
        std::vector<int> rows;  // words
        Color topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"24 bits", 24, 6, {0x0000, 0x00FF, 0x00FF, 0x00FF, 0xFF00, 0xFFFF}, kGreen, kBlue, kWhite},
        {"4 bits", 4, 2, {0x9A, 0xCF}, kGreen, kBlue, kWhite},
        {"1 bit", 1, 2, {0x40, 0x80}, kBlue, kBlue, kRed},
    };
    for (const auto& c : cases) {
        for (const bool stretch : {false, true}) {
            WmfBuilder b = wmf100();
            b.record(kSetTextColor, {lo(kRed), hi(kRed)}).record(kSetBkColor, {lo(kBlue), hi(kBlue)});
            // The raster operation split into two words, low word first.
            std::vector<int> words{0x0020, 0x00CC};  // copy
            if (stretch)
                words.insert(words.end(), {2, 2, 0, 0, 4, 4, 0, 0});  // source and destination sizes, places
            else
                words.insert(words.end(), {0, 0, 2, 2, 0, 0});
            // Bitmap header: a zero, width 2, height 2, bytes per row, then one plane with the
            // bits per pixel in the high byte.
            words.insert(words.end(), {0, 2, 2, c.rowBytes, 1 | c.bitsPerPixel << 8});
            words.insert(words.end(), c.rows.begin(), c.rows.end());
            b.record(stretch ? kStretchBlt : kBitBlt, words);
            const Raster r = play(b.bytes());
            // Stretching draws each bitmap pixel as a 2 x 2 block, so the sampled pixels step by
            // 2.
            const int scale = stretch ? 2 : 1;
            const std::string what = std::string(c.what) + (stretch ? ", stretched" : "");
            EXPECT_EQ(r.pixel(0, 0), kRed) << what;
            EXPECT_EQ(r.pixel(scale, 0), c.topRight) << what;
            EXPECT_EQ(r.pixel(0, scale), c.bottomLeft) << what;
            EXPECT_EQ(r.pixel(scale, scale), c.bottomRight) << what;
            EXPECT_EQ(r.pixel(2 * scale, 0), kWhite) << what;
            // Only the bitmap area, scaled, may be non-white. Unstretched 24 bits leaves 10000 - 4
            // + 1 = 9997 white pixels, counting the bitmap's own white pixel.
            EXPECT_EQ(countColor(r, kWhite),
                      100 * 100 - 4 * scale * scale + (c.bottomRight == kWhite ? scale * scale : 0))
                << what;
        }
    }
}

}  // namespace
}  // namespace qv
