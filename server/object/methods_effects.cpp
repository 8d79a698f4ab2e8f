// Gradient and pixel effect members.
#include "object/image_object.h"

namespace qvobject {

HRESULT TqvImageObject::SetGradientStyle(LONG intGradientDirection, BSTR strStartColor, BSTR strEndColor)
{
    return notImplemented("SetGradientStyle");
}

HRESULT TqvImageObject::qvInvertColor()
{
    return notImplemented("qvInvertColor");
}

HRESULT TqvImageObject::qvAddColorNoise(LONG Amount)
{
    return notImplemented("qvAddColorNoise");
}

HRESULT TqvImageObject::qvAddMonoNoise(LONG Amount)
{
    return notImplemented("qvAddMonoNoise");
}

HRESULT TqvImageObject::qvSplitBlur(LONG Amount)
{
    return notImplemented("qvSplitBlur");
}

HRESULT TqvImageObject::qvGaussianBlur(LONG Amount)
{
    return notImplemented("qvGaussianBlur");
}

HRESULT TqvImageObject::qvMosaic(LONG intSize)
{
    return notImplemented("qvMosaic");
}

HRESULT TqvImageObject::qvSplitlight(LONG Amount)
{
    return notImplemented("qvSplitlight");
}

HRESULT TqvImageObject::qvTile(LONG Amount)
{
    return notImplemented("qvTile");
}

HRESULT TqvImageObject::qvEmboss()
{
    return notImplemented("qvEmboss");
}

HRESULT TqvImageObject::qvSolorize(LONG Amount)
{
    return notImplemented("qvSolorize");
}

HRESULT TqvImageObject::qvPosterize(LONG Amount)
{
    return notImplemented("qvPosterize");
}

HRESULT TqvImageObject::qvTrace(LONG intensity)
{
    return notImplemented("qvTrace");
}

}  // namespace qvobject
