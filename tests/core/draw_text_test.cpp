// Text: placement, colour, fonts and their fallbacks, sizes, styles,
// rotation, background, threads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "draw/draw_operations.h"
#include "draw/text.h"
#include "base/utf8.h"
#include "draw_test_support.h"

namespace qv {
namespace {

using test::countColor;
using test::inkBox;
using test::samePixels;

// kRed is the colour drawText passes as "CC0000", so it marks text pixels.
constexpr Color kRed = makeColor(0xCC, 0, 0);
constexpr Color kBlue = makeColor(0, 0, 255);
// Latin letters, one space and six distinct Chinese characters.
const std::string kChineseLine = "qvImage 图像处理组件";

Picture newPicture(int width, int height, Color background = kWhite)
{
    Picture p;
    p.raster = Raster(width, height);
    p.raster.fill(background);
    return p;
}

FontDescription fontOf(const std::string& name, int points, int weight = 400)
{
    FontDescription f;
    // Points to pixels as in emHeightPixels, rounded half up, then stored negated: 12 points gives
    // (1152 + 36) / 72 = 16, so height -16.
    f.height = -(points * 96 + 36) / 72;
    f.faceName = name;
    f.weight = weight;
    return f;
}

// Draws in colour CC0000 on a white picture, with no background box when background is empty, and
// returns only the raster.
Raster drawText(const std::string& text, int size, const std::string& font, int style, int angle,
                const std::string& background = "", int x = 20, int y = 10, int width = 240, int height = 60)
{
    Picture p = newPicture(width, height);
    paintText(p, x, y, text, size, font, style, "CC0000", background, angle);
    return std::move(p.raster);
}

int inkPixels(const Raster& r)
{
    // Any pixel that is not white counts, a background box included.
    return test::countPixels(r, [](Color c) { return c != kWhite; });
}

TEST(paintText, UprightTextDrawsInTheTextColourInsideItsCell)
{
    for (const char* font : {"Arial", "宋体", "MS Sans Serif"}) {
        SCOPED_TRACE(font);
        const Raster r = drawText("Hello, qvImage", 12, font, 0, 0);
        // The measured cell for the same font and text bounds where the ink may fall.
        const TextExtent cell = MeasureTextLine(fontOf(font, 12), "Hello, qvImage");
        EXPECT_GT(cell.width, 60);
        EXPECT_GE(cell.height, 16);
        // Monochrome glyphs: every pixel is the text colour or untouched.
        EXPECT_EQ(countColor(r, kRed) + countColor(r, kWhite), r.width() * r.height());
        EXPECT_GT(countColor(r, kRed), 100);
        const test::PixelBox box = inkBox(r, kWhite);
        // The anchor (20,10) is the cell's top-left corner.
        EXPECT_GE(box.left, 20);
        EXPECT_GE(box.top, 10);
        EXPECT_LT(box.right, 20 + cell.width);
        EXPECT_LT(box.bottom, 10 + cell.height);
        // The ink starts near the anchor and the capitals reach near the top.
        EXPECT_LE(box.left, 22);
        EXPECT_LE(box.top, 10 + cell.height / 3);
    }
}

TEST(paintText, OpaqueBackgroundFillsTheCell)
{
    const Raster r = drawText("Hello", 12, "Arial", 0, 0, "0000FF");
    const TextExtent cell = MeasureTextLine(fontOf("Arial", 12), "Hello");
    const test::PixelBox box = inkBox(r, kWhite);
    // With an opaque background the ink box is exactly the cell, each of its pixels blue or red.
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 20 + cell.width - 1);
    EXPECT_EQ(box.bottom, 10 + cell.height - 1);
    EXPECT_EQ(countColor(r, kBlue) + countColor(r, kRed), cell.width * cell.height);
    EXPECT_GT(countColor(r, kRed), 0);
}

TEST(paintText, TransparenceIsMatchedExactly)
{
    for (int angle : {0, 30}) {
        Picture exact = newPicture(200, 60, kBlue), lower = newPicture(200, 60, kBlue);
        paintText(exact, 20, 10, "Hello", 12, "Arial", 0, "CC0000", "Transparence", angle);
        paintText(lower, 20, 10, "Hello", 12, "Arial", 0, "CC0000", "transparence", angle);
        // Transparent: the blue shows between the letters. Lower case is a
        // malformed colour, white, painted as an opaque box.
        EXPECT_EQ(countColor(exact.raster, kWhite), 0) << angle;
        EXPECT_GT(countColor(lower.raster, kWhite), 150) << angle;
        EXPECT_GT(countColor(lower.raster, kRed), 0) << angle;
    }
}

// The UTF-8 characters of a text, each as its own string.
std::vector<std::string> charactersOf(const std::string& text)
{
    std::vector<std::string> out;
    // Bytes of the form 10xxxxxx continue a character and every other byte starts one; the text
    // must not start with a continuation byte, since out.back() needs an element.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            out.emplace_back();
        out.back() += static_cast<char>(c);
    }
    return out;
}

