// Reads PNG files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

// Replaces target with the file's picture at 24 bits per pixel: 16-bit
// samples reduced to their high byte, gamma corrected for a display gamma of
// 2.0 (files without sRGB, bit depths 4 to 16), transparency composited over
// the file's background colour or black. Fails with "PNG file is not valid or
// corrupted", "png_create_read_struct failed", "png_create_info_struct
// failed", "Invalid color type for bit depth", "Invalid bit depth",
// "Interlace type not valid", "png_get_PLTE failed" or the PNG library's own
// message, leaving target unchanged.
void DecodePng(const FileHandle& file, Raster& target);

// The same for a file already in memory; returns the picture.
Raster DecodePngData(std::span<const std::uint8_t> file);

// A PNG picture with its alpha channel, as icons embed them: rows top to
// bottom, 4 bytes a pixel in blue, green, red, alpha order; no gamma
// correction. Fails as DecodePngData does.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};
RgbaPicture DecodePngRgba(std::span<const std::uint8_t> file);

}  // namespace qv
