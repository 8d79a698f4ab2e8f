// Paints horizontal runs of one colour into a 24-bit raster, clipped. The
// shapes of the rasteriser reduce to these runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/color.h"
#include "base/error.h"
#include "base/raster.h"

namespace qv {

class SpanPainter {
public:
    SpanPainter(Raster& raster, Color color)
    {
        if (raster.format() != PixelFormat::Bgr24)
            throw Error("Raster is not 24 bits per pixel");
        data_ = raster.data();
        stride_ = raster.stride();
        width_ = raster.width();
        height_ = raster.height();
        bgr_[0] = static_cast<std::uint8_t>(blueOf(color));
        bgr_[1] = static_cast<std::uint8_t>(greenOf(color));
        bgr_[2] = static_cast<std::uint8_t>(redOf(color));
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // Pixels first..last (inclusive) of row y; what lies outside is dropped.
    void span(std::int64_t y, std::int64_t first, std::int64_t last) const
    {
        if (y < 0 || y >= height_)
            return;
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, width_ - 1);
        if (first > last)
            return;
        std::uint8_t* p = data_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(first) * 3;
        for (std::int64_t x = first; x <= last; ++x, p += 3) {
            p[0] = bgr_[0];
            p[1] = bgr_[1];
            p[2] = bgr_[2];
        }
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t stride_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint8_t bgr_[3] = {0, 0, 0};
};

}  // namespace qv
