// Members that load picture files into the working picture or lay them over it.
#include "object/image_object.h"

namespace qvobject {

HRESULT TqvImageObject::SetLoadImage(BSTR strImageFile, LONG intLoadMode)
{
    return notImplemented("SetLoadImage");
}

HRESULT TqvImageObject::SetDrawImage(BSTR strImageFile, LONG intX, LONG intY, LONG intWidth, LONG intHeight, VARIANT_BOOL IsStretch, LONG intTransparence, BSTR strTransparence)
{
    return notImplemented("SetDrawImage");
}

}  // namespace qvobject
