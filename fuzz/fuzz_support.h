// Shared by the picture reader fuzz targets: a small pixel ceiling, so that a
// header may claim large pictures without exhausting the fuzzer's memory, and
// a read of every byte of a decoded picture, so that the sanitizers see any
// row a decoder left outside its buffer.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "base/raster.h"

namespace qv::fuzz {

inline void limitPictureSize()
{
    static const bool limited = setenv("QV_MAX_PIXELS", "1000000", 1) == 0;
    (void)limited;
}

inline void readEveryPixel(const Raster& picture)
{
    std::uint32_t sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        for (std::size_t i = 0; i < picture.stride(); ++i)
            sum += row[i];
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
}

}  // namespace qv::fuzz
