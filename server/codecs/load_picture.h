// Reading picture files into a raster, with the decoder chosen by the file
// name's extension.
#pragma once

#include <string>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

// Reads the file into target as its decoder says: BMP, JPEG, PNG, TIFF, PCX,
// DCX and Targa files replace target; GIF, icon and metafile pictures give
// target their size (top-left content kept, new area in fill) and are drawn
// over it. The extension is the last path component's text from its last
// full stop on, compared without regard to case. Never fails: a missing file,
// an extension outside the table or a decoder failure leave target as it was
// (a fresh target then still has no pixels).
void LoadPictureFile(const std::string& path, Raster& target, Color fill = kWhite);

// Whether path names a regular file: what LoadPictureFile checks first.
bool pictureFileExists(const std::string& path);

// The extension LoadPictureFile looks up, in upper case with its full stop
// (".JPG"), or "" when the last path component has no full stop.
std::string pictureExtension(const std::string& path);

}  // namespace qv
