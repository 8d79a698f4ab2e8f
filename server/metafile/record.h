// A bounded reader over the bytes of one metafile record. Every read checks
// the bytes left; a record shorter than its fields say raises BadRecord, which
// the player catches to pass over that one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>

namespace qv::metafile {

class BadRecord : public std::exception {
public:
    const char* what() const noexcept override { return "Metafile record is not valid"; }
};

class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t size() const { return data_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    std::span<const std::uint8_t> data() const { return data_; }

    void seek(std::uint64_t offset)
    {
        if (offset > data_.size())
            throw BadRecord();
        pos_ = static_cast<std::size_t>(offset);
    }
    void skip(std::uint64_t count) { seek(pos_ + count); }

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

    // The next count bytes, which the reader then passes.
    std::span<const std::uint8_t> bytes(std::uint64_t count)
    {
        if (count > remaining())
            throw BadRecord();
        const auto view = data_.subspan(pos_, static_cast<std::size_t>(count));
        pos_ += static_cast<std::size_t>(count);
        return view;
    }
    // count bytes at an offset from the record's start, without moving.
    std::span<const std::uint8_t> bytesAt(std::uint64_t offset, std::uint64_t count) const
    {
        if (offset > data_.size() || count > data_.size() - offset)
            throw BadRecord();
        return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }
    // Whether count items of itemSize bytes remain.
    bool holds(std::uint64_t count, std::uint64_t itemSize) const
    {
        return itemSize == 0 || count <= remaining() / itemSize;
    }

private:
    void need(std::size_t n) const
    {
        if (n > remaining())
            throw BadRecord();
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace qv::metafile
