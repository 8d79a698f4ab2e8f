// Playback of an enhanced metafile onto a picture: the frame of its header,
// in the reference device's pixels, is mapped onto the whole picture.
#pragma once

#include <cstdint>
#include <span>

#include "metafile/header.h"
#include "metafile/limits.h"
#include "base/raster.h"

namespace qv::metafile {

// Plays the records from the start of the file. A record shorter than its
// fields or not understood is passed over; a record whose size is not a
// multiple of 4, below 8 or past the file, and the end record, stop
// playback. Comments (including embedded drawing records of other kinds) and
// escapes are never acted on. Stops early, keeping what was drawn, when the
// budget runs out.
void playEnhancedMetafile(std::span<const std::uint8_t> file, const Header& header, Raster& picture,
                          WorkBudget& budget);

}  // namespace qv::metafile
