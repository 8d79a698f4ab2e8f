// The working picture: a raster and the drawing state that belongs to it.
#pragma once

#include <string>

#include "draw/color.h"
#include "draw/raster.h"

namespace qv {

struct Pen {
    Color color = kBlack;
    int width = 1;
    bool solid = true;
};

struct Brush {
    Color color = kWhite;
    bool solid = true;
};

enum FontStyleFlags : unsigned {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
};

struct Font {
    std::string name = "MS Sans Serif";
    int size = 8;            // points
    unsigned style = 0;      // FontStyleFlags
    Color color = kBlack;    // the window-text colour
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
