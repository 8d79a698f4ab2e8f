// Reads Truevision Targa files.
#pragma once

#include <cstdint>
#include <span>

#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Replaces target with the picture at 24 bits per pixel. Fails with
// "gbm_read_header failed." or "gbm_read_data failed.", leaving target
// unchanged.
void DecodeTga(const FileHandle& file, Raster& target);

// The same for a file already in memory; returns the picture.
Raster DecodeTgaData(std::span<const std::uint8_t> file);

}  // namespace qv
