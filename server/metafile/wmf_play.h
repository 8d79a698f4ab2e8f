// Playback of a placeable Windows metafile onto a picture: the window that
// the records set (the bounding box until they set one) is mapped onto the
// whole picture.
#pragma once

#include <cstdint>
#include <span>

#include "metafile/header.h"
#include "metafile/limits.h"
#include "base/raster.h"

namespace qv::metafile {

// Plays the records that follow the header. A record shorter than its fields
// or not understood is passed over; a record that reaches past the file, a
// record of fewer than three words and the end record stop playback. Escape
// records are never acted on. Stops early, keeping what was drawn, when the
// budget runs out.
void playWindowsMetafile(std::span<const std::uint8_t> file, const Header& header, Raster& picture,
                         WorkBudget& budget);

}  // namespace qv::metafile
