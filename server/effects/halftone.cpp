// The halftone palette and the nearest-entry reduction.
//
// The nearest entry is found without a search: the cube is a product grid, so
// its nearest point is the nearest level on each axis; the nearest of the
// extra greys depends only on r + g + b; the closer of the two wins.
#include "effects/halftone.h"

namespace qv {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kCubeEntries = kCubeLevels * kCubeLevels * kCubeLevels;
constexpr int kGreySteps = 45;  // greys every 255/45, of which every 9th is in the cube

struct HalftoneTables {
    std::array<Color, 256> palette{};
    std::array<std::uint8_t, 256> cubeLevel{};      // channel -> nearest level number
    std::array<std::uint16_t, 256> cubeDistance{};  // channel -> squared distance to it
    std::array<std::uint8_t, 766> greyIndex{};      // r + g + b -> nearest extra grey's index
    std::array<std::uint8_t, 766> greyValue{};      // r + g + b -> that grey's level

    HalftoneTables()
    {
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b)
                    palette[36 * r + 6 * g + b] = makeColor(r * kCubeStep, g * kCubeStep, b * kCubeStep);
        std::array<int, 40> greys{};
        int extra = 0;
        for (int k = 1; k < kGreySteps; ++k) {
            if (k % 9 == 0)
                continue;
            const int level = (k * 255 * 2 + kGreySteps) / (2 * kGreySteps);  // rounded
            greys[extra] = level;
            palette[kCubeEntries + extra] = makeColor(level, level, level);
            ++extra;
        }
        for (int c = 0; c < 256; ++c) {
            const int level = (c + kCubeStep / 2) / kCubeStep;
            const int d = c - level * kCubeStep;
            cubeLevel[c] = static_cast<std::uint8_t>(level);
            cubeDistance[c] = static_cast<std::uint16_t>(d * d);
        }
        // The squared distance from (r, g, b) to grey L is 3 (L - s/3)^2 plus a
        // term that does not depend on L, s = r + g + b: the nearest grey
        // minimises |3 L - s|, the first (darkest) one on a tie.
        for (int s = 0; s <= 765; ++s) {
            int best = 0;
            for (int i = 1; i < extra; ++i) {
                const int di = 3 * greys[i] - s, db = 3 * greys[best] - s;
                if ((di < 0 ? -di : di) < (db < 0 ? -db : db))
                    best = i;
            }
            greyIndex[s] = static_cast<std::uint8_t>(kCubeEntries + best);
            greyValue[s] = static_cast<std::uint8_t>(greys[best]);
        }
    }

    std::uint8_t nearest(int r, int g, int b) const
    {
        const int cube = 36 * cubeLevel[r] + 6 * cubeLevel[g] + cubeLevel[b];
        const int cubeD = cubeDistance[r] + cubeDistance[g] + cubeDistance[b];
        const int s = r + g + b;
        const int level = greyValue[s];
        const int greyD = (r - level) * (r - level) + (g - level) * (g - level) + (b - level) * (b - level);
        // Cube entries have the lower indices and win ties.
        return greyD < cubeD ? greyIndex[s] : static_cast<std::uint8_t>(cube);
    }
};

const HalftoneTables& tables()
{
    static const HalftoneTables t;
    return t;
}

}  // namespace

const std::array<Color, 256>& halftonePalette()
{
    return tables().palette;
}

std::uint8_t halftoneIndex(int red, int green, int blue)
{
    return tables().nearest(red, green, blue);
}

Raster reduceToHalftone(const Raster& source)
{
    const HalftoneTables& t = tables();
    Raster indices(source.width(), source.height(), PixelFormat::Indexed8);
    indices.palette().assign(t.palette.begin(), t.palette.end());
    for (int y = 0; y < source.height(); ++y) {
        checkDeadline();
        std::uint8_t* out = indices.row(y);
        if (source.format() == PixelFormat::Bgr24) {
            const std::uint8_t* p = source.row(y);
            for (int x = 0; x < source.width(); ++x, p += 3)
                out[x] = t.nearest(p[2], p[1], p[0]);
        } else {
            for (int x = 0; x < source.width(); ++x) {
                const Color c = source.pixel(x, y);
                out[x] = t.nearest(redOf(c), greenOf(c), blueOf(c));
            }
        }
    }
    return indices;
}

}  // namespace qv
