// Per-channel maps for 24-bit rasters: a 256-entry table applied to every
// channel byte of every pixel (row padding is left alone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/raster.h"

namespace qv {

using ChannelTable = std::array<std::uint8_t, 256>;

// target[i] = table[source[i]] for i < bytes; source and target may be the
// same run. Uses vector byte permutes where the processor has them.
void mapChannels(const std::uint8_t* source, std::uint8_t* target, std::size_t bytes, const ChannelTable& table);

// Applies table in place to a 24-bit raster.
void applyChannelTable(Raster& raster, const ChannelTable& table);

// The ways mapChannels can run, for tests that hold each to the plain loop.
enum class TableLookup { Plain, Avx512Vbmi };
bool tableLookupAvailable(TableLookup way);
void mapChannelsWith(TableLookup way, const std::uint8_t* source, std::uint8_t* target, std::size_t bytes,
                     const ChannelTable& table);

}  // namespace qv
