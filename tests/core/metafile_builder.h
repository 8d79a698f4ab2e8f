// Small metafiles written by the tests: a placeable Windows metafile or an
// enhanced metafile, record by record.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv::test {

// Little-endian: the low byte first. For example, 0x1234 is written as 34 12.
inline void putU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // The low word first, so the whole value is little-endian. For example, 0x12345678 is written
    // as 78 56 34 12.
    putU16(out, static_cast<std::uint16_t>(v));
    putU16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void putF32(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t v;
    // The float's bits are copied into an integer through memcpy, then written little-endian.
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

// Parameters are 16-bit words in the order they are stored (Windows metafile
// records keep most coordinates in reverse: y before x, bottom before top).
class WmfBuilder {
public:
    // The bounds and units per inch are only stored here; bytes() writes them into the header.
    WmfBuilder(int left, int top, int right, int bottom, int unitsPerInch)
        : left_(left),
          top_(top),
          right_(right),
          bottom_(bottom),
          inch_(unitsPerInch)
    {
    }

    WmfBuilder& record(std::uint16_t function, std::initializer_list<int> words)
    {
        return record(function, std::vector<int>(words));
    }
    WmfBuilder& record(std::uint16_t function, const std::vector<int>& words)
    {
        // The size counts 16-bit words: 2 for the size itself, 1 for the function, then one per
        // parameter. For example, two parameters give 5. Each parameter is cut to 16 bits, so -1
        // becomes 0xFFFF.
        putU32(records_, static_cast<std::uint32_t>(3 + words.size()));
        putU16(records_, function);
        for (int w : words)
            putU16(records_, static_cast<std::uint16_t>(w));
        ++count_;
        return *this;
    }
    // A record of raw bytes after the function word (padded to whole words).
    WmfBuilder& rawRecord(std::uint16_t function, std::vector<std::uint8_t> bytes)
    {
        // An odd length gets a zero byte so that the size in words is exact. For example, 5 bytes
        // become 6, giving a size of 3 + 3 = 6.
        if (bytes.size() % 2)
            bytes.push_back(0);
        putU32(records_, static_cast<std::uint32_t>(3 + bytes.size() / 2));
        putU16(records_, function);
        records_.insert(records_.end(), bytes.begin(), bytes.end());
        ++count_;
        return *this;
    }

    // Writes the header, then the records in the order they were added, then an end record unless
    // withEnd is false.
    std::vector<std::uint8_t> bytes(bool withEnd = true, std::uint16_t objects = 16) const
    {
        std::vector<std::uint8_t> out;
        putU32(out, 0x9AC6CDD7);
        putU16(out, 0);
        for (int v : {left_, top_, right_, bottom_})
            putU16(out, static_cast<std::uint16_t>(v));
        putU16(out, static_cast<std::uint16_t>(inch_));
        putU32(out, 0);
        std::uint16_t checksum = 0;
        // XOR of the first ten little-endian words, which are all 20 bytes written before this
        // field.
        for (std::size_t i = 0; i < 20; i += 2)
            checksum ^= static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8));
        putU16(out, checksum);
        putU16(out, 1);
        putU16(out, 9);
        putU16(out, 0x300);
        putU32(out, 0);
        // The object count in the header is the caller's value, 16 by default.
        putU16(out, objects);
        putU32(out, 0);
        putU16(out, 0);
        out.insert(out.end(), records_.begin(), records_.end());
        if (withEnd) {
            // The end record is 3 words with function 0. Leaving it out gives a file whose records
            // run to the end of the data.
            putU32(out, 3);
            putU16(out, 0);
        }
        return out;
    }

private:
    int left_, top_, right_, bottom_, inch_;
    std::vector<std::uint8_t> records_;
    int count_ = 0;
};

// The frame in 0.01 mm; a reference device of pixels and millimetres (by
// default 10 pixels to the millimetre, so that device pixels are picture
// pixels when the frame starts at 0).
class EmfBuilder {
public:
    // By default, 2540 pixels over 254 mm gives 10 pixels per millimetre. So a frame right of 1000
    // (10 mm, in 0.01 mm) spans 100 device pixels.
    EmfBuilder(int frameRight, int frameBottom, int deviceX = 2540, int deviceY = 2540,
               int millimetresX = 254, int millimetresY = 254)
        : frameRight_(frameRight),
          frameBottom_(frameBottom),
          deviceX_(deviceX),
          deviceY_(deviceY),
          mmX_(millimetresX),
          mmY_(millimetresY)
    {
    }

    EmfBuilder& record(std::uint32_t type, std::initializer_list<std::uint32_t> values)
    {
        return record(type, std::vector<std::uint32_t>(values));
    }
    EmfBuilder& record(std::uint32_t type, const std::vector<std::uint32_t>& values)
    {
        putU32(records_, type);
        // The size is in bytes and includes the 8 bytes of type and size. For example, three
        // values give 20.
        putU32(records_, static_cast<std::uint32_t>(8 + values.size() * 4));
        for (std::uint32_t v : values)
            putU32(records_, v);
        return *this;
    }
    EmfBuilder& rawRecord(std::uint32_t type, const std::vector<std::uint8_t>& body)
    {
        putU32(records_, type);
        // No padding is added: the size is 8 plus the body's length as given.
        putU32(records_, static_cast<std::uint32_t>(8 + body.size()));
        records_.insert(records_.end(), body.begin(), body.end());
        return *this;
    }

    // Writes a 108-byte header, then the added records, then a fixed closing record. The file size
    // and record count in the header stay 0.
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out;
        putU32(out, 1);
        putU32(out, 108);
        for (int i = 0; i < 4; ++i)
            putU32(out, 0);  // bounds
        // The frame runs from (0, 0) to the given right and bottom.
        for (int v : {0, 0, frameRight_, frameBottom_})
            putU32(out, static_cast<std::uint32_t>(v));
        putU32(out, 0x464D4520);
        putU32(out, 0x10000);
        putU32(out, 0);   // file size
        putU32(out, 0);   // records
        putU16(out, 64);  // handles
        putU16(out, 0);
        putU32(out, 0);
        putU32(out, 0);
        putU32(out, 0);
        for (int v : {deviceX_, deviceY_, mmX_, mmY_})
            putU32(out, static_cast<std::uint32_t>(v));
        // The fields above take 88 bytes, so five zero words fill the header to 108.
        while (out.size() < 108)
            putU32(out, 0);
        out.insert(out.end(), records_.begin(), records_.end());
        // A 20-byte record of type 14 always closes the file, after every added record.
        putU32(out, 14);
        putU32(out, 20);
        putU32(out, 0);
        putU32(out, 16);
        putU32(out, 20);
        return out;
    }

private:
    int frameRight_, frameBottom_, deviceX_, deviceY_, mmX_, mmY_;
    std::vector<std::uint8_t> records_;
};

}  // namespace qv::test
