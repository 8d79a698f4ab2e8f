// Reads Truevision Targa files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/raster.h"

namespace qv {

// Replaces target with the picture at 24 bits per pixel. Fails with
// "gbm_read_header failed." or "gbm_read_data failed.", leaving target
// unchanged.
void DecodeTga(const std::string& path, Raster& target);

// The same for a file already in memory; returns the picture.
Raster DecodeTgaData(std::span<const std::uint8_t> file);

}  // namespace qv
