// GIF LZW coding: greedy matching, codes packed least significant bit first,
// 255-byte data sub-blocks.
#include "codecs/gif_lzw.h"

#include <algorithm>

#include "codecs/gif_format.h"

namespace qv {

namespace {

// Packed bytes are sent in runs of whole sub-blocks.
constexpr std::size_t kSendThreshold = 64 * gif::kMaxSubBlock;

std::uint32_t slotOf(std::uint32_t key)
{
    return (key * 0x9E3779B1u) >> 19;   // 13 bits: 8192 slots
}

}  // namespace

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
