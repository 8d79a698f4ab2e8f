// The drawing methods: the state changes each one makes, then the drawing.
#include "draw/draw_operations.h"

#include <optional>

#include "base/color_string.h"
#include "draw/rasterizer.h"
#include "draw/text.h"

namespace qv {

namespace {

// Between calls the pen and the brush are solid; every method that switches
// one of them off switches it back on, even when drawing fails.
class SolidStylesOnReturn {
public:
    explicit SolidStylesOnReturn(DrawingState& state) : state_(state) {}
    SolidStylesOnReturn(const SolidStylesOnReturn&) = delete;
    SolidStylesOnReturn& operator=(const SolidStylesOnReturn&) = delete;
    // Runs on exceptions too, so the solid-styles invariant holds after any failure.
    ~SolidStylesOnReturn()
    {
        state_.pen.solid = true;
        state_.brush.setSolid(true);
    }

private:
    DrawingState& state_;
};

// The raster to draw on, at 24 bits; null when the picture has no pixels.
Raster* drawingSurface(Picture& picture)
{
    // Returns before converting, so an empty picture is left as it is. The style changes a caller
    // has already made stay in the state.
    if (picture.raster.empty())
        return nullptr;
    // Converts the picture's own raster in place, so the picture stays at 24 bits after drawing.
    picture.raster.convertTo24();
    return &picture.raster;
}

// nullopt tells the rasterizer to draw no outline.
std::optional<Stroke> outlineOf(const Pen& pen)
{
    if (!pen.solid)
        return std::nullopt;
    return Stroke{pen.color, pen.width};
}

std::optional<Color> fillOf(const Brush& brush)
{
    if (!brush.solid)
        return std::nullopt;
    return brush.color;
}

// The pen of the shape methods: the border's width, and no outline without
// a positive width and a colour.
void setBorderPen(Pen& pen, int borderWidth, std::string_view borderColor)
{
    // The width is recorded even when it is zero or negative; in that case the pen is only
    // switched off.
    pen.setWidth(borderWidth);
    if (borderWidth > 0 && !isBlankColorArgument(borderColor))
        pen.color = ParseColorString(borderColor);
    else
        pen.solid = false;
}

enum class Shape { Rectangle, Ellipse };

void drawShape(Shape shape, Picture& picture, int x1, int y1, int x2, int y2, std::string_view fillColor,
               int borderWidth, std::string_view borderColor)
{
    DrawingState& state = picture.state;
    const SolidStylesOnReturn restore(state);
    setBorderPen(state.pen, borderWidth, borderColor);
    // A blank fill switches the brush off. Otherwise the brush is already solid by the invariant,
    // and only its colour changes.
    if (isBlankColorArgument(fillColor))
        state.brush.setSolid(false);
    else
        state.brush.color = ParseColorString(fillColor);
    Raster* raster = drawingSurface(picture);
    if (!raster)
        return;
    // The corners are passed in the caller's order, unsorted.
    const Rect corners{x1, y1, x2, y2};
    if (shape == Shape::Rectangle)
        DrawRectangle(*raster, corners, fillOf(state.brush), outlineOf(state.pen));
    else
        DrawEllipse(*raster, corners, fillOf(state.brush), outlineOf(state.pen));
}

// The font settings that both branches of paintText make, in this order.
void applyFontSettings(Font& font, std::string_view name, int style, int size, std::string_view color)
{
    font.setName(MapFontName(name));
    font.style = FontStyleFromCode(style);
    // Only the low byte is kept: a size of 300 becomes 44.
    font.size = size & 0xFF;
    font.color = ParseColorString(color);
}

// The font description of the state's font, unrotated.
FontDescription describeFont(const Font& font)
{
    FontDescription d;
    // The em height in pixels, negated.
    d.height = -font.emHeightPixels();
    d.weight = (font.style & kFontBold) ? 700 : 400;
    d.italic = (font.style & kFontItalic) != 0;
    d.underline = (font.style & kFontUnderline) != 0;
    d.strikeOut = (font.style & kFontStrikeOut) != 0;
    d.faceName = font.name;
    return d;
}

}  // namespace

std::string MapFontName(std::string_view name)
{
    // Any name that is not accepted falls back to Arial.
    if (!isAcceptedFontName(name))
        return "Arial";
    return std::string(name);
}

unsigned FontStyleFromCode(int code)
{
    // Only the low byte counts, so 257 gives bold, and each code yields at most one style.
    switch (code & 0xFF) {
    case 1: return kFontBold;
    case 2: return kFontItalic;
    case 3: return kFontUnderline;
    case 4: return kFontStrikeOut;
    default: return 0;
    }
}

void paintBackground(Picture& picture, std::string_view bgColor, int borderWidth,
                     std::string_view borderColor)
{
    DrawingState& state = picture.state;
    const SolidStylesOnReturn restore(state);
    setBorderPen(state.pen, borderWidth, borderColor);
    // The brush is solid by the invariant, so the whole raster is always filled.
    state.brush.color = ParseColorString(bgColor);
    Raster* raster = drawingSurface(picture);
    if (!raster)
        return;
    // The rectangle spans from (0, 0) to the raster's width and height.
    DrawRectangle(*raster, Rect{0, 0, raster->width(), raster->height()}, fillOf(state.brush),
                  outlineOf(state.pen));
}

void paintLine(Picture& picture, int x1, int y1, int x2, int y2, int lineWidth, std::string_view lineColor)
{
    Pen& pen = picture.state.pen;
    // The pen is solid between calls, so a line is always stroked. Its width and colour remain in
    // the state afterwards.
    pen.setWidth(lineWidth);
    pen.color = ParseColorString(lineColor);
    Raster* raster = drawingSurface(picture);
    if (!raster)
        return;
    StrokeLine(*raster, Point{x1, y1}, Point{x2, y2}, Stroke{pen.color, pen.width});
}

void paintRectangle(Picture& picture, int x1, int y1, int x2, int y2, std::string_view fillColor,
                    int borderWidth, std::string_view borderColor)
{
    drawShape(Shape::Rectangle, picture, x1, y1, x2, y2, fillColor, borderWidth, borderColor);
}

void paintEllipse(Picture& picture, int x1, int y1, int x2, int y2, std::string_view fillColor,
                  int borderWidth, std::string_view borderColor)
{
    drawShape(Shape::Ellipse, picture, x1, y1, x2, y2, fillColor, borderWidth, borderColor);
}

void paintText(Picture& picture, int x, int y, std::string_view text, int fontSize, std::string_view fontName,
               int fontStyle, std::string_view fontColor, std::string_view fontBgColor, int angle)
{
    DrawingState& state = picture.state;
    const SolidStylesOnReturn restore(state);
    // The literal "Transparence" also counts as no background.
    const bool transparent = isBlankColorArgument(fontBgColor) || fontBgColor == "Transparence";

    std::optional<Color> background;
    FontDescription font;
    if (angle == 0) {
        // Made solid first and then switched off for a transparent background.
        state.brush.setSolid(true);
        if (transparent)
            state.brush.setSolid(false);
        else
            state.brush.color = ParseColorString(fontBgColor);
        applyFontSettings(state.font, fontName, fontStyle, fontSize, fontColor);
        font = describeFont(state.font);
        background = fillOf(state.brush);
    } else {
        // The remainder keeps the sign of the angle: -90 stays -90.
        const int turned = angle % 360;
        applyFontSettings(state.font, fontName, fontStyle, fontSize, fontColor);
        font = describeFont(state.font);
        font.escapement = turned * 10;
        // Only the exact style codes 2, 3 and 4 give these styles here.
        font.italic = fontStyle == 2;
        font.underline = fontStyle == 3;
        font.strikeOut = fontStyle == 4;
        font.quality = FontQuality::Antialiased;
        font.fixedPitch = true;
        // A transparent background leaves the brush alone.
        if (!transparent) {
            state.brush.setSolid(true);
            state.brush.color = ParseColorString(fontBgColor);
            background = state.brush.color;
        }
    }
    Raster* raster = drawingSurface(picture);
    if (!raster)
        return;
    // The text colour comes from the font just set; background is nullopt when the background is
    // transparent.
    DrawTextLine(*raster, font, x, y, text, state.font.color, background);
}

}  // namespace qv
