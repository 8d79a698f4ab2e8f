// Loading picture files into the working picture and laying them over it.
#include "load/load_image.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "adjust/blend_picture.h"
#include "adjust/resample.h"
#include "base/color_string.h"

namespace qv {

namespace {

// Pasting: the file's picture one to one onto the top-left of the working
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

void loadInto(Picture& picture, const PictureFile& file, LoadMode mode, Sampling sampling)
{
    if (mode == LoadMode::Replace) {
        file.readInto(picture.raster, picture.state.brush.color);
        return;
    }
    Raster loaded = file.read();
    if (loaded.empty())
        return;
    if (mode == LoadMode::Paste) {
        paste(picture.raster, std::move(loaded));
        return;
    }
    try {
        picture.raster = ScaleRaster(loaded, picture.raster.width(), picture.raster.height(), sampling);
    } catch (const std::exception&) {
        // A picture that cannot be scaled leaves the working picture as it was.
    }
}

void overlay(Raster& picture, const PictureFile& file, int x, int y, int width, int height, bool stretch,
             int opacity, std::string_view keyColor)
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
        Raster loaded = file.read();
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
