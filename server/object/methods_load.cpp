// Members that load picture files into the working picture or lay them over it.
// A path to no file changes nothing and succeeds, with or without a picture;
// so do load modes 2 and 3 without a picture.
#include "adjust/load_image.h"
#include "codecs/load_picture.h"
#include "object/image_object.h"

namespace qvobject {

HRESULT TqvImageObject::SetLoadImage(BSTR strImageFile, LONG intLoadMode)
{
    return guarded([&] {
        const std::string file = filePath(strImageFile);
        if (!qv::pictureFileExists(file))
            return;
        // Modes 2 and 3 swallow every failure, a missing picture among them.
        if (!hasPicture() && (intLoadMode == 2 || intLoadMode == 3))
            return;
        qv::SetLoadImage(picture(), file, intLoadMode, FImageQuality);
    });
}

HRESULT TqvImageObject::SetDrawImage(BSTR strImageFile, LONG intX, LONG intY, LONG intWidth, LONG intHeight, VARIANT_BOOL IsStretch, LONG intTransparence, BSTR strTransparence)
{
    return guarded([&] {
        const std::string file = filePath(strImageFile);
        if (qv::pictureFileExists(file))
            qv::SetDrawImage(picture().raster, file, intX, intY, intWidth, intHeight, IsStretch != 0,
                             intTransparence, utf8(strTransparence));
    });
}

}  // namespace qvobject
