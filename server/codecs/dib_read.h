// Device-independent bitmaps as bitmap files and icon images hold them: the
// information header, the colour table and the pixel data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/byte_reader.h"
#include "base/color.h"
#include "base/raster.h"

namespace qv::dib {

struct Header {
    std::uint32_t headerSize = 0;
    int width = 0;
    int height = 0;  // rows stored, always positive
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;  // 0: rows of 4-byte-aligned length times the height
    std::uint32_t colorsUsed = 0;
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;  // 16 and 32 bits only

    bool isCore() const;
    bool isRunLength() const;
    // Bytes of one stored row of uncompressed pixels.
    std::uint64_t rowBytes() const;
    // Whether 16- and 32-bit pixels have the masks of a raster format (5-5-5,
    // 8-8-8); true at the other depths.
    bool hasStandardMasks() const;
};

// Reads the information header at the reader's position, and the colour
// masks that follow a short header with bit fields. Accepts the core header
// and headers of 40 bytes or more with one plane, the depths 1, 4, 8, 16, 24
// and 32, no compression, RLE8 and RLE4 (bottom-up only) and bit fields (16
// and 32 bits); anything else raises the reader's failure.
Header readHeader(ByteReader& in);

// Reads the colour table that follows the header: colours-used entries, or
// 2^depth when that field is 0 and the depth is 8 bits or less. Returns the
// entries the depth can index; the rest are passed over.
std::vector<Color> readColorTable(ByteReader& in, const Header& header);

// The format of the raster that decodePixels makes from uncompressed pixel
// data; with standard masks it copies the stored rows one to one into it.
PixelFormat storedFormat(const Header& header);

// Turns pixel data into a new raster. Uncompressed and bit-field pixels keep
// the file's depth where a raster format holds them (indexed 1, 4, 8 bits,
// 5-5-5, 24 bits, 8-8-8 in 32 bits) and become 24 bits otherwise; run-length
// data becomes 24 bits. Data shorter than the picture leaves the missing
// pixels 0 (black, or colour-table entry 0).
Raster decodePixels(std::span<const std::uint8_t> data, const Header& header, std::vector<Color> table);

}  // namespace qv::dib
