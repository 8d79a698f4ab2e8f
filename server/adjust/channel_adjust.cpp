// Contrast, darkness and grey: integer arithmetic on each channel on its own
// (contrast, darkness: one 256-entry table for every byte) or on each pixel.
#include <cstdint>
#include <cstdlib>

#include "adjust/color_adjust.h"
#include "adjust/pixel_kernels.h"
#include "base/color.h"
#include "kernels/table_lookup.h"

namespace qv {

namespace {

void mapChannels(Raster& picture, const ByteTable& table)
{
    picture.convertTo24();
    const std::size_t bytes = static_cast<std::size_t>(picture.width()) * 3;
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        std::uint8_t* row = picture.row(y);
        lookUpBytes(row, row, bytes, table);
    }
}

}  // namespace

void adjustContrast(Raster& picture, int value)
{
    // Mid-grey is 127; the quotient is truncated toward zero.
    ByteTable table;
    for (int c = 0; c < 256; ++c) {
        const int d = std::abs(127 - c) * value / 255;
        table[c] = static_cast<std::uint8_t>(clampByte(c > 127 ? c + d : c - d));
    }
    mapChannels(picture, table);
}

void adjustDarkness(Raster& picture, int value)
{
    ByteTable table;
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<std::uint8_t>(clampByte(c - c * value / 255));
    mapChannels(picture, table);
}

void makeGray(Raster& picture)
{
    picture.convertTo24();
    const auto width = static_cast<std::size_t>(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        GreyPixels(picture.row(y), width);
    }
}

}  // namespace qv
