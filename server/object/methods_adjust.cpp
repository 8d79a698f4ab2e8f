// Colour adjustment and geometry members.
#include "object/image_object.h"

namespace qvobject {

HRESULT TqvImageObject::SetHue(LONG intValue)
{
    return notImplemented("SetHue");
}

HRESULT TqvImageObject::SetSaturation(LONG intValue)
{
    return notImplemented("SetSaturation");
}

HRESULT TqvImageObject::SetBrightness(LONG intValue)
{
    return notImplemented("SetBrightness");
}

HRESULT TqvImageObject::SetContrast(LONG intValue)
{
    return notImplemented("SetContrast");
}

HRESULT TqvImageObject::SetDarkness(LONG intValue)
{
    return notImplemented("SetDarkness");
}

HRESULT TqvImageObject::SetGray()
{
    return notImplemented("SetGray");
}

HRESULT TqvImageObject::SetResizeTo(LONG intNewWidth, LONG intNewHeight)
{
    return notImplemented("SetResizeTo");
}

HRESULT TqvImageObject::SetFlipHorz()
{
    return notImplemented("SetFlipHorz");
}

HRESULT TqvImageObject::SetFlipVert()
{
    return notImplemented("SetFlipVert");
}

HRESULT TqvImageObject::SetRotate(LONG intValue, BSTR strBgColor)
{
    return notImplemented("SetRotate");
}

HRESULT TqvImageObject::SetCutRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2)
{
    return notImplemented("SetCutRectangle");
}

}  // namespace qvobject
