// A bounded reader over bytes in memory: every read checks the bytes left and
// fails with the reader's message instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace qv {

class ByteReader {
public:
    // failure: the message every read past the end raises.
    ByteReader(std::span<const std::uint8_t> data, std::string failure)
        : data_(data), failure_(std::move(failure))
    {
    }

    std::size_t size() const { return data_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

    // Moves to an absolute offset; the end itself is allowed.
    void seek(std::uint64_t offset)
    {
        if (offset > data_.size())
            fail();
        pos_ = static_cast<std::size_t>(offset);
    }
    void skip(std::uint64_t count)
    {
        if (count > remaining())
            fail();
        pos_ += static_cast<std::size_t>(count);
    }

    std::uint8_t u8()
    {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16le()
    {
        need(2);
        const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t u32le()
    {
        need(4);
        const std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) |
                                (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                                (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }

    // A view of the next count bytes, which the reader then passes.
    std::span<const std::uint8_t> bytes(std::uint64_t count)
    {
        if (count > remaining())
            fail();
        const auto view = data_.subspan(pos_, static_cast<std::size_t>(count));
        pos_ += static_cast<std::size_t>(count);
        return view;
    }
    // The bytes from the current position to the end, without moving.
    std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }

    [[noreturn]] void fail() const { throw Error(failure_); }

private:
    void need(std::size_t n) const
    {
        if (n > remaining())
            fail();
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string failure_;
};

}  // namespace qv
