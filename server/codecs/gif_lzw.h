// GIF's variable-length LZW coder for the image data of one picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/byte_sink.h"

namespace qv {

// Codes one continuous sequence of pixel indexes, given in pieces, into the
// data sub-blocks of a GIF image, and ends them with a block of length 0.
// The first code is a Clear; codes start one bit wider than the minimum code
// size and grow by a bit right after the table receives code 2^width, up to 12
// bits; right after the table receives code 4094 the encoder writes the code
// of the next pixel alone, a Clear, and starts a new table. The End code is
// written at the width a decoder reads it with.
class GifLzwEncoder {
public:
    // minCodeSize is 2 to 8; every index must be below 2^minCodeSize.
    GifLzwEncoder(int minCodeSize, ByteSink& sink);
    GifLzwEncoder(const GifLzwEncoder&) = delete;
    GifLzwEncoder& operator=(const GifLzwEncoder&) = delete;

    void add(const std::uint8_t* indexes, std::size_t count);
    // Writes the last codes, the rest of the data and the closing block.
    void finish();

private:
    static constexpr std::uint32_t kSlots = 8192;
    static constexpr std::uint32_t kEmptySlot = 0;

    void startTable();
    void putCode(unsigned code);
    void flushSubBlocks(bool all);

    const int minCodeSize_;
    const unsigned clearCode_;
    const unsigned endCode_;
    ByteSink& sink_;

    int width_ = 0;
    unsigned nextCode_ = 0;
    int current_ = -1;   // code of the current string; -1 when there is none

    // Strings of the table, (prefix code, pixel) -> code, by open addressing;
    // a slot holds its key plus one so that 0 marks a free slot.
    std::array<std::uint32_t, kSlots> keys_;
    std::array<std::uint16_t, kSlots> codes_;

    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::vector<std::uint8_t> data_;     // packed bytes not yet sent
    std::vector<std::uint8_t> blocks_;   // sub-blocks on their way to the sink
};

}  // namespace qv