TEST(paintText, EveryChineseCharacterDrawsItsOwnGlyph)
{
    for (const char* font : {"宋体", "Arial", "No Such Font"}) {
        SCOPED_TRACE(font);
        const Raster r = drawText(kChineseLine, 12, font, 0, 0);
        const FontDescription description = fontOf(font, 12);
        std::set<std::string> shapes;
        std::string prefix;
        for (const std::string& character : charactersOf(kChineseLine)) {
            // A character's columns run from the width of the text before it to the width with it
            // added, both offset by the anchor 20.
            const int from = 20 + MeasureTextLine(description, prefix).width;
            prefix += character;
            const int to = 20 + MeasureTextLine(description, prefix).width;
            // The space still advances prefix, but has no ink to check.
            if (character == " ")
                continue;
            std::string shape;
            int ink = 0;
            for (int y = 0; y < r.height(); ++y)
                for (int x = from; x < to; ++x) {
                    const bool on = r.pixel(x, y) == kRed;
                    ink += on;
                    shape += on ? '#' : '.';
                }
            // The multibyte characters here are the Chinese ones; each needs more than 20 red
            // pixels and a shape of its own, also under a font name that does not exist.
            const bool chinese = character.size() > 1;
            EXPECT_GT(ink, chinese ? 20 : 5) << "character " << character;
            if (chinese)
                shapes.insert(shape);
        }
        // Six different shapes: none of the characters came out as the same
        // missing-glyph box.
        EXPECT_EQ(shapes.size(), 6u);
    }
}

TEST(paintText, SizeUsesTheLowEightBits)
{
    // 268 = 256 + 12 draws as 12, 256 as 0 and 300 = 256 + 44 as 44.
    EXPECT_TRUE(samePixels(drawText("Size", 268, "Arial", 0, 0), drawText("Size", 12, "Arial", 0, 0)));
    EXPECT_TRUE(samePixels(drawText("Size", 256, "Arial", 0, 0), drawText("Size", 0, "Arial", 0, 0)));
    EXPECT_TRUE(samePixels(drawText("Size", 300, "Arial", 0, 0), drawText("Size", 44, "Arial", 0, 0)));
    // Size 0 leaves the height to the font system, which draws something.
    EXPECT_GT(inkPixels(drawText("Size", 0, "Arial", 0, 0)), 50);
    // Larger sizes draw larger text.
    EXPECT_GT(inkBox(drawText("Size", 20, "Arial", 0, 0), kWhite).bottom,
              inkBox(drawText("Size", 10, "Arial", 0, 0), kWhite).bottom);
}

TEST(paintText, BoldIsHeavierThanRegular)
{
    for (const char* font : {"Arial", "宋体"}) {
        for (int angle : {0, 30}) {
            const int regular = inkPixels(drawText(kChineseLine, 12, font, 0, angle));
            const int bold = inkPixels(drawText(kChineseLine, 12, font, 1, angle));
            // Bold needs more than 10% more ink, written as 11/10 in integers.
            EXPECT_GT(bold, regular * 11 / 10) << font << " at " << angle;
        }
    }
}

