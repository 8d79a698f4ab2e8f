// Loading picture files into the working picture and laying them over it.
#include "adjust/load_image.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "adjust/resample.h"
#include "codecs/load_picture.h"
#include "base/color_string.h"

namespace qv {

namespace {

// A fresh picture read from the file; no pixels when nothing was read.
Raster readPicture(const std::string& path)
{
    Raster p;
    LoadPictureFile(path, p);
    return p;
}

// Mode 1: the file's picture one to one onto the top-left of the working
// picture, as far as both reach.
void paste(Raster& picture, Raster loaded)
{
    picture.convertTo24();
    loaded.convertTo24();
    const int columns = std::min(picture.width(), loaded.width());
    const int rows = std::min(picture.height(), loaded.height());
    for (int y = 0; y < rows; ++y)
        std::memcpy(picture.row(y), loaded.row(y), static_cast<std::size_t>(columns) * 3);
}

}  // namespace

void SetLoadImage(Picture& picture, const std::string& path, int mode, int quality)
{
    if (mode != 2 && mode != 3)
        mode = 1;
    if (!pictureFileExists(path))
        return;
    if (mode == 3) {
        LoadPictureFile(path, picture.raster, picture.state.brush.color);
        return;
    }
    Raster loaded = readPicture(path);
    if (loaded.empty())
        return;
    if (mode == 1) {
        paste(picture.raster, std::move(loaded));
        return;
    }
    try {
        picture.raster = ScaleRaster(loaded, picture.raster.width(), picture.raster.height(), quality);
    } catch (const std::exception&) {
        // A picture that cannot be scaled leaves the working picture as it was.
    }
}

void SetDrawImage(Raster& picture, const std::string& path, int x, int y, int width, int height,
                  bool stretch, int opacity, std::string_view keyColor)
{
    const int w = picture.width();
    const int h = picture.height();
    if (x < 0 || x > w)
        x = 0;
    if (y < 0 || y > h)
        y = 0;
    if (width < 0 || width > w)
        width = w - x;
    if (height < 0 || height > h)
        height = h - y;
    if (opacity < 0 || opacity > 255)
        opacity = 255;

    try {
        Raster loaded = readPicture(path);
        if (loaded.empty())
            return;
        if (stretch && width > 0 && height > 0) {
            Raster stretched(width, height);
            StretchNearest(loaded, stretched);
            loaded = std::move(stretched);
        }
        const bool useKey = !isBlankColorArgument(keyColor);
        BlendPicture(picture, loaded, x, y, opacity, ParseColorString(keyColor), useKey);
    } catch (const std::exception&) {
        // Reading, stretching and blending failures leave the picture alone.
    }
}

}  // namespace qv
