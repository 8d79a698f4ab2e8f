// Picture files into the working picture: loaded in one of three ways, or
// laid over it with an opacity and a key colour.
#pragma once

#include <string>
#include <string_view>

#include "base/color.h"
#include "draw/picture.h"
#include "base/raster.h"

namespace qv {

// Reads a picture file into the working picture. mode 1 pastes the file's
// picture at its own size onto the top-left of the working picture (what lies
// beyond its edges is dropped, what it does not cover is left alone); 2 scales
// it to the working picture's size as quality (FImageQuality) chooses; 3 makes
// it the working picture, at its size and, for BMP and greyscale JPEG files,
// its depth. Any other mode counts as 1. A missing file, an extension outside
// the table or a file its decoder refuses changes nothing, as does a failure
// while scaling; only a failure to copy in mode 1 raises an Error.
void SetLoadImage(Picture& picture, const std::string& path, int mode, int quality);

// Lays a picture file over the working picture with its top-left pixel at
// (x, y), stretched by nearest neighbour to width x height when stretch is set
// and both are above 0. opacity runs from 0 (invisible) to 255 (opaque); a key
// colour string that is not blank leaves the file's pixels of that colour
// out. Out-of-range arguments are normalised (x beyond 0..W and y beyond 0..H
// become 0, width and height beyond 0..W and 0..H the room left, opacity
// beyond 0..255 becomes 255); every failure after that changes nothing and
// raises nothing.
void SetDrawImage(Raster& picture, const std::string& path, int x, int y, int width, int height,
                  bool stretch, int opacity, std::string_view keyColor);

// Blends source over picture with its top-left pixel at (x, y): each channel
// becomes truncated(target x (255 - opacity) / 255) + truncated(source x
// opacity / 255), except where useKey is set and the source pixel is the key
// colour exactly; pixels falling outside picture are dropped. When anything
// lands on it, picture is brought to 24 bits first.
void BlendPicture(Raster& picture, const Raster& source, int x, int y, int opacity, Color key, bool useKey);

}  // namespace qv
