// Reading WMF and EMF pictures: the metafile is recognised and sized (see
// header.h), the target is given that size by the resizing rule
// (top-left content kept, new area in the fill colour, 24 bits per pixel),
// and the records are played over it; what they do not paint keeps the
// target's pixels.
//
// Tolerated: records the player does not know, damaged records (passed
// over), a missing end record, playback that runs out of its work allowance
// (the picture keeps what was drawn). Fails with "Metafile is not valid" when
// the file is neither an enhanced nor a placeable Windows metafile; the
// target is then unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/color.h"
#include "base/raster.h"

namespace qv {

void DecodeMetafile(const std::string& path, Raster& target, Color fill);

// The same for a metafile already in memory.
void DecodeMetafileData(std::span<const std::uint8_t> file, Raster& target, Color fill);

}  // namespace qv
