// The drawing members through the object, called by name as pages call them.
#include <cstdint>

#include "object/object_fixture.h"

namespace qvtest {
namespace {

using DrawMethodsTest = ObjectTest;

// Every drawing member called before CreateObject must fail with E_UNEXPECTED. It must also leave
// error information giving the object's source name and a non-empty description.
TEST_F(DrawMethodsTest, WithoutPictureDrawingFailsWithErrorInformation)
{
    // call invokes the member by name through IDispatch and captures the HRESULT together with the
    // error information. All five calls run before any result is checked.
    const Outcome outcomes[] = {
        call("SetBgStyle", {"FF0000", 0L, ""}),
        call("SetDrawLine", {0L, 0L, 10L, 10L, 1L, "000000"}),
        call("SetDrawRectangle", {0L, 0L, 10L, 10L, "FF0000", 1L, "000000"}),
        call("SetDrawEllipse", {0L, 0L, 10L, 10L, "FF0000", 1L, "000000"}),
        call("SetDrawText", {0L, 0L, "text", 12L, "Arial", 0L, "000000", "", 0L}),
    };
    for (const Outcome& o : outcomes) {
        EXPECT_EQ(o.hr, E_UNEXPECTED);
        EXPECT_EQ(o.source, "qvImage.qvImageObject");
        EXPECT_FALSE(o.description.empty());
    }
}

// Sets a background colour on the default 320 x 240 picture, then widens it to 400. The added
// columns 320 to 399 must be red as well.
TEST_F(DrawMethodsTest, BackgroundColourFillsTheColumnsOfAWiderPicture)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    // The colour is accepted with a leading #, as in "#FF0000"; the other calls in these tests
    // pass bare hex.
    ASSERT_EQ(call("SetBgStyle", {"#FF0000", 0L, ""}).hr, S_OK);
    ASSERT_EQ(invokeByName(object_.get(), "Width", DISPATCH_PROPERTYPUT, {400L}).hr, S_OK);
    const SavedPicture p = save();
    EXPECT_EQ(p.width(), 400);
    // Samples the corners of the original area, (0,0) and (319,239), and a pixel in the added area
    // at x 399.
    EXPECT_EQ(p.rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(p.rgb(319, 239), 0xFF0000u);
    EXPECT_EQ(p.rgb(399, 100), 0xFF0000u);
}

// Null BSTRs passed straight to the early-bound members must not fail. The rectangle gets a blank
// fill, and the text call succeeds with null text, font, colour and last string.
TEST_F(DrawMethodsTest, NullStringsAreBlankColours)
{
    ASSERT_EQ(object_->CreateObject(), S_OK);
    qvcom::Bstr navy{std::string_view("000066")};
    ASSERT_EQ(object_->SetDrawRectangle(10, 10, 30, 20, nullptr, 1, navy.get()), S_OK);
    ASSERT_EQ(object_->SetDrawText(40, 40, nullptr, 12, nullptr, 0, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(invokeByName(object_.get(), "Width", DISPATCH_PROPERTYPUT, {400L}).hr, S_OK);
    const SavedPicture p = save();
    // The outline at (10,10) is navy while the inside at (15,15) stays white, so the null fill
    // drew nothing.
    EXPECT_EQ(p.rgb(10, 10), 0x000066u);
    EXPECT_EQ(p.rgb(15, 15), 0xFFFFFFu);
    EXPECT_EQ(p.rgb(350, 15), 0xFFFFFFu);  // the blank fill left the fill colour white
}

// Draws a demo chart of rectangles, ellipses, lines and labels on a 400 x 300 picture. It then
// samples single pixels and counts coloured pixels in the regions where text must land.
TEST_F(DrawMethodsTest, ChartDemoDrawsItsShapesAndTexts)
{
    ASSERT_EQ(call("CreateObject").hr, S_OK);
    ASSERT_EQ(call("SetImageQuality", {1L}).hr, S_OK);
    ASSERT_EQ(invokeByName(object_.get(), "Width", DISPATCH_PROPERTYPUT, {400L}).hr, S_OK);
    ASSERT_EQ(invokeByName(object_.get(), "Height", DISPATCH_PROPERTYPUT, {300L}).hr, S_OK);
    // Shapes take two corners, then a fill colour (lines take none), a pen width and a pen colour.
    // Text calls end with an angle in degrees: 0, 270, 90 or 30 here.
    const std::vector<std::pair<const char*, std::vector<Arg>>> calls = {
        {"SetDrawRectangle", {20L, 20L, 300L, 50L, "94B7EB", 1L, "000066"}},
        {"SetDrawRectangle", {20L, 200L, 300L, 230L, "94B7EB", 1L, "000066"}},
        {"SetDrawEllipse", {20L, 50L, 40L, 200L, "94B7EB", 1L, "000066"}},
        {"SetDrawEllipse", {280L, 50L, 300L, 200L, "94B7EB", 1L, "000066"}},
        {"SetDrawLine", {160L, 50L, 160L, 200L, 1L, "000066"}},
        {"SetDrawLine", {40L, 125L, 280L, 125L, 1L, "000066"}},
        {"SetDrawEllipse", {40L, 125L, 160L, 50L, "94B7EB", 1L, "000066"}},
        {"SetDrawEllipse", {160L, 50L, 280L, 125L, "94B7EB", 1L, "000066"}},
        {"SetDrawEllipse", {40L, 125L, 160L, 200L, "94B7EB", 1L, "000066"}},
        {"SetDrawEllipse", {160L, 125L, 280L, 200L, "94B7EB", 1L, "000066"}},
        {"SetDrawText", {70L, 26L, "qvImage 图像处理组件", 12L, "宋体", 1L, "CC0000", "", 0L}},
        {"SetDrawText", {35L, 207L, "The qvImage developers", 10L, "宋体", 0L, "CC0000", "", 0L}},
        {"SetDrawText", {70L, 80L, "性能稳定", 12L, "宋体", 0L, "CC0000", "", 0L}},
        {"SetDrawText", {380L, 20L, "qvImage图像处理组件", 12L, "宋体", 1L, "000080", "", 270L}},
        {"SetDrawText", {340L, 220L, "qvImage图像处理组件", 12L, "宋体", 1L, "000080", "", 90L}},
        {"SetDrawText", {20L, 280L, "qvImage", 12L, "宋体", 1L, "000080", "", 30L}},
    };
    for (const auto& [name, args] : calls)
        ASSERT_EQ(call(name, args).hr, S_OK) << name;
    const SavedPicture p = save();
    EXPECT_EQ(p.rgb(20, 20), 0x000066u);  // rectangle outline
    // (299,49) is the bottom-right outline pixel of the rectangle drawn to 300,50: the right and
    // bottom coordinates are exclusive, so the last drawn pixel is one less.
    EXPECT_EQ(p.rgb(299, 49), 0x000066u);
    EXPECT_EQ(p.rgb(25, 45), 0x94B7EBu);    // its fill
    EXPECT_EQ(p.rgb(300, 35), 0xFFFFFFu);   // right edge excluded
    EXPECT_EQ(p.rgb(160, 90), 0x000066u);   // vertical line
    EXPECT_EQ(p.rgb(100, 125), 0x000066u);  // horizontal line
    EXPECT_EQ(p.rgb(30, 125), 0x94B7EBu);   // inside the left ellipse
    // Counts the pixels in the half-open box from left to right and top to bottom that exactly
    // equal colour. The thresholds stay loose because glyph shapes depend on the font.
    auto inkIn = [&p](int left, int top, int right, int bottom, std::uint32_t colour) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += p.rgb(x, y) == colour;
        return n;
    };
    // The title box runs from 70 to 300 across and 26 to 50 down. More than 200 dark red pixels
    // there show the title was drawn.
    EXPECT_GT(inkIn(70, 26, 300, 50, 0xCC0000), 200);   // the title
    EXPECT_GT(inkIn(70, 80, 160, 100, 0xCC0000), 100);  // four characters
    // Rotated labels: 270 degrees runs down left of x = 380, 90 degrees up
    // right of x = 340, both antialiased in shades of navy.
    auto shadedIn = [&p](int left, int top, int right, int bottom) {
        int n = 0;
        // A pixel counts as shaded when its red or green channel is below FF. Antialiased navy of
        // any depth counts, while the white background does not.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += (p.rgb(x, y) & 0xFFFF00) != 0xFFFF00;
        return n;
    };
    EXPECT_GT(shadedIn(360, 20, 380, 200), 300);
    // Nothing may be shaded right of x 380, so the 270-degree label that starts there extends only
    // to its left.
    EXPECT_EQ(shadedIn(381, 0, 400, 300), 0);
    EXPECT_GT(shadedIn(340, 60, 360, 220), 300);
    // The 30-degree label starting at (20,280) must leave ink above its start point, in the box
    // from 20 to 90 across and 230 to 280 down.
    EXPECT_GT(shadedIn(20, 230, 90, 280), 100);
}

}  // namespace
}  // namespace qvtest
