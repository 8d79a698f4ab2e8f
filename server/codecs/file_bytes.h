// Whole files read into memory for the decoders that parse them there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "draw/raster.h"

namespace qv {

class FileBytes {
public:
    // Reads the whole file; throws Error when it cannot be opened or read.
    explicit FileBytes(const std::string& path);

    std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }

private:
    PixelBuffer buffer_;
    std::size_t size_ = 0;
};

}  // namespace qv
