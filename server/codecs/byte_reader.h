// A bounded reader over little-endian bytes in memory: every read, seek and
// length is checked against the bytes left, and what would pass the end raises
// the reader's failure instead. Decoders fail with an Error of their own
// message (ByteReader); the metafile player raises its own exception to pass
// over one bad record (see metafile/record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "base/error.h"

namespace qv {

// Failure: a type whose raise() is [[noreturn]].
template <class Failure>
class BoundedReader {
public:
    explicit BoundedReader(std::span<const std::uint8_t> data, Failure failure = {})
        : data_(data),
          failure_(std::move(failure))
    {
    }

    std::size_t size() const { return data_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    std::span<const std::uint8_t> data() const { return data_; }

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
    std::uint16_t u16()
    {
        need(2);
        const auto v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32()
    {
        need(4);
        const std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) |
                                (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                                (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32()
    {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // A view of the next count bytes, which the reader then passes.
    std::span<const std::uint8_t> bytes(std::uint64_t count)
    {
        if (count > remaining())
            fail();
        const auto view = data_.subspan(pos_, static_cast<std::size_t>(count));
        pos_ += static_cast<std::size_t>(count);
        return view;
    }
    // count bytes at an offset from the start, without moving.
    std::span<const std::uint8_t> bytesAt(std::uint64_t offset, std::uint64_t count) const
    {
        if (offset > data_.size() || count > data_.size() - offset)
            fail();
        return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }
    // The bytes from the current position to the end, without moving.
    std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }
    // Whether count items of itemSize bytes remain.
    bool holds(std::uint64_t count, std::uint64_t itemSize) const
    {
        return itemSize == 0 || count <= remaining() / itemSize;
    }

    [[noreturn]] void fail() const { failure_.raise(); }

private:
    void need(std::size_t n) const
    {
        if (n > remaining())
            fail();
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    Failure failure_;
};

// The failure of a decoder: an Error with the decoder's message.
class ErrorMessage {
public:
    ErrorMessage(const char* message) : message_(message) {}
    ErrorMessage(std::string message) : message_(std::move(message)) {}
    [[noreturn]] void raise() const { throw Error(message_); }

private:
    std::string message_;
};

using ByteReader = BoundedReader<ErrorMessage>;

}  // namespace qv
