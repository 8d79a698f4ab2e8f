// Contrast, darkness and grey: integer arithmetic on each channel on its own
// (contrast, darkness: one 256-entry table for every byte) or on each pixel.
#include <cstdint>
#include <cstdlib>

#include "adjust/color_adjust.h"
#include "draw/color.h"

namespace qv {

namespace {

bool acceptedPercent(int value)
{
    return value != 0 && value >= -100 && value <= 100;
}

void mapBytes(Raster& picture, const std::uint8_t (&table)[256])
{
    picture.convertTo24();
    const std::size_t bytes = static_cast<std::size_t>(picture.width()) * 3;
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* p = picture.row(y);
        for (std::size_t i = 0; i < bytes; ++i)
            p[i] = table[p[i]];
    }
}

}  // namespace

void SetContrast(Raster& picture, int value)
{
    if (!acceptedPercent(value))
        return;
    // Mid-grey is 127; the quotient is truncated toward zero.
    std::uint8_t table[256];
    for (int c = 0; c < 256; ++c) {
        const int d = std::abs(127 - c) * value / 255;
        table[c] = static_cast<std::uint8_t>(clampByte(c > 127 ? c + d : c - d));
    }
    mapBytes(picture, table);
}

void SetDarkness(Raster& picture, int value)
{
    if (!acceptedPercent(value))
        return;
    std::uint8_t table[256];
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<std::uint8_t>(clampByte(c - c * value / 255));
    mapBytes(picture, table);
}

void SetGray(Raster& picture)
{
    picture.convertTo24();
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const auto g = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8);
            p[0] = p[1] = p[2] = g;
        }
    }
}

}  // namespace qv
