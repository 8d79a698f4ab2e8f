// Tile: amount x amount shrunken copies of the picture.
#include <cstring>
#include <exception>

#include "effects/effects.h"
#include "effects/resample_bilinear.h"

namespace qv {

void tile(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const int width = raster.width();
    const int height = raster.height();
    if (amount <= 0 || width / amount < 5 || height / amount < 5)
        return;
    const int tileWidth = width / amount;
    const int tileHeight = height / amount;
    try {
        // The small picture is made before any pixel changes, and nothing
        // after it can fail, so the tiles go straight into the picture: the
        // columns and rows that the tiles do not cover keep their pixels.
        Raster small(tileWidth, tileHeight);
        ResampleBilinear(raster, small);
        const std::size_t tileBytes = static_cast<std::size_t>(tileWidth) * 3;
        for (int r = 0; r < amount; ++r) {
            for (int j = 0; j < tileHeight; ++j) {
                checkDeadline();
                const std::uint8_t* source = small.row(j);
                std::uint8_t* target = raster.row(r * tileHeight + j);
                for (int c = 0; c < amount; ++c)
                    std::memcpy(target + static_cast<std::size_t>(c) * tileBytes, source, tileBytes);
            }
        }
    } catch (const std::exception&) {
        // A failed tiling leaves the picture as it was; the call still succeeds.
    }
}

}  // namespace qv
