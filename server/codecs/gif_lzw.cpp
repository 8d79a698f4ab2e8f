// GIF LZW: decoding by copies within the output; coding by greedy matching,
// codes packed least significant bit first, 255-byte data sub-blocks.
#include "codecs/gif_lzw.h"

#include <algorithm>
#include <cstring>

#include "codecs/gif_format.h"

namespace qv {

namespace {

constexpr int kMaxCodes = 1 << gif::kMaxCodeWidth;

// Copies a string from earlier in the output, which ends at or before `to`.
// Most strings are a few pixels long: where the output has room past the
// string, it moves in whole 8-byte words, the bytes past its end written
// over later; the bytes it reads within the string were all written before.
inline void copyString(std::uint8_t* to, const std::uint8_t* from, std::size_t n, const std::uint8_t* end)
{
    if (static_cast<std::size_t>(end - to) >= n + 8) {
        for (std::size_t i = 0; i < n; i += 8)
            std::memcpy(to + i, from + i, 8);
        return;
    }
    std::memmove(to, from, n);
}

// Packed bytes are sent in runs of whole sub-blocks.
constexpr std::size_t kSendThreshold = 64 * gif::kMaxSubBlock;

std::uint32_t slotOf(std::uint32_t key)
{
    return (key * 0x9E3779B1u) >> 19;  // 13 bits: 8192 slots
}

}  // namespace

// Variable-width LZW decoding of one image's data into pixels in stored
// order, code after code up to the End code: codes past the last pixel are
// followed through the table and dropped. Stops early at the end of the data
// or at a code that names no string yet. With no pixels to set (out may then
// be null) it only follows the codes, which checks an image that is not kept.
// Every string a code names was written out before, in full, when the code
// was defined (the previous code's string and one more pixel), so the table
// keeps where that was and decoding a code is one copy within the output.
LzwResult decodeLzw(const std::vector<std::uint8_t>& data, int minCodeSize, std::uint8_t* out,
                    std::size_t pixels)
{
    std::vector<std::size_t> offset(pixels > 0 ? kMaxCodes : 0);
    std::vector<std::uint16_t> length(pixels > 0 ? kMaxCodes : 0);

    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = minCodeSize + 1;
    int next = endCode + 1;
    bool havePrevious = false;
    std::size_t previousAt = 0;
    std::size_t previousLength = 0;

    std::uint32_t bitBuffer = 0;
    int bitCount = 0;
    std::size_t in = 0;
    std::size_t pos = 0;
    for (;;) {
        while (bitCount < codeSize && in < data.size()) {
            bitBuffer |= static_cast<std::uint32_t>(data[in++]) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize)
            return {pos, LzwStop::EndOfData};
        const int code = static_cast<int>(bitBuffer & ((1u << codeSize) - 1));
        bitBuffer >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode) {
            codeSize = minCodeSize + 1;
            next = endCode + 1;
            havePrevious = false;
            continue;
        }
        if (code == endCode)
            return {pos, LzwStop::EndCode};
        if (code > clearCode && (!havePrevious || code > next))
            return {pos, LzwStop::UnresolvableCode};

        if (pos < pixels) {
            std::size_t stringLength = 1;
            if (code < clearCode)
                out[pos] = static_cast<std::uint8_t>(code);
            else
                stringLength = code < next ? length[code] : previousLength + 1;

            const std::size_t written = std::min(stringLength, pixels - pos);
            if (code > clearCode && code < next) {
                copyString(out + pos, out + offset[code], written, out + pixels);
            } else if (code == next) {
                // The code being defined: the previous string, which ends right
                // before pos, and that string's first pixel.
                const std::size_t copied = std::min(previousLength, written);
                copyString(out + pos, out + previousAt, copied, out + pixels);
                if (copied < written)
                    out[pos + copied] = out[previousAt];
            }
            if (havePrevious && next < kMaxCodes) {
                offset[next] = previousAt;
                length[next] = static_cast<std::uint16_t>(previousLength + 1);
            }
            previousAt = pos;
            previousLength = stringLength;
            pos += written;
        }

        if (havePrevious && next < kMaxCodes) {
            ++next;
            if (next == (1 << codeSize) && codeSize < gif::kMaxCodeWidth)
                ++codeSize;
        }
        havePrevious = true;
    }
}

GifLzwEncoder::GifLzwEncoder(int minCodeSize, ByteSink& sink)
    : minCodeSize_(minCodeSize),
      clearCode_(1u << minCodeSize),
      endCode_((1u << minCodeSize) + 1),
      sink_(sink)
{
    data_.reserve(kSendThreshold + gif::kMaxSubBlock);
    startTable();
    putCode(clearCode_);
}

void GifLzwEncoder::startTable()
{
    keys_.fill(kEmptySlot);
    width_ = minCodeSize_ + 1;
    nextCode_ = clearCode_ + 2;
}

void GifLzwEncoder::putCode(unsigned code)
{
    bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
        data_.push_back(static_cast<std::uint8_t>(bits_));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
    if (data_.size() >= kSendThreshold)
        flushSubBlocks(false);
}

void GifLzwEncoder::add(const std::uint8_t* indexes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned pixel = indexes[i];
        if (current_ < 0) {
            current_ = static_cast<int>(pixel);
            continue;
        }
        const std::uint32_t key = ((static_cast<std::uint32_t>(current_) << 8) | pixel) + 1;
        std::uint32_t slot = slotOf(key);
        bool found = false;
        while (keys_[slot] != kEmptySlot) {
            if (keys_[slot] == key) {
                found = true;
                break;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        if (found) {
            current_ = codes_[slot];
            continue;
        }
        putCode(static_cast<unsigned>(current_));
        const unsigned added = nextCode_++;
        keys_[slot] = key;
        codes_[slot] = static_cast<std::uint16_t>(added);
        if (added == gif::kLastTableCode) {
            putCode(pixel);
            putCode(clearCode_);
            startTable();
            current_ = -1;
            continue;
        }
        if (added == (1u << width_))
            ++width_;
        current_ = static_cast<int>(pixel);
    }
}

void GifLzwEncoder::finish()
{
    if (current_ >= 0)
        putCode(static_cast<unsigned>(current_));
    // A decoder counts the last code's table entry before it reads the End
    // code, so when that entry fills the current width the End code is read
    // one bit wider; writing it so keeps its last bit inside the data.
    if (nextCode_ == (1u << width_) && width_ < gif::kMaxCodeWidth)
        ++width_;
    putCode(endCode_);
    if (bitCount_ > 0) {
        data_.push_back(static_cast<std::uint8_t>(bits_));
        bits_ = 0;
        bitCount_ = 0;
    }
    flushSubBlocks(true);
    const std::uint8_t terminator = 0;
    sink_.write(&terminator, 1);
}

void GifLzwEncoder::flushSubBlocks(bool all)
{
    std::vector<std::uint8_t>& blocks = blocks_;
    blocks.clear();
    std::size_t at = 0;
    while (data_.size() - at >= gif::kMaxSubBlock || (all && at < data_.size())) {
        const std::size_t n = std::min(gif::kMaxSubBlock, data_.size() - at);
        blocks.push_back(static_cast<std::uint8_t>(n));
        blocks.insert(blocks.end(), data_.begin() + static_cast<std::ptrdiff_t>(at),
                      data_.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(at));
    if (!blocks.empty())
        sink_.write(blocks.data(), blocks.size());
}

}  // namespace qv
