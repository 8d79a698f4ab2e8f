// Per-channel maps for 24-bit rasters: a 256-entry table applied to every
// channel byte of every pixel (row padding is left alone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "draw/raster.h"

namespace qv {

using ChannelTable = std::array<std::uint8_t, 256>;

inline void mapChannels(const std::uint8_t* source, std::uint8_t* target, std::size_t bytes,
                        const ChannelTable& table)
{
    for (std::size_t i = 0; i < bytes; ++i)
        target[i] = table[source[i]];
}

// Applies table in place to a 24-bit raster.
inline void applyChannelTable(Raster& raster, const ChannelTable& table)
{
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    for (int y = 0; y < raster.height(); ++y) {
        std::uint8_t* p = raster.row(y);
        mapChannels(p, p, bytes, table);
    }
}

}  // namespace qv
