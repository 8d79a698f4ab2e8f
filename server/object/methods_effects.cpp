// Gradient and pixel effect members.
#include "effects/effects.h"
#include "effects/gradient_style.h"
#include "object/image_object.h"

namespace qvobject {

// The gradient gets the whole Picture, while each effect below works on its raster alone.
HRESULT TqvImageObject::SetGradientStyle(LONG intGradientDirection, BSTR strStartColor, BSTR strEndColor)
{
    return guarded(
        [&] { qv::paintGradient(picture(), intGradientDirection, utf8(strStartColor), utf8(strEndColor)); });
}

// Nothing is checked before picture(), so every effect needs a picture, unlike the range-checked
// adjust members.
HRESULT TqvImageObject::qvInvertColor()
{
    return guarded([&] { qv::invertColor(picture().raster); });
}

// Amount reaches the effect unchecked, so the effect function alone decides which values it
// accepts and what out-of-range values do.
HRESULT TqvImageObject::qvAddColorNoise(LONG Amount)
{
    return guarded([&] { qv::addColorNoise(picture().raster, Amount); });
}

HRESULT TqvImageObject::qvAddMonoNoise(LONG Amount)
{
    return guarded([&] { qv::addMonoNoise(picture().raster, Amount); });
}

HRESULT TqvImageObject::qvSplitBlur(LONG Amount)
{
    return guarded([&] { qv::splitBlur(picture().raster, Amount); });
}

HRESULT TqvImageObject::qvGaussianBlur(LONG Amount)
{
    return guarded([&] { qv::gaussianBlur(picture().raster, Amount); });
}

// intSize also passes through unchecked; how a zero or negative block size is treated is up to
// mosaic.
HRESULT TqvImageObject::qvMosaic(LONG intSize)
{
    return guarded([&] { qv::mosaic(picture().raster, intSize); });
}

HRESULT TqvImageObject::qvSplitlight(LONG Amount)
{
    return guarded([&] { qv::splitlight(picture().raster, Amount); });
}

HRESULT TqvImageObject::qvTile(LONG Amount)
{
    return guarded([&] { qv::tile(picture().raster, Amount); });
}

HRESULT TqvImageObject::qvEmboss()
{
    return guarded([&] { qv::emboss(picture().raster); });
}

HRESULT TqvImageObject::qvSolorize(LONG Amount)
{
    return guarded([&] { qv::solorize(picture().raster, Amount); });
}

HRESULT TqvImageObject::qvPosterize(LONG Amount)
{
    return guarded([&] { qv::posterize(picture().raster, Amount); });
}

// The intensity value goes straight to trace, as with the other effects.
HRESULT TqvImageObject::qvTrace(LONG intensity)
{
    return guarded([&] { qv::trace(picture().raster, intensity); });
}

}  // namespace qvobject
