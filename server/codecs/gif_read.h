// Reads GIF files.
#pragma once

#include <cstdint>
#include <span>

#include "base/color.h"
#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Gives target the size of the file's first image (top-left content kept, new
// area in fill, 24 bits per pixel) and draws that image over it at (0, 0);
// pixels of the transparent colour are not drawn. Fails with "Unknown GIF
// version", "Unrecognized extension block: %.2x", "Wrong number of colors;
// must be a power of 2" or "Stream read error", leaving target unchanged.
void DecodeGif(const FileHandle& file, Raster& target, Color fill);

// The same for a file already in memory.
void DecodeGifData(std::span<const std::uint8_t> file, Raster& target, Color fill);

}  // namespace qv
