// Reads JPEG files.
#pragma once

#include <cstdint>
#include <span>

#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Replaces target with the file's picture: 24 bits per pixel for colour
// files (CMYK and YCCK converted to RGB), 8 bits with a table of 236 evenly
// spaced greys, dithered, for greyscale files. Fails with "JPEG error #%d"
// (the JPEG library's message code), leaving target unchanged.
void DecodeJpeg(const FileHandle& file, Raster& target);

// The same for a file already in memory; returns the picture.
Raster DecodeJpegData(std::span<const std::uint8_t> file);

}  // namespace qv
