// Windows bitmap layout: the 14-byte file header, the information headers
// (12-byte core header, 40-byte header and its longer successors) and the
// compression codes.
#pragma once

#include <cstdint>

namespace qv::bmp {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Headers of this size and more carry the red, green and blue masks at byte
// 40; from 56 bytes on, the alpha mask follows them.
constexpr std::uint32_t kMaskHeaderSize = 52;
constexpr std::uint32_t kAlphaMaskHeaderSize = 56;

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;
constexpr std::uint32_t kCompressionAlphaBitFields = 6;

// Default channel masks of 16- and 32-bit pixels without bit fields.
constexpr std::uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;
constexpr std::uint32_t kRed888 = 0xFF0000, kGreen888 = 0x00FF00, kBlue888 = 0x0000FF;

}  // namespace qv::bmp
