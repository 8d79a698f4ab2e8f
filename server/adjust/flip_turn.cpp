// Mirrors and quarter turns: exact pixel copies, three bytes a pixel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adjust/geometry.h"
#include "adjust/geometry_p.h"
#include "base/error.h"

namespace qv {

namespace {

// Quarter turns walk the target in square tiles so that the source rows a
// tile reads stay in the first-level cache.
constexpr int kTile = 64;

void copyPixel(std::uint8_t* d, const std::uint8_t* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// Copies count pixels into a target row, the source stepping by step bytes.
// Pixels move as 4-byte words whose fourth byte the next pixel overwrites;
// the last one (whose fourth byte may belong to a row already written), and
// any whose word would read past the source's end, moves as 3 bytes.
void copyColumn(std::uint8_t* d, const std::uint8_t* s, std::ptrdiff_t step, int count,
                const std::uint8_t* end)
{
    for (int k = 0; k + 1 < count; ++k, d += 3, s += step) {
        if (s + 4 <= end)
            std::memcpy(d, s, 4);
        else
            copyPixel(d, s);
    }
    if (count > 0)
        copyPixel(d, s);
}

// Target (tx, ty) = source (ty, H-1-tx) for 90 degrees, source (W-1-ty, tx)
// for 270, with W x H the source size.
void turnByTiles(const Raster& source, Raster& target, bool clockwise)
{
    const int tw = target.width();
    const int th = target.height();
    const auto sourceStride = static_cast<std::ptrdiff_t>(source.stride());
    const std::uint8_t* sourceData = source.data();
    const std::uint8_t* sourceEnd = sourceData + source.stride() * static_cast<std::size_t>(source.height());
    const int sh = source.height();
    const int sw = source.width();
    for (int ty0 = 0; ty0 < th; ty0 += kTile) {
        checkDeadline();
        const int ty1 = std::min(th, ty0 + kTile);
        for (int tx0 = 0; tx0 < tw; tx0 += kTile) {
            const int tx1 = std::min(tw, tx0 + kTile);
            for (int ty = ty0; ty < ty1; ++ty) {
                std::uint8_t* d = target.row(ty) + static_cast<std::size_t>(tx0) * 3;
                if (clockwise) {
                    // Source column ty, rows H-1-tx going up.
                    const std::uint8_t* s = sourceData +
                                            static_cast<std::size_t>(sh - 1 - tx0) * sourceStride +
                                            static_cast<std::size_t>(ty) * 3;
                    copyColumn(d, s, -sourceStride, tx1 - tx0, sourceEnd);
                } else {
                    // Source column W-1-ty, rows tx going down.
                    const std::uint8_t* s = sourceData + static_cast<std::size_t>(tx0) * sourceStride +
                                            static_cast<std::size_t>(sw - 1 - ty) * 3;
                    copyColumn(d, s, sourceStride, tx1 - tx0, sourceEnd);
                }
            }
        }
    }
}

void mirrorRow(std::uint8_t* d, const std::uint8_t* s, int width)
{
    const std::uint8_t* from = s + static_cast<std::size_t>(width - 1) * 3;
    for (int x = 0; x < width; ++x, d += 3, from -= 3)
        copyPixel(d, from);
}

}  // namespace

Raster QuarterTurn(const Raster& source, int degrees)
{
    const int sw = source.width();
    const int sh = source.height();
    if (degrees == 180) {
        Raster target(sw, sh);
        for (int y = 0; y < sh; ++y) {
            checkDeadline();
            mirrorRow(target.row(sh - 1 - y), source.row(y), sw);
        }
        return target;
    }
    if (degrees != 90 && degrees != 270)
        throw Error("Not a quarter turn");
    Raster target(sh, sw);
    turnByTiles(source, target, degrees == 90);
    return target;
}

void flipHorizontally(Raster& picture)
{
    picture.convertTo24();
    const int width = picture.width();
    if (width < 2)
        return;
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        std::uint8_t* left = picture.row(y);
        std::uint8_t* right = left + static_cast<std::size_t>(width - 1) * 3;
        for (; left < right; left += 3, right -= 3) {
            std::uint8_t t[3];
            std::memcpy(t, left, 3);
            std::memcpy(left, right, 3);
            std::memcpy(right, t, 3);
        }
    }
}

void flipVertically(Raster& picture)
{
    picture.convertTo24();
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3;
    std::vector<std::uint8_t> held(rowBytes);
    for (int top = 0, bottom = picture.height() - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = picture.row(top);
        std::uint8_t* b = picture.row(bottom);
        std::memcpy(held.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, held.data(), rowBytes);
    }
}

}  // namespace qv
