// Box averaging and nearest-neighbour stretching.
#include "adjust/resample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "adjust/geometry_p.h"
#include "base/error.h"

namespace qv {

namespace {

// Inclusive range of source columns or rows that one target column or row averages.
struct Span {
    int first;
    int last;
    int length() const { return last - first + 1; }
};

// With sourceLength 10 and targetLength 4 the denominator is 5, giving spans 0..2, 2..4, 4..6 and
// 6..8: borders are shared and column 9 is never read. Enlarging 2 to 4 gives 0..0, 0..0, 0..1,
// 1..1. first never exceeds last, so every length is at least 1; the 64-bit products keep i times
// sourceLength from overflowing.
std::vector<Span> boxSpans(int sourceLength, int targetLength)
{
    std::vector<Span> spans(static_cast<std::size_t>(targetLength));
    const std::int64_t denominator = std::int64_t{targetLength} + 1;
    for (int i = 0; i < targetLength; ++i) {
        spans[i].first = static_cast<int>(std::int64_t{i} * sourceLength / denominator);
        spans[i].last = static_cast<int>((std::int64_t{i} + 1) * sourceLength / denominator);
    }
    return spans;
}

int longestSpan(const std::vector<Span>& spans)
{
    int longest = 0;
    for (const Span& s : spans)
        longest = std::max(longest, s.length());
    return longest;
}

// Checked before the emptiness test, so a target of another depth throws even when it holds no
// pixels.
void requireTarget24(const Raster& target)
{
    if (target.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
}

// sums[k] (+)= row[k] for n bytes. Whole blocks of 16 first: written so, the
// loop is vectorised.
template <class Sum, bool kAdd>
void accumulateRow(Sum* __restrict sums, const std::uint8_t* __restrict row, std::size_t n)
{
    // n rounded down to a multiple of 16: for n = 100 the first loop takes 96 bytes and the second
    // the last 4. The cast wraps on overflow, so the caller must pick a Sum wide enough.
    const std::size_t blocks = n & ~std::size_t{15};
    for (std::size_t k = 0; k < blocks; ++k)
        sums[k] = kAdd ? static_cast<Sum>(sums[k] + row[k]) : row[k];
    for (std::size_t k = blocks; k < n; ++k)
        sums[k] = kAdd ? static_cast<Sum>(sums[k] + row[k]) : row[k];
}

// ColumnSum holds 255 times the tallest box, Total 255 times the largest box.
template <class ColumnSum, class Total>
void boxAverage(const Raster& source, Raster& target, const std::vector<Span>& columns,
                const std::vector<Span>& rows)
{
    const int width = target.width();
    // Spans rise with the index, so the last one reaches the rightmost source column read; columns
    // past it are never summed.
    const std::size_t usedBytes = (static_cast<std::size_t>(columns.back().last) + 1) * 3;
    // Each target row first sums its source rows column by column, then each
    // target pixel adds up its columns of that sum.
    std::vector<ColumnSum> columnSums(usedBytes);
    for (int j = 0; j < target.height(); ++j) {
        checkDeadline();
        const Span rowSpan = rows[j];
        // Overwriting with the first row resets the sums for this target row, so no clearing is
        // needed between target rows.
        accumulateRow<ColumnSum, false>(columnSums.data(), source.row(rowSpan.first), usedBytes);
        for (int y = rowSpan.first + 1; y <= rowSpan.last; ++y) {
            checkDeadline();
            accumulateRow<ColumnSum, true>(columnSums.data(), source.row(y), usedBytes);
        }
        std::uint8_t* d = target.row(j);
        for (int i = 0; i < width; ++i, d += 3) {
            const Span c = columns[i];
            Total blue = 0, green = 0, red = 0;
            const ColumnSum* sum = columnSums.data() + static_cast<std::size_t>(c.first) * 3;
            for (int x = c.first; x <= c.last; ++x, sum += 3) {
                blue += sum[0];
                green += sum[1];
                red += sum[2];
            }
            // Each span has at least one column and one row, so count is never zero; a 3 x 2 box
            // divides each channel sum by 6, truncated.
            const Total count = static_cast<Total>(c.length()) * static_cast<Total>(rowSpan.length());
            d[0] = static_cast<std::uint8_t>(blue / count);
            d[1] = static_cast<std::uint8_t>(green / count);
            d[2] = static_cast<std::uint8_t>(red / count);
        }
    }
}

}  // namespace

// The returned reference is either picture or scratch, so it stays valid only while the caller
// keeps both alive.
const Raster& pixels24(const Raster& picture, Raster& scratch)
{
    if (picture.format() == PixelFormat::Bgr24)
        return picture;
    scratch = picture.copy();
    scratch.convertTo24();
    return scratch;
}

void BoxResample(const Raster& picture, Raster& target)
{
    requireTarget24(target);
    if (target.empty() || picture.empty())
        return;
    Raster scratch;
    const Raster& source = pixels24(picture, scratch);
    const std::vector<Span> columns = boxSpans(source.width(), target.width());
    const std::vector<Span> rows = boxSpans(source.height(), target.height());
    // Longest spans of 100 rows and 100 columns give 25,500 and 2,550,000, which fit 16- and
    // 32-bit sums; 300 rows give 76,500, which moves the column sums to 32 bits. tallest never
    // exceeds largest, so the middle case's 32-bit column sums suffice.
    const std::uint64_t tallest = 255ull * static_cast<std::uint64_t>(longestSpan(rows));
    const std::uint64_t largest = tallest * static_cast<std::uint64_t>(longestSpan(columns));
    constexpr std::uint64_t k16 = std::numeric_limits<std::uint16_t>::max();
    constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();
    if (tallest <= k16 && largest <= k32)
        boxAverage<std::uint16_t, std::uint32_t>(source, target, columns, rows);
    else if (largest <= k32)
        boxAverage<std::uint32_t, std::uint32_t>(source, target, columns, rows);
    else
        boxAverage<std::uint64_t, std::uint64_t>(source, target, columns, rows);
}

void StretchNearest(const Raster& picture, Raster& target)
{
    requireTarget24(target);
    if (target.empty() || picture.empty())
        return;
    Raster scratch;
    const Raster& source = pixels24(picture, scratch);
    const int width = target.width();
    const int height = target.height();
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    std::vector<std::size_t> columnOffset(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        columnOffset[i] = static_cast<std::size_t>((2 * std::int64_t{i} + 1) * sw /
                                                   (2 * std::int64_t{width})) *
                          3;
    // Pixels move as 4-byte words, the fourth byte overwritten by the next
    // pixel; the last pixel of a row, and reads that would pass the end of the
    // source's last row, move as 3 bytes.
    const int wordPixels = width - 1;
    int lastRowWordPixels = wordPixels;
    // Offsets never decrease, so trimming from the end leaves every remaining word copy on the
    // last source row within its stride.
    while (lastRowWordPixels > 0 && columnOffset[lastRowWordPixels - 1] + 4 > source.stride())
        --lastRowWordPixels;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::int64_t previousRow = -1;
    for (int j = 0; j < height; ++j) {
        checkDeadline();
        const std::int64_t sy = (2 * std::int64_t{j} + 1) * sh / (2 * std::int64_t{height});
        std::uint8_t* d = target.row(j);
        // When enlarging, neighbouring target rows can map to one source row: sh = 2 and height =
        // 4 give source rows 0, 0, 1, 1, and each repeat copies the finished row above.
        if (sy == previousRow) {
            std::memcpy(d, target.row(j - 1), rowBytes);
            continue;
        }
        previousRow = sy;
        const std::uint8_t* s = source.row(static_cast<int>(sy));
        const int words = sy == sh - 1 ? lastRowWordPixels : wordPixels;
        int i = 0;
        for (; i < words; ++i, d += 3)
            std::memcpy(d, s + columnOffset[i], 4);
        for (; i < width; ++i, d += 3)
            std::memcpy(d, s + columnOffset[i], 3);
    }
}

Raster ScaleRaster(const Raster& source, int width, int height, Sampling sampling)
{
    Raster scaled(width, height);
    // Under automatic quality, only sources wider than 2048 and higher than 1536 are box-averaged.
    if (scalesByBoxAveraging(sampling, source.width(), source.height()))
        BoxResample(source, scaled);
    else
        StretchNearest(source, scaled);
    return scaled;
}

}  // namespace qv
