// Reads icon files.
#pragma once

#include <cstdint>
#include <span>

#include "base/color.h"
#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Chooses one image of the icon file, gives target its size (top-left content
// kept, new area in fill, 24 bits per pixel) and draws it over target at
// (0, 0): through its AND mask, or with its alpha channel when it has one
// (32-bit images with alpha, PNG images). Fails with "Icon image is not
// valid", or a PNG reader's message for a PNG image, leaving target unchanged.
void DecodeIco(const FileHandle& file, Raster& target, Color fill);

// The same for a file already in memory.
void DecodeIcoData(std::span<const std::uint8_t> file, Raster& target, Color fill);

}  // namespace qv
