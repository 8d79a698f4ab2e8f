// Members that load picture files into the working picture or lay them over it.
// A path to no file that can be opened changes nothing and succeeds, with or
// without a picture; so do load modes 2 and 3 without a picture.
#include "load/load_image.h"
#include "load/picture_file.h"
#include "object/image_object.h"

namespace qvobject {

namespace {

// 2 scales to fit, 3 replaces; every other mode pastes.
qv::LoadMode loadModeOf(LONG intLoadMode)
{
    switch (intLoadMode) {
    case 2: return qv::LoadMode::ScaleToFit;
    case 3: return qv::LoadMode::Replace;
    default: return qv::LoadMode::Paste;
    }
}

}  // namespace

HRESULT TqvImageObject::SetLoadImage(BSTR strImageFile, LONG intLoadMode)
{
    return guarded([&] {
        const auto file = qv::PictureFile::open(filePath(strImageFile));
        if (!file)
            return;
        const qv::LoadMode mode = loadModeOf(intLoadMode);
        // Scaling and replacing swallow every failure, a missing picture among them.
        if (!hasPicture() && mode != qv::LoadMode::Paste)
            return;
        qv::loadInto(picture(), *file, mode, FImageQuality);
    });
}

HRESULT TqvImageObject::SetDrawImage(BSTR strImageFile, LONG intX, LONG intY, LONG intWidth, LONG intHeight,
                                     VARIANT_BOOL IsStretch, LONG intTransparence, BSTR strTransparence)
{
    return guarded([&] {
        if (const auto file = qv::PictureFile::open(filePath(strImageFile)))
            qv::overlay(picture().raster, *file, intX, intY, intWidth, intHeight, IsStretch != 0,
                        intTransparence, utf8(strTransparence));
    });
}

}  // namespace qvobject