TEST(paintText, UnderlineAndStrikeOutRunUnderAndThroughTheText)
{
    const TextExtent cell = MeasureTextLine(fontOf("Arial", 12), "Hello");
    // The longest run of consecutive red pixels in any row from fromRow up to but not including
    // toRow.
    auto longestRun = [](const Raster& r, int fromRow, int toRow) {
        int best = 0;
        for (int y = fromRow; y < toRow; ++y) {
            int run = 0;
            for (int x = 0; x < r.width(); ++x) {
                run = r.pixel(x, y) == kRed ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
        return best;
    };
    const Raster plain = drawText("Hello", 12, "Arial", 0, 0);
    const Raster underline = drawText("Hello", 12, "Arial", 3, 0);
    const Raster strikeOut = drawText("Hello", 12, "Arial", 4, 0);
    // The baseline is the cell top 10 plus the ascent; the underline is sought below it and the
    // strike-out between a quarter of the cell height and it.
    const int baseline = 10 + cell.ascent;
    EXPECT_LT(longestRun(plain, 0, 60), cell.width / 2);
    // A run as long as the cell appears only where underline or strike-out draws one; plain text
    // has no run even half that long.
    EXPECT_EQ(longestRun(underline, baseline, 10 + cell.height), cell.width);
    EXPECT_LT(longestRun(underline, 0, baseline), cell.width / 2);
    EXPECT_EQ(longestRun(strikeOut, 10 + cell.height / 4, baseline), cell.width);
}

TEST(paintText, RotationTurnsTheTextAboutItsAnchor)
{
    const std::string text = "qvImage";
    // Weight 700 because every drawing here uses style 1, bold.
    const TextExtent cell = MeasureTextLine(fontOf("宋体", 12, 700), text);
    auto box = [&](int angle) {
        // The anchor (100,100) sits in the middle of a 200 by 200 raster, leaving room in every
        // direction.
        return inkBox(drawText(text, 12, "宋体", 1, angle, "", 100, 100, 200, 200), kWhite);
    };

    const test::PixelBox upright = box(0);
    EXPECT_GE(upright.left, 100);
    EXPECT_GT(upright.right, 100 + cell.width / 2);
    EXPECT_GE(upright.top, 100);

    // 90 degrees counter-clockwise: the text runs upward, its cell to the right
    // of the anchor.
    const test::PixelBox up = box(90);
    EXPECT_GE(up.left, 100);
    EXPECT_LE(up.right, 100 + cell.height);
    EXPECT_LE(up.bottom, 100);
    EXPECT_LT(up.top, 100 - cell.width / 2);

    // 270 degrees: downward, the cell to the left.
    const test::PixelBox down = box(270);
    EXPECT_LE(down.right, 100);
    EXPECT_GE(down.left, 100 - cell.height);
    EXPECT_GE(down.top, 100);
    EXPECT_GT(down.bottom, 100 + cell.width / 2);

    // 180 degrees: to the left, upside down above the anchor.
    const test::PixelBox back = box(180);
    EXPECT_LE(back.right, 100);
    EXPECT_LE(back.bottom, 100);

    // 30 degrees: rising to the right.
    const test::PixelBox rising = box(30);
    EXPECT_LT(rising.top, 100 - cell.width / 4);
    EXPECT_GT(rising.right, 100 + cell.width / 2);
}

TEST(paintText, AnglesAreTakenModulo360WithTheirSign)
{
    auto draw = [](int angle) { return drawText("qvImage", 12, "宋体", 1, angle, "", 100, 100, 200, 200); };
    // -90 must match 270 and 450 must match 90, while 90 and 270 must differ.
    EXPECT_TRUE(samePixels(draw(-90), draw(270)));
    EXPECT_TRUE(samePixels(draw(450), draw(90)));
    EXPECT_FALSE(samePixels(draw(90), draw(270)));
}

TEST(paintText, Angle360TakesTheSmoothedPathUnrotated)
{
    const Raster sharp = drawText("Smooth", 12, "Arial", 0, 0);
    const Raster smooth = drawText("Smooth", 12, "Arial", 0, 360);
    // Angle 0 draws only red and white; angle 360 must add blended shades yet land within a pixel
    // or two of the same box.
    EXPECT_EQ(countColor(sharp, kRed) + countColor(sharp, kWhite), sharp.width() * sharp.height());
    EXPECT_GT(inkPixels(smooth) - countColor(smooth, kRed), 20);  // shades between red and white
    const test::PixelBox a = inkBox(sharp, kWhite), b = inkBox(smooth, kWhite);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.right, b.right, 2);
    EXPECT_NEAR(a.top, b.top, 2);
    EXPECT_NEAR(a.bottom, b.bottom, 2);
}

TEST(paintText, EmptyFontNameKeepsTheEarlierFont)
{
    Picture p = newPicture(240, 60);
    // The first call sets the font name; clearing the raster afterwards leaves only that state
    // behind.
    paintText(p, 0, 0, "x", 12, "Arial", 0, "CC0000", "", 0);
    p.raster.fill(kWhite);
    paintText(p, 20, 10, "Hello", 12, "", 0, "CC0000", "", 0);
    EXPECT_EQ(p.state.font.name, "Arial");
    EXPECT_TRUE(samePixels(p.raster, drawText("Hello", 12, "Arial", 0, 0)));
    EXPECT_FALSE(samePixels(p.raster, drawText("Hello", 12, "宋体", 0, 0)));
}

TEST(paintText, ProjectFontFileMapsTheWindowsFaceNames)
{
    // Each face name on the left must draw the same pixels as the face it is paired with on the
    // right.
    EXPECT_TRUE(
        samePixels(drawText("Hello", 12, "Arial", 0, 0), drawText("Hello", 12, "Liberation Sans", 0, 0)));
    EXPECT_TRUE(samePixels(drawText("Hello", 12, "MS Sans Serif", 0, 0),
                           drawText("Hello", 12, "Liberation Sans", 0, 0)));
    EXPECT_TRUE(samePixels(drawText(kChineseLine, 12, "宋体", 0, 0),
                           drawText(kChineseLine, 12, "WenQuanYi Zen Hei Sharp", 0, 0)));
}

TEST(paintText, StateAfterEachBranch)
{
    Picture p = newPicture(100, 40);
    p.state.brush.color = kBlue;
    // Size 300 reduces to 44 and style 258 to 2, italic; "Default" gives the default name, and the
    // colour is read with its leading '#'.
    paintText(p, 0, 0, "a", 300, "Default", 258, "#00FF00", "", 0);
    EXPECT_EQ(p.state.font.name, "MS Sans Serif");
    EXPECT_EQ(p.state.font.size, 44);
    EXPECT_EQ(p.state.font.style, unsigned(kFontItalic));
    EXPECT_EQ(p.state.font.color, makeColor(0, 255, 0));
    EXPECT_EQ(p.state.brush.color, kWhite);  // switched off for the transparent background
    EXPECT_TRUE(p.state.brush.solid);

    p.state.brush.color = kBlue;
    paintText(p, 0, 0, "a", 12, "Arial", 1, "000000", "Transparence", 45);
    EXPECT_EQ(p.state.brush.color, kBlue);  // the rotated path leaves the brush alone
    paintText(p, 0, 0, "a", 12, "Arial", 1, "000000", "FF0000", 45);
    EXPECT_EQ(p.state.brush.color, makeColor(255, 0, 0));
    EXPECT_TRUE(p.state.brush.solid);
    EXPECT_TRUE(p.state.pen.solid);
}

TEST(paintText, HostileInputDrawsOrSkipsQuietly)
{
    // Empty text draws nothing, not even its opaque background, upright or rotated; unknown and
    // 500-character font names and bad UTF-8 with control bytes still draw; an anchor two billion
    // away draws nothing.
    EXPECT_EQ(inkPixels(drawText("", 12, "Arial", 0, 0, "0000FF")), 0);
    EXPECT_EQ(inkPixels(drawText("", 12, "Arial", 0, 30, "0000FF")), 0);
    EXPECT_GT(inkPixels(drawText("Hello", 12, "No Font Has This Name", 0, 0)), 50);
    EXPECT_GT(inkPixels(drawText("Hello", 12, std::string(500, 'F'), 0, 0)), 50);
    EXPECT_GT(inkPixels(drawText("bad \xFF\xFE utf-8 \t\x01", 12, "Arial", 0, 0)), 50);
    for (int far : {-2000000000, 2000000000})
        EXPECT_EQ(inkPixels(drawText("Hello", 12, "Arial", 0, 30, "0000FF", far, far)), 0);
}

TEST(paintText, VeryLongTextCompletes)
{
    std::string text;
    // 100,000 characters, every tenth one Chinese.
    for (int i = 0; i < 100000; ++i)
        text += (i % 10 == 9) ? "图" : "x";
    for (int angle : {0, 30}) {
        // Anchored near the bottom of a 300 by 300 raster, so the 30-degree text rises across it;
        // textPixels leaves out both white and the blue background.
        const Raster r = drawText(text, 12, "宋体", 0, angle, "0000FF", 0, 270, 300, 300);
        const int textPixels = test::countPixels(r, [](Color c) { return c != kWhite && c != kBlue; });
        EXPECT_GT(textPixels, 300) << angle;
    }
}

TEST(paintText, ThreadsDrawingAtOnceGetTheSamePictures)
{
    // Sizes that no other test uses, so that the threads fill the caches at once.
    auto chart = [] {
        Picture p = newPicture(400, 300);
        paintText(p, 70, 26, kChineseLine, 13, "宋体", 1, "CC0000", "", 0);
        paintText(p, 35, 207, "Credits 文字", 11, "Arial", 0, "CC0000", "", 0);
        paintText(p, 380, 20, "qvImage图像处理组件", 13, "宋体", 1, "000080", "", 270);
        paintText(p, 340, 220, "qvImage图像处理组件", 13, "宋体", 1, "000080", "FFFF00", 90);
        for (int x = 20; x <= 300; x += 40)
            paintText(p, x, 280, "qvImage", 13, "宋体", 1, "000080", "", 30);
        return std::move(p.raster);
    };
    std::vector<Raster> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &chart] { result = chart(); });
    for (auto& t : threads)
        t.join();
    // The reference is drawn after the threads, with the caches already filled.
    const Raster reference = chart();
    EXPECT_GT(inkPixels(reference), 1000);
    for (const Raster& r : results)
        EXPECT_TRUE(samePixels(r, reference));
}

}  // namespace
}  // namespace qv
