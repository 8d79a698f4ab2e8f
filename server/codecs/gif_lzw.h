// GIF's variable-length LZW code for the image data of one picture, both
// directions: the decoder the reader uses and the encoder the writer uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/byte_sink.h"

namespace qv {

// Where the LZW data of one image stopped.
enum class LzwStop { EndCode, UnresolvableCode, EndOfData };

struct LzwResult {
    std::size_t pixels;  // how many pixels were set
    LzwStop stop;
};

// Variable-width LZW decoding of one image's data into pixels in stored
// order, code after code up to the End code: codes past the last pixel are
// followed through the table and dropped. Stops early at the end of the data
// or at a code that names no string yet. With no pixels to set (out may then
// be null) it only follows the codes, which checks an image that is not kept.
// Every string a code names was written out before, in full, when the code
// was defined (the previous code's string and one more pixel), so the table
// keeps where that was and decoding a code is one copy within the output.
LzwResult decodeLzw(const std::vector<std::uint8_t>& data, int minCodeSize, std::uint8_t* out,
                    std::size_t pixels);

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
    int current_ = -1;  // code of the current string; -1 when there is none

    // Strings of the table, (prefix code, pixel) -> code, by open addressing;
    // a slot holds its key plus one so that 0 marks a free slot.
    std::array<std::uint32_t, kSlots> keys_;
    std::array<std::uint16_t, kSlots> codes_;

    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::vector<std::uint8_t> data_;    // packed bytes not yet sent
    std::vector<std::uint8_t> blocks_;  // sub-blocks on their way to the sink
};

}  // namespace qv
