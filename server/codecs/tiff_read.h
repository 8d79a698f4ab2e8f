// Reads TIFF files (the first page).
#pragma once

#include <cstdint>
#include <span>

#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Replaces target with the file's first page at 24 bits per pixel, reading the
// file through a mapping. Fails with "Cannot map the file", the name of a
// library call that failed ("TIFFOpen", "TIFFReadEncodedStrip", ...), "Bits
// per sample not specified", "LZW compression not supported" or "Unsupported
// compression tag, %d", leaving target unchanged.
void DecodeTiff(const FileHandle& file, Raster& target);

// The same for a file already in memory; returns the picture.
Raster DecodeTiffData(std::span<const std::uint8_t> file);

}  // namespace qv
