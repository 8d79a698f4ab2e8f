// Drawing members: background, lines, rectangles, ellipses and text.
#include "draw/draw_operations.h"
#include "object/image_object.h"

namespace qvobject {

// Each drawing member hands the whole Picture to its paint function, and colours go over as UTF-8
// text for that function to parse.
HRESULT TqvImageObject::SetBgStyle(BSTR strBgColor, LONG intBorderWidth, BSTR strBorderColor)
{
    // No argument is checked before picture(), so every drawing member needs a picture whatever
    // its arguments.
    return guarded(
        [&] { qv::paintBackground(picture(), utf8(strBgColor), intBorderWidth, utf8(strBorderColor)); });
}

// The line's end points and width pass through unchanged; clipping to the picture is left to
// paintLine.
HRESULT TqvImageObject::SetDrawLine(LONG intX1, LONG intY1, LONG intX2, LONG intY2, LONG intLineWidth,
                                    BSTR strLineColor)
{
    return guarded(
        [&] { qv::paintLine(picture(), intX1, intY1, intX2, intY2, intLineWidth, utf8(strLineColor)); });
}

// The rectangle and ellipse members take identical arguments: two corners, a fill colour, a border
// width and a border colour.
HRESULT TqvImageObject::SetDrawRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor,
                                         LONG intBorderWidth, BSTR strBorderColor)
{
    return guarded([&] {
        qv::paintRectangle(picture(), intX1, intY1, intX2, intY2, utf8(strFillColor), intBorderWidth,
                           utf8(strBorderColor));
    });
}

HRESULT TqvImageObject::SetDrawEllipse(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor,
                                       LONG intBorderWidth, BSTR strBorderColor)
{
    return guarded([&] {
        qv::paintEllipse(picture(), intX1, intY1, intX2, intY2, utf8(strFillColor), intBorderWidth,
                         utf8(strBorderColor));
    });
}

// Four of the nine arguments are strings, each converted to UTF-8 before paintText draws the text
// at the given size, style and angle.
HRESULT TqvImageObject::SetDrawText(LONG intX, LONG intY, BSTR strTextString, LONG intFontSize,
                                    BSTR strFontName, LONG intFontStyle, BSTR strFontColor,
                                    BSTR strFontBGColor, LONG intAngle)
{
    return guarded([&] {
        qv::paintText(picture(), intX, intY, utf8(strTextString), intFontSize, utf8(strFontName),
                      intFontStyle, utf8(strFontColor), utf8(strFontBGColor), intAngle);
    });
}

}  // namespace qvobject
