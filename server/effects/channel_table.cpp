// Per-channel maps for 24-bit rasters, row by row through the byte table
// lookup.
#include "effects/channel_table.h"

namespace qv {

void applyChannelTable(Raster& raster, const ChannelTable& table)
{
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    for (int y = 0; y < raster.height(); ++y) {
        checkDeadline();
        std::uint8_t* p = raster.row(y);
        lookUpBytes(p, p, bytes, table);
    }
}

}  // namespace qv
