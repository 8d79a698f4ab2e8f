// The rules of the drawing state and the font helpers of the text method.
#include <gtest/gtest.h>

#include <string>

#include "draw/draw_operations.h"
#include "draw/picture.h"

namespace qv {
namespace {

TEST(DrawingState, StartsWithTheDefaults)
{
    const DrawingState s;
    EXPECT_EQ(s.pen.color, kBlack);
    EXPECT_EQ(s.pen.width, 1);
    EXPECT_TRUE(s.pen.solid);
    EXPECT_EQ(s.brush.color, kWhite);
    EXPECT_TRUE(s.brush.solid);
    EXPECT_EQ(s.font.name, "MS Sans Serif");
    EXPECT_EQ(s.font.size, 8);
    EXPECT_EQ(s.font.style, 0u);
    EXPECT_EQ(s.font.color, kBlack);
}

TEST(DrawingState, NegativePenWidthKeepsTheWidth)
{
    Pen pen;
    pen.setWidth(5);
    // setWidth ignores a negative width and keeps 5, but takes 0.
    pen.setWidth(-1);
    EXPECT_EQ(pen.width, 5);
    pen.setWidth(0);
    EXPECT_EQ(pen.width, 0);
}

TEST(DrawingState, BrushSwitchedOffTurnsWhite)
{
    Brush brush;
    brush.color = makeColor(10, 20, 30);
    // Switching the brush off sets its colour to white; switching it on keeps whatever colour is
    // there.
    brush.setSolid(false);
    EXPECT_FALSE(brush.solid);
    EXPECT_EQ(brush.color, kWhite);
    brush.color = makeColor(1, 2, 3);
    brush.setSolid(true);
    EXPECT_EQ(brush.color, makeColor(1, 2, 3));
}

TEST(DrawingState, FontNameRules)
{
    struct Case {
        std::string before, set, after;
    };
    const std::string thirtyOne(31, 'x');
    // An empty name keeps the earlier one, "Default" in any letter case gives the default name but
    // a longer word does not, other scripts pass through, and names are cut to 31 characters.
    const Case cases[] = {
        {"Arial", "", "Arial"},
        {"Arial", "Default", "MS Sans Serif"},
        {"Arial", "dEFAULT", "MS Sans Serif"},
        {"Arial", "Defaults", "Defaults"},
        {"Arial", "宋体", "宋体"},
        {"Arial", thirtyOne + "yz", thirtyOne},
    };
    for (const Case& c : cases) {
        Font f;
        f.name = c.before;
        f.setName(c.set);
        EXPECT_EQ(f.name, c.after) << "set \"" << c.set << "\"";
    }
    // Characters, not bytes: 40 Chinese characters keep their first 31 whole.
    std::string chinese;
    for (int i = 0; i < 40; ++i)
        chinese += "图";
    Font f;
    f.setName(chinese);
    EXPECT_EQ(f.name.size(), 31u * 3);
}

TEST(DrawingState, SizeInPointsGivesPixelsAt96Dpi)
{
    Font f;
    // Points times 96 / 72, rounded half up: 8 points is 10.67, giving 11; 10 points is 13.33,
    // giving 13; 255 gives exactly 340.
    const int sizes[][2] = {{0, 0}, {8, 11}, {9, 12}, {10, 13}, {12, 16}, {72, 96}, {255, 340}};
    for (const auto& s : sizes) {
        f.size = s[0];
        EXPECT_EQ(f.emHeightPixels(), s[1]) << s[0] << " points";
    }
}

TEST(FontStyleFromCode, ReadsTheLowEightBits)
{
    EXPECT_EQ(FontStyleFromCode(0), 0u);
    EXPECT_EQ(FontStyleFromCode(1), unsigned(kFontBold));
    EXPECT_EQ(FontStyleFromCode(2), unsigned(kFontItalic));
    EXPECT_EQ(FontStyleFromCode(3), unsigned(kFontUnderline));
    EXPECT_EQ(FontStyleFromCode(4), unsigned(kFontStrikeOut));
    // Once reduced to the low byte only 1 to 4 name a style; -1 reduces to 255 and gives none, 257
    // reduces to 1 and 0x7FFFFF04 to 4.
    EXPECT_EQ(FontStyleFromCode(5), 0u);
    EXPECT_EQ(FontStyleFromCode(-1), 0u);
    EXPECT_EQ(FontStyleFromCode(257), unsigned(kFontBold));
    EXPECT_EQ(FontStyleFromCode(0x7FFFFF04), unsigned(kFontStrikeOut));
}

TEST(MapFontName, KeepsNamesTheFontSystemTakes)
{
    // Known and unknown names, even the empty one, come back unchanged; a name with an embedded
    // NUL and one with bytes that are not UTF-8 both come back as the fallback name spelled out
    // here.
    EXPECT_EQ(MapFontName("宋体"), "宋体");
    EXPECT_EQ(MapFontName(""), "");
    EXPECT_EQ(MapFontName("No Such Font At All"), "No Such Font At All");
    EXPECT_EQ(MapFontName(std::string("Ari\0al", 6)), "Arial");
    EXPECT_EQ(MapFontName("\xFF\xFE"), "Arial");
}

}  // namespace
}  // namespace qv
