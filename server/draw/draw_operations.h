// The drawing operations on a picture and its drawing state.
// Arguments arrive converted (UTF-8 strings, 32-bit integers); colour
// arguments go through ParseColorString. A picture without pixels draws
// nothing; one of another pixel depth is brought to 24 bits first. Each method
// leaves the pen and the brush solid when it returns.
#pragma once

#include <string>
#include <string_view>

#include "draw/picture.h"

namespace qv {

// The font name as the font system takes it; a name it refuses (not UTF-8, or
// holding a NUL character) becomes "Arial".
std::string MapFontName(std::string_view name);

// The font style of a style code: by its low 8 bits 1 bold, 2 italic,
// 3 underline, 4 strike-out, anything else regular. Gives FontStyleFlags.
unsigned FontStyleFromCode(int code);

// Paints the whole picture in the background colour with a border of the
// given width and colour along its edge (the outer half of a wide border is
// cut off). No border when the width is not positive or the colour is blank.
void paintBackground(Picture& picture, std::string_view bgColor, int borderWidth,
                     std::string_view borderColor);

// A line in the given width (negative: the pen's width so far) without its
// end point.
void paintLine(Picture& picture, int x1, int y1, int x2, int y2, int lineWidth, std::string_view lineColor);

// A rectangle or ellipse with corners (x1, y1) and (x2, y2), right and bottom
// edges excluded: filled unless the fill colour is blank (the fill colour then
// becomes white), outlined when the border width is positive and its colour not
// blank.
void paintRectangle(Picture& picture, int x1, int y1, int x2, int y2, std::string_view fillColor,
                    int borderWidth, std::string_view borderColor);
void paintEllipse(Picture& picture, int x1, int y1, int x2, int y2, std::string_view fillColor,
                  int borderWidth, std::string_view borderColor);

// One line of text with its top-left corner at (x, y), turned counter-clockwise
// by angle degrees about that corner. The background is transparent when
// fontBgColor is blank or exactly "Transparence", otherwise opaque in that
// colour. The size is in points, of which only the low 8 bits count.
void paintText(Picture& picture, int x, int y, std::string_view text, int fontSize, std::string_view fontName,
               int fontStyle, std::string_view fontColor, std::string_view fontBgColor, int angle);

}  // namespace qv
