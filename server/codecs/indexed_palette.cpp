// Colour tables of indexed pictures, trimmed or filled to the pixel depth.
#include "codecs/indexed_palette.h"

#include <algorithm>

namespace qv {

namespace {

// The highest index that any pixel of the raster uses.
unsigned highestIndex(const Raster& picture)
{
    const int bits = picture.bitsPerPixel();
    const std::size_t used = usedRowBytes(picture.width(), bits);
    const unsigned tailBits = static_cast<unsigned>(used * 8 -
                                                    static_cast<std::size_t>(picture.width()) * bits);
    unsigned highest = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        if (bits == 8) {
            highest = std::max<unsigned>(highest, *std::max_element(row, row + used));
            continue;
        }
        // Packed pixels: the bits past the last pixel of the row are no pixel.
        for (std::size_t i = 0; i < used; ++i) {
            unsigned byte = row[i];
            if (i + 1 == used)
                byte &= (0xFFu << tailBits) & 0xFFu;
            if (bits == 4)
                highest = std::max({highest, byte >> 4, byte & 0xFu});
            else if (byte != 0)
                highest = 1;
        }
    }
    return highest;
}

}  // namespace

std::vector<Color> paletteForIndexes(const Raster& picture, bool fullSize)
{
    const std::size_t depthEntries = std::size_t{1} << picture.bitsPerPixel();
    std::vector<Color> palette = picture.palette();
    if (palette.size() > depthEntries)
        palette.resize(depthEntries);
    if (fullSize || picture.empty() || highestIndex(picture) >= palette.size())
        palette.resize(depthEntries, kBlack);
    return palette;
}

}  // namespace qv
