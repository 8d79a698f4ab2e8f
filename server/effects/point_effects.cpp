// Point effects: invert, split light, solarise and posterise. Each pixel's new
// value depends on that pixel alone.
#include <cmath>
#include <numbers>
#include <vector>

#include "effects/channel_table.h"
#include "effects/effects.h"
#include "effects/pixel_loop.h"
#include "effects/splitlight_curve.h"

namespace qv {

namespace {

ChannelTable makeSplitlightCurve()
{
    ChannelTable curve{};
    for (int v = 0; v < 256; ++v) {
        double y = 255.0 * std::sin(v / 255.0 * std::numbers::pi / 2.0);
        // The curve meets an exact half only at v = 85 (sin(pi / 6) = 1/2),
        // where double arithmetic lands just below 127.5; snap near-halves
        // onto the half so that it rounds to even as the exact value does.
        // Every other entry lies at least 0.0019 from a half.
        const double whole = std::floor(y);
        if (std::fabs(y - whole - 0.5) < 1e-9)
            y = whole + 0.5;
        curve[v] = static_cast<std::uint8_t>(std::nearbyint(y));
    }
    return curve;
}

// Inverts the pixels of a row whose channel sum reaches sumThreshold. Both
// loops run over contiguous bytes so that they vectorise: the first marks
// each pixel's first byte (flips[i + 2], i = 3x) when the pixel inverts, the
// second spreads each mark over its pixel's three bytes.
QV_VECTOR_CLONES void solorizeRow(std::uint8_t* __restrict p, const std::uint8_t* __restrict pixelStarts,
                                  std::uint8_t* __restrict flips, std::size_t bytes,
                                  std::uint16_t sumThreshold)
{
    flips[0] = flips[1] = 0;
    flips[bytes] = flips[bytes + 1] = 0;  // bytes 3W - 2 and 3W - 1 start no pixel
    forEachIndex(0, bytes - 2, [=](std::size_t i) {
        const std::uint16_t sum = static_cast<std::uint16_t>(p[i] + p[i + 1] + p[i + 2]);
        flips[i + 2] = pixelStarts[i] & (sum >= sumThreshold ? 0xFF : 0x00);
    });
    forEachIndex(0, bytes, [=](std::size_t i) { p[i] ^= flips[i] | flips[i + 1] | flips[i + 2]; });
}

}  // namespace

const ChannelTable& SplitlightCurve()
{
    static const ChannelTable curve = makeSplitlightCurve();
    return curve;
}

void invertColor(Raster& raster)
{
    raster.convertTo24();
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    for (int y = 0; y < raster.height(); ++y) {
        checkDeadline();
        std::uint8_t* p = raster.row(y);
        forEachIndex(0, bytes, [p](std::size_t i) { p[i] = static_cast<std::uint8_t>(~p[i]); });
    }
}

void splitlight(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    if (amount <= 0)
        return;
    // Repeated passes compose into one table. Every value reaches a fixed
    // point of the curve within a few passes, so the composition stops as
    // soon as a further pass would change nothing.
    const ChannelTable& curve = SplitlightCurve();
    ChannelTable passes = curve;
    for (std::int32_t done = 1; done < amount; ++done) {
        ChannelTable next;
        for (int v = 0; v < 256; ++v)
            next[v] = curve[passes[v]];
        if (next == passes)
            break;
        passes = next;
    }
    applyChannelTable(raster, passes);
}

// Solarising and posterising are defined to compute into a scratch picture
// and copy it back, so that a failure part-way leaves the picture as it was.
// Here they work in place: after the conversion to 24 bits nothing in them
// can fail (the one failure, posterising by 0, is decided before any pixel
// changes), so the result is the same without a second picture and the
// two passes over it.

void solorize(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    // mean = (b + g + r) div 3 lies in 0..255, and mean > amount exactly when
    // b + g + r >= 3 (amount + 1).
    const std::int64_t threshold = 3 * (std::int64_t{amount} + 1);
    if (threshold > 765 || raster.empty())
        return;
    const std::uint16_t sumThreshold = threshold < 0 ? 0 : static_cast<std::uint16_t>(threshold);
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    std::vector<std::uint8_t> pixelStarts(bytes);
    for (std::size_t i = 0; i < bytes; i += 3)
        pixelStarts[i] = 0xFF;
    std::vector<std::uint8_t> flips(bytes + 2);
    for (int y = 0; y < raster.height(); ++y) {
        checkDeadline();
        solorizeRow(raster.row(y), pixelStarts.data(), flips.data(), bytes, sumThreshold);
    }
}

void posterize(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    // The quotient c / amount has no value for amount 0: the effect fails on
    // its first channel, and that failure leaves the picture as it is.
    if (amount == 0)
        return;
    ChannelTable levels{};
    for (int c = 0; c < 256; ++c) {
        // Division is exact at the halves that matter (c / a = k + 1/2 is
        // representable), so nearbyint rounds them to even as required.
        const double q = std::nearbyint(static_cast<double>(c) / amount);
        const double level = static_cast<double>(amount) * q;
        levels[c] = static_cast<std::uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
    }
    applyChannelTable(raster, levels);
}

}  // namespace qv
