// Bilinear resampling in 15-bit fixed point.
#include "effects/resample_bilinear.h"

#include <cstdint>
#include <vector>

#include "base/error.h"

namespace qv {

namespace {

constexpr int kFractionBits = 15;
constexpr std::uint64_t kOne = std::uint64_t{1} << kFractionBits;

struct ColumnSample {
    std::size_t left;   // byte offset of c0
    std::size_t right;  // byte offset of c1
    std::uint32_t fraction;
};

}  // namespace

void ResampleBilinear(const Raster& source, Raster& target)
{
    if (source.format() != PixelFormat::Bgr24 || target.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
    const int sw = source.width(), sh = source.height();
    const int dw = target.width(), dh = target.height();
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return;
    // Positions in 64 bits: (sw - 1) * 32768 passes 32 bits for sources
    // wider than 131,072 pixels.
    const std::uint64_t xs = (std::uint64_t(sw - 1) * kOne) / std::uint64_t(dw);
    const std::uint64_t ys = (std::uint64_t(sh - 1) * kOne) / std::uint64_t(dh);

    std::vector<ColumnSample> columns(static_cast<std::size_t>(dw));
    for (int i = 0; i < dw; ++i) {
        const std::uint64_t sx = std::uint64_t(i) * xs;
        const std::uint64_t c0 = sx >> kFractionBits;
        // c0 + 1 lies inside for sources at least two pixels wide; a source
        // one pixel wide has a zero fraction, so the clamped sample gets no weight.
        const std::uint64_t c1 = c0 + 1 < std::uint64_t(sw) ? c0 + 1 : c0;
        columns[i] = {static_cast<std::size_t>(c0) * 3, static_cast<std::size_t>(c1) * 3,
                      static_cast<std::uint32_t>(sx & (kOne - 1))};
    }

    for (int j = 0; j < dh; ++j) {
        checkDeadline();
        const std::uint64_t sy = std::uint64_t(j) * ys;
        const int r0 = static_cast<int>(sy >> kFractionBits);
        const int r1 = sh >= 2 ? r0 + 1 : r0;
        const std::uint32_t fy = static_cast<std::uint32_t>(sy & (kOne - 1));
        const std::uint32_t gy = static_cast<std::uint32_t>(kOne) - fy;
        const std::uint8_t* top = source.row(r0);
        const std::uint8_t* bottom = source.row(r1);
        std::uint8_t* out = target.row(j);
        for (int i = 0; i < dw; ++i, out += 3) {
            const ColumnSample& c = columns[i];
            const std::uint32_t wTR = (c.fraction * gy) >> kFractionBits;
            const std::uint32_t wTL = gy - wTR;
            const std::uint32_t wBR = (c.fraction * fy) >> kFractionBits;
            const std::uint32_t wBL = fy - wBR;
            for (int ch = 0; ch < 3; ++ch) {
                const std::uint32_t sum = top[c.left + ch] * wTL + top[c.right + ch] * wTR +
                                          bottom[c.left + ch] * wBL + bottom[c.right + ch] * wBR;
                out[ch] = static_cast<std::uint8_t>(sum >> kFractionBits);
            }
        }
    }
}

}  // namespace qv
