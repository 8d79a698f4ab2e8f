// The working picture: a raster and the drawing state that belongs to it.
//
// The state's members are public so that readers (the fill colour of a size
// change, the drawing code) can see them; every change goes through the
// setters, which keep the rules of the drawing state.
#pragma once

#include <string>
#include <string_view>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

// The resolution that point sizes are measured against: the display's
// logical vertical dots per inch.
constexpr int kScreenDpi = 96;

// The platform's default interface font, which the name "Default" selects.
inline constexpr std::string_view kDefaultFontName = "MS Sans Serif";

// The longest font name kept, in characters.
constexpr int kMaxFontNameLength = 31;

struct Pen {
    Color color = kBlack;
    int width = 1;      // pixels; 0 and 1 draw one pixel wide
    bool solid = true;  // false: the pen draws nothing

    // A negative width leaves the width unchanged.
    void setWidth(int pixels);
};

struct Brush {
    Color color = kWhite;  // the fill colour
    bool solid = true;     // false: nothing is filled

    // Switching the brush off also makes its colour white.
    void setSolid(bool on);
};

enum FontStyleFlags : unsigned {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
};

struct Font {
    std::string name{kDefaultFontName};
    int size = 8;          // points; 0 leaves the height to the font system
    unsigned style = 0;    // FontStyleFlags
    Color color = kBlack;  // the window-text colour

    // An empty name leaves the name unchanged; "Default" in any case selects
    // kDefaultFontName; a longer name is cut to its first 31 characters
    // (UTF-8 characters, never a part of one).
    void setName(std::string_view utf8Name);

    // The character height in pixels for the size in points at kScreenDpi,
    // to the nearest pixel, without internal leading; 0 for size 0.
    int emHeightPixels() const;
};

struct DrawingState {
    Pen pen;
    Brush brush;
    Font font;
};

struct Picture {
    Raster raster;
    DrawingState state;
};

}  // namespace qv
