// Per-channel maps for 24-bit rasters: a 256-entry table applied to every
// channel byte of every pixel (row padding is left alone).
#pragma once

#include "base/raster.h"
#include "kernels/table_lookup.h"

namespace qv {

using ChannelTable = ByteTable;

// Applies table in place to a 24-bit raster.
void applyChannelTable(Raster& raster, const ChannelTable& table);

}  // namespace qv
