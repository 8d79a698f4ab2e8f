// Reads ZSoft PCX files and DCX files (PCX pages behind a page table).
#pragma once

#include <cstdint>
#include <span>

#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Replace target with the picture at 24 bits per pixel (for DCX, the first
// page's). Fail with "gbm_read_header failed." or "gbm_read_data failed.";
// DecodeDcx also with "The DCX file header is not valid". Target is left
// unchanged on failure.
void DecodePcx(const FileHandle& file, Raster& target);
void DecodeDcx(const FileHandle& file, Raster& target);

// The same for files already in memory; return the picture.
Raster DecodePcxData(std::span<const std::uint8_t> file);
Raster DecodeDcxData(std::span<const std::uint8_t> file);

}  // namespace qv
