// Text: one line of TrueType text drawn onto a 24-bit raster, with fonts
// described as the Windows LOGFONT describes them. Faces are found through
// fontconfig with the project's font file (see fonts.conf); a character that
// the chosen face lacks is taken from another installed face that has it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

enum class FontQuality {
    Default,      // monochrome glyphs, no smoothing
    Antialiased,  // glyphs smoothed with 256 levels of coverage
};

struct FontDescription {
    // Pixels. Negative: the character height (the em, without internal
    // leading); positive: the cell height (ascent plus descent); 0: the font
    // system's default of 16 pixels to the em.
    int height = 0;
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 400;    // 600 and more draw bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    FontQuality quality = FontQuality::Default;
    bool fixedPitch = false;  // a request only: the face name weighs more
    std::string faceName;
};

// The unrotated box of a line of text: the sum of the glyph advances by the
// cell height, and the baseline's distance from the top.
struct TextExtent {
    int width = 0;
    int height = 0;
    int ascent = 0;
};

// Whether the font system takes the name: it must be valid UTF-8 without a
// NUL character.
bool isAcceptedFontName(std::string_view name);

TextExtent MeasureTextLine(const FontDescription& font, std::string_view utf8Text);

// Draws one line of text whose top-left corner, before rotation, is at
// (x, y); the line is rotated about that point by the escapement. With a
// background colour the text's cell box is filled first (rotated with the
// text); without one the background shows through. Underline and strike-out
// are drawn in the text colour. Characters are not interpreted: control
// characters draw whatever glyph the font has for them. Safe to call from
// several threads at once.
void DrawTextLine(Raster& raster, const FontDescription& font, int x, int y, std::string_view utf8Text,
                  Color color, std::optional<Color> background);

}  // namespace qv
