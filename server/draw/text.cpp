// One line of text: background box, glyphs, underline and strike-out.
#include "draw/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "base/error.h"
#include "draw/font_engine.h"
#include "draw/rasterizer.h"
#include "base/utf8.h"

namespace qv {

namespace {

// The text's baseline direction as a unit vector; upright() holds only for exactly (1, 0), the
// case that fillBand draws as an axis-aligned rectangle.
struct Direction {
    double cosine = 1;
    double sine = 0;
    bool upright() const { return cosine == 1 && sine == 0; }
};

// Quarter turns are exact, so that text at 90, 180 and 270 degrees lands on
// whole pixels.
Direction directionOf(int escapement)
{
    // Brings any escapement into 0..3599, negatives included: -900 gives (-900 + 3600) % 3600 =
    // 2700, which is drawn as {0, -1}.
    const int tenths = ((escapement % 3600) + 3600) % 3600;
    switch (tenths) {
    case 0: return {1, 0};
    case 900: return {0, 1};
    case 1800: return {-1, 0};
    case 2700: return {0, -1};
    default: {
        // Tenths of a degree to radians: 450 gives pi / 4.
        const double radians = tenths * std::numbers::pi / 1800.0;
        return {std::cos(radians), std::sin(radians)};
    }
    }
}

// Shapes far outside the raster are pulled in to this range: still outside,
// but with room for the rasteriser's arithmetic.
int clampCoordinate(double v)
{
    // With |v| at most 2^30, the rounded value always fits an int.
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit)));
}

// Fills the band u0..u1 along the baseline, v0..v1 down from the top of the
// cell, turned with the text about its anchor.
void fillBand(Raster& raster, int x, int y, Direction d, double u0, double u1, double v0, double v1,
              Color color)
{
    // Maps (u along the baseline, v down the cell) to raster pixels; y subtracts the u term
    // because raster rows grow downward while the escapement turns counter-clockwise. At 900
    // (cosine 0, sine 1), u = 10 lands at (x, y - 10).
    auto corner = [&](double u, double v) {
        return Point{clampCoordinate(x + u * d.cosine + v * d.sine),
                     clampCoordinate(y - u * d.sine + v * d.cosine)};
    };
    if (d.upright()) {
        const Point topLeft = corner(u0, v0), bottomRight = corner(u1, v1);
        DrawRectangle(raster, Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, color, std::nullopt);
        return;
    }
    // The four corners in order around the band, so the polygon does not cross itself.
    const Point corners[] = {corner(u0, v0), corner(u1, v0), corner(u1, v1), corner(u0, v1)};
    FillPolygon(raster, corners, color);
}

// Lays the glyph's coverage over the raster in the text colour.
void blendGlyph(Raster& raster, const text_engine::PlacedGlyph& placed, Color color)
{
    const text_engine::GlyphImage& g = *placed.image;
    const std::int64_t left = placed.originX + g.left;
    // The glyph's top is measured upward from the origin, so it is subtracted to get the raster
    // row; the bounds below are half-open and clipped to the raster.
    const std::int64_t top = placed.originY - g.top;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + g.width, raster.width());
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(top + g.rows, raster.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const int source[3] = {blueOf(color), greenOf(color), redOf(color)};
    for (std::int64_t y = y0; y < y1; ++y) {
        checkDeadline();
        // The source row skips the glyph columns cut off on the left, x0 - left of them.
        const std::uint8_t* coverage = g.coverage.data() + static_cast<std::size_t>(y - top) * g.width +
                                       (x0 - left);
        std::uint8_t* p = raster.row(static_cast<int>(y)) + x0 * 3;
        for (std::int64_t x = x0; x < x1; ++x, ++coverage, p += 3) {
            const int a = *coverage;
            if (a == 0)
                continue;
            // Full coverage copies the colour and zero coverage leaves the pixel as it is, so
            // neither pays for the blend.
            if (a == 255) {
                p[0] = static_cast<std::uint8_t>(source[0]);
                p[1] = static_cast<std::uint8_t>(source[1]);
                p[2] = static_cast<std::uint8_t>(source[2]);
                continue;
            }
            // Integer division truncates toward zero, so a bias of ±127 with the sign of the
            // difference rounds to nearest. For p = 255, source 0 and a = 128: (-32640 - 127) /
            // 255 = -128, so p becomes 127.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<std::uint8_t>(
                    p[k] + ((source[k] - p[k]) * a + (source[k] >= p[k] ? 127 : -127)) / 255);
        }
    }
}

}  // namespace

bool isAcceptedFontName(std::string_view name)
{
    return name.find('\0') == std::string_view::npos && isValidUtf8(name);
}

TextExtent MeasureTextLine(const FontDescription& font, std::string_view utf8Text)
{
    const std::u32string text = decodeUtf8(utf8Text);
    // A default placement: only the advance and metrics are used here, not the glyph positions.
    const text_engine::LaidOutLine line = text_engine::layOutLine(font, text, text_engine::Placement{});
    TextExtent extent;
    // The 64-bit advance is capped at the largest int rather than wrapped.
    extent.width = static_cast<int>(std::min<std::int64_t>(line.advance, std::numeric_limits<int>::max()));
    extent.height = line.metrics.ascent + line.metrics.descent;
    extent.ascent = line.metrics.ascent;
    return extent;
}

void DrawTextLine(Raster& raster, const FontDescription& font, int x, int y, std::string_view utf8Text,
                  Color color, std::optional<Color> background)
{
    // The format is checked before the empty case, so a raster of the wrong format throws even for
    // empty text.
    if (raster.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
    if (utf8Text.empty() || raster.empty())
        return;
    const std::u32string text = decodeUtf8(utf8Text);
    const Direction d = directionOf(font.escapement);
    text_engine::Placement placement;
    placement.anchorX = x;
    placement.anchorY = y;
    placement.cosine = d.cosine;
    placement.sine = d.sine;
    placement.clipWidth = raster.width();
    placement.clipHeight = raster.height();
    const text_engine::LaidOutLine line = text_engine::layOutLine(font, text, placement);
    const text_engine::LineMetrics& m = line.metrics;
    const double width = static_cast<double>(line.advance);

    // Order matters: the box goes under the glyphs, which blend over it, and the underline and
    // strike-out are painted over the glyphs.
    if (background)
        fillBand(raster, x, y, d, 0, width, 0, m.ascent + m.descent, *background);
    for (const text_engine::PlacedGlyph& glyph : line.glyphs)
        blendGlyph(raster, glyph, color);
    if (font.underline) {
        // The metrics' offsets are taken from the baseline; adding the ascent makes them measured
        // from the top of the cell, as fillBand expects for v.
        const double top = m.ascent + m.underlineTop;
        fillBand(raster, x, y, d, 0, width, top, top + m.underlineThickness, color);
    }
    if (font.strikeOut) {
        const double top = m.ascent + m.strikeOutTop;
        fillBand(raster, x, y, d, 0, width, top, top + m.strikeOutThickness, color);
    }
}

}  // namespace qv
