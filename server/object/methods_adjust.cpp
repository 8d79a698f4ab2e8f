// Colour adjustment and geometry members. Arguments that a member ignores are
// checked first, so that they succeed with or without a picture.
#include "adjust/color_adjust.h"
#include "adjust/geometry.h"
#include "base/color_string.h"
#include "object/image_object.h"

namespace qvobject {

// Checks the range first and calls picture() only for an accepted shift, so a rejected value
// returns at once, with or without a picture.
HRESULT TqvImageObject::SetHue(LONG intValue)
{
    return guarded([&] {
        if (qv::acceptedHueShift(intValue))
            qv::adjustHue(picture().raster, intValue);
    });
}

// Same order as SetHue: an unaccepted percentage never reaches picture().
HRESULT TqvImageObject::SetSaturation(LONG intValue)
{
    return guarded([&] {
        if (qv::acceptedPercentShift(intValue))
            qv::adjustSaturation(picture().raster, intValue);
    });
}

HRESULT TqvImageObject::SetBrightness(LONG intValue)
{
    return guarded([&] {
        if (qv::acceptedPercentShift(intValue))
            qv::adjustBrightness(picture().raster, intValue);
    });
}

HRESULT TqvImageObject::SetContrast(LONG intValue)
{
    return guarded([&] {
        if (qv::acceptedPercentShift(intValue))
            qv::adjustContrast(picture().raster, intValue);
    });
}

HRESULT TqvImageObject::SetDarkness(LONG intValue)
{
    return guarded([&] {
        if (qv::acceptedPercentShift(intValue))
            qv::adjustDarkness(picture().raster, intValue);
    });
}

HRESULT TqvImageObject::SetGray()
{
    return guarded([&] { qv::makeGray(picture().raster); });
}

// A width or height of zero or less is ignored before picture() is called, so SetResizeTo(0, 100)
// changes nothing and succeeds. Otherwise the raster is resampled at the current FImageQuality.
HRESULT TqvImageObject::SetResizeTo(LONG intNewWidth, LONG intNewHeight)
{
    return guarded([&] {
        if (intNewWidth > 0 && intNewHeight > 0)
            qv::resize(picture().raster, intNewWidth, intNewHeight, FImageQuality);
    });
}

HRESULT TqvImageObject::SetFlipHorz()
{
    return guarded([&] { qv::flipHorizontally(picture().raster); });
}

HRESULT TqvImageObject::SetFlipVert()
{
    return guarded([&] { qv::flipVertically(picture().raster); });
}

// Rotation takes no range check, so it always needs a picture.
HRESULT TqvImageObject::SetRotate(LONG intValue, BSTR strBgColor)
{
    return guarded([&] {
        // Binding the picture in its own statement fetches it before the colour string is parsed;
        // as a call argument, the order of the two would be unspecified.
        qv::Picture& p = picture();
        qv::rotate(p.raster, intValue, qv::ParseColorString(utf8(strBgColor)), FImageQuality);
    });
}

// The four coordinates go to crop exactly as the script gave them; any ordering or clamping of the
// corners is left to crop.
HRESULT TqvImageObject::SetCutRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2)
{
    return guarded([&] { qv::crop(picture().raster, intX1, intY1, intX2, intY2); });
}

}  // namespace qvobject
