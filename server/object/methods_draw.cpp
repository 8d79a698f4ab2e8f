// Drawing members: background, lines, rectangles, ellipses and text.
#include "object/image_object.h"

namespace qvobject {

HRESULT TqvImageObject::SetBgStyle(BSTR strBgColor, LONG intBorderWidth, BSTR strBorderColor)
{
    return notImplemented("SetBgStyle");
}

HRESULT TqvImageObject::SetDrawLine(LONG intX1, LONG intY1, LONG intX2, LONG intY2, LONG intLineWidth, BSTR strLineColor)
{
    return notImplemented("SetDrawLine");
}

HRESULT TqvImageObject::SetDrawRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor, LONG intBorderWidth, BSTR strBorderColor)
{
    return notImplemented("SetDrawRectangle");
}

HRESULT TqvImageObject::SetDrawEllipse(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor, LONG intBorderWidth, BSTR strBorderColor)
{
    return notImplemented("SetDrawEllipse");
}

HRESULT TqvImageObject::SetDrawText(LONG intX, LONG intY, BSTR strTextString, LONG intFontSize, BSTR strFontName, LONG intFontStyle, BSTR strFontColor, BSTR strFontBGColor, LONG intAngle)
{
    return notImplemented("SetDrawText");
}

}  // namespace qvobject
