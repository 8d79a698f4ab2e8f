// GIF file layout: the blocks and LZW limits the writer uses.
#pragma once

#include <cstdint>

namespace qv::gif {

constexpr char kSignature87a[6] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

// Logical screen packed fields: global colour table present.
constexpr std::uint8_t kGlobalTablePresent = 0x80;

// Image sizes are 16-bit fields.
constexpr int kMaxDimension = 0xFFFF;

// LZW: codes are at most 12 bits wide; the writer starts a new table right
// after the table receives this code.
constexpr int kMaxCodeWidth = 12;
constexpr int kLastTableCode = 4094;

// Image data goes out in sub-blocks of at most this many bytes, each after
// its length byte, and ends with a block of length 0.
constexpr std::size_t kMaxSubBlock = 255;

}  // namespace qv::gif
