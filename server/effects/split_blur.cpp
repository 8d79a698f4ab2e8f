// The split blur and the Gaussian blur built from it.
//
// The blur works in place and reads pixels it has already changed, so the
// visiting order (rows top to bottom, pixels left to right) is part of the
// result. Channels never mix, so a row is handled as a run of bytes: byte i
// of a pixel row samples bytes i - 3a and i + 3a of the chosen rows.
#include <cstddef>
#include <cstdint>

#include "effects/effects.h"
#include "effects/pixel_loop.h"

namespace qv {

namespace {

constexpr std::int32_t kGaussianDistance = 3;

// Row y of the raster; an index outside it fails with the raster's own
// "Scan line index out of range". y may lie outside the int range.
std::uint8_t* rowAt(Raster& raster, std::int64_t y)
{
    return raster.row(y >= 0 && y < raster.height() ? static_cast<int>(y) : -1);
}

struct Columns {
    int left;
    int right;
};

// The sample columns of column x. Past the right edge the column rule picks
// W - x, which is outside the row for x = 0 (distance >= W); the last column
// is taken there.
inline Columns sampleColumns(int x, int width, std::int64_t a)
{
    const int left = x - a >= 0 ? static_cast<int>(x - a) : x;
    int right = x + a < width ? static_cast<int>(x + a) : width - x;
    if (right >= width)
        right = width - 1;
    return {left, right};
}

inline std::uint8_t average(const std::uint8_t* upper, const std::uint8_t* lower, std::size_t left,
                            std::size_t right)
{
    return static_cast<std::uint8_t>((upper[left] + lower[left] + upper[right] + lower[right]) >> 2);
}

// One pixel through the general column rules. Reads all samples before it
// writes, so a sample that is the pixel itself gives its old value.
inline bool blurPixel(std::uint8_t* target, const std::uint8_t* upper, const std::uint8_t* lower, int x,
                      int width, std::int64_t a)
{
    const Columns c = sampleColumns(x, width, a);
    bool changed = false;
    for (int ch = 0; ch < 3; ++ch) {
        const std::uint8_t v = average(upper, lower, std::size_t(c.left) * 3 + ch,
                                       std::size_t(c.right) * 3 + ch);
        changed |= target[std::size_t(x) * 3 + ch] != v;
        target[std::size_t(x) * 3 + ch] = v;
    }
    return changed;
}

// A row whose upper and lower rows are the row itself in some places: pixel
// by pixel, in order.
bool blurRowInPlace(std::uint8_t* target, const std::uint8_t* upper, const std::uint8_t* lower, int width,
                    std::int64_t a)
{
    bool changed = false;
    for (int x = 0; x < width; ++x)
        changed |= blurPixel(target, upper, lower, x, width, a);
    return changed;
}

// Bytes begin..end-1 of a row whose samples lie `offset` bytes to either
// side in two other rows; true when any byte changed.
QV_VECTOR_CLONES bool blurMiddle(std::uint8_t* __restrict target, const std::uint8_t* __restrict upper,
                                 const std::uint8_t* __restrict lower, std::size_t begin, std::size_t end,
                                 std::size_t offset)
{
    unsigned differences = 0;
    forEachIndex(begin, end, [&](std::size_t i) {
        const std::uint8_t v = static_cast<std::uint8_t>(
            (upper[i - offset] + lower[i - offset] + upper[i + offset] + lower[i + offset]) >> 2);
        differences |= static_cast<unsigned>(v ^ target[i]);
        target[i] = v;
    });
    return differences != 0;
}

// A row whose samples all come from other rows: the order inside the row
// does not matter, and the middle, where both columns are x - a and x + a,
// runs as one straight loop over bytes.
bool blurRowFromOtherRows(std::uint8_t* __restrict target, const std::uint8_t* __restrict upper,
                          const std::uint8_t* __restrict lower, int width, std::int64_t a)
{
    bool changed = false;
    const std::int64_t middleBegin = a;
    const std::int64_t middleEnd = width - a;  // exclusive
    if (middleBegin >= middleEnd)
        return blurRowInPlace(target, upper, lower, width, a);

    for (int x = 0; x < middleBegin; ++x)
        changed |= blurPixel(target, upper, lower, x, width, a);

    changed |= blurMiddle(target, upper, lower, static_cast<std::size_t>(middleBegin) * 3,
                          static_cast<std::size_t>(middleEnd) * 3, static_cast<std::size_t>(a) * 3);

    for (int x = static_cast<int>(middleEnd); x < width; ++x)
        changed |= blurPixel(target, upper, lower, x, width, a);
    return changed;
}

// One pass with distance a; true when any pixel changed.
bool splitBlurPass(Raster& raster, std::int64_t a)
{
    const int width = raster.width();
    const int height = raster.height();
    bool changed = false;
    for (int y = 0; y < height; ++y) {
        checkDeadline();
        const std::int64_t upperIndex = y - a >= 0 ? y - a : y;
        const std::int64_t lowerIndex = y + a < height ? y + a : height - y;
        const std::uint8_t* upper = rowAt(raster, upperIndex);
        const std::uint8_t* lower = rowAt(raster, lowerIndex);
        std::uint8_t* target = raster.row(y);
        if (upperIndex != y && lowerIndex != y)
            changed |= blurRowFromOtherRows(target, upper, lower, width, a);
        else
            changed |= blurRowInPlace(target, upper, lower, width, a);
    }
    return changed;
}

}  // namespace

void splitBlur(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    if (amount == 0)
        return;
    splitBlurPass(raster, amount);
}

void gaussianBlur(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    if (amount < 0)
        return;
    // A pass is a function of the picture alone: once one changes nothing,
    // every further pass would change nothing either.
    const std::int64_t passes = std::int64_t{amount} + 1;
    for (std::int64_t p = 0; p < passes; ++p) {
        if (!splitBlurPass(raster, kGaussianDistance))
            break;
    }
}

}  // namespace qv
