// Device-independent bitmaps as metafile records carry them: an information
// header, a colour table (colours, or 16-bit indices into the selected
// palette) and the pixel rows.
//
// Accepted: the 12-byte core header and headers of 40 bytes or more; 1, 4, 8,
// 16, 24 and 32 bits per pixel; no compression, bit fields, RLE8 and RLE4.
// Pixel data shorter than the bitmap leaves the missing rows black. Other
// compressions, a zero size and a size past the pixel ceiling raise
// BadRecord.
#pragma once

#include <cstdint>
#include <span>

#include "metafile/limits.h"
#include "metafile/objects.h"
#include "metafile/player.h"

namespace qv::metafile {

constexpr int kDibRgbColors = 0;
constexpr int kDibPaletteColors = 1;

// info: the header and colour table; bits: the pixel rows. The result is
// top-down; the bitmap's alpha is kept for 32-bit pixels.
Bitmap decodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, int colorUsage,
                 const Palette& palette, WorkBudget& budget);

// A bitmap whose pixel rows follow its header and colour table directly.
Bitmap decodePackedDib(std::span<const std::uint8_t> packed, int colorUsage, const Palette& palette,
                       WorkBudget& budget);

// A device-dependent bitmap of the old Windows metafile blits: type, width,
// height, bytes per row, planes and bits per pixel, then the rows top down.
// One plane of 1, 4, 8, 24 or 32 bits per pixel is read: monochrome bits
// are 0 for foreground and 1 for background, 4-bit pixels index the 16
// standard colours, 8-bit pixels the palette. Other layouts raise BadRecord.
Bitmap decodeDeviceBitmap(std::span<const std::uint8_t> bitmap, Color foreground, Color background,
                          const Palette& palette, WorkBudget& budget);

// Whether a bitmap header describes rows stored bottom-up.
bool dibIsBottomUp(std::span<const std::uint8_t> info);

}  // namespace qv::metafile
