// Reads Windows bitmap files.
#pragma once

#include <cstdint>
#include <span>

#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Replaces target with the file's picture at the file's own depth and colour
// table (run-length files at 24 bits). Fails with "Bitmap image is not
// valid", leaving target unchanged.
void DecodeBmp(const FileHandle& file, Raster& target);

// The same for a file already in memory; returns the picture.
Raster DecodeBmpData(std::span<const std::uint8_t> file);

}  // namespace qv
