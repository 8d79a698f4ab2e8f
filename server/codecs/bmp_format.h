// Windows bitmap file layout: the 14-byte file header and the 40-byte
// information header.
#pragma once

#include <cstdint>

namespace qv::bmp {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCompressionNone = 0;

}  // namespace qv::bmp
