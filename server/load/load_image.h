// Picture files into the working picture: loaded in one of three ways, or
// laid over it with an opacity and a key colour.
#pragma once

#include <string_view>

#include "adjust/sampling.h"
#include "base/raster.h"
#include "draw/picture.h"
#include "load/picture_file.h"

namespace qv {

enum class LoadMode {
    Paste,       // the file's picture at its own size onto the top-left of the
                 // working picture: what lies beyond its edges is dropped, what
                 // it does not cover is left alone
    ScaleToFit,  // scaled to the working picture's size by the sampling
    Replace,     // the working picture becomes the file's, at its size and, for
                 // BMP and greyscale JPEG files, its depth
};

// Reads a picture file into the working picture. A file its decoder refuses
// changes nothing, as does a failure while scaling; only a failure to paste
// raises an Error.
void loadInto(Picture& picture, const PictureFile& file, LoadMode mode, Sampling sampling);

// Lays a picture file over the working picture with its top-left pixel at
// (x, y), stretched by nearest neighbour to width x height when stretch is set
// and both are above 0. opacity runs from 0 (invisible) to 255 (opaque); a key
// colour string that is not blank leaves the file's pixels of that colour
// out. Out-of-range arguments are normalised (x beyond 0..W and y beyond 0..H
// become 0, width and height beyond 0..W and 0..H the room left, opacity
// beyond 0..255 becomes 255); every failure after that changes nothing and
// raises nothing.
void overlay(Raster& picture, const PictureFile& file, int x, int y, int width, int height, bool stretch,
             int opacity, std::string_view keyColor);

}  // namespace qv
