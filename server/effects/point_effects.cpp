// Point effects: invert, split light, solarise and posterise. Each pixel's new
// value depends on that pixel alone.
#include <cmath>
#include <exception>
#include <numbers>

#include "draw/color.h"
#include "effects/channel_table.h"
#include "effects/effects.h"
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

// Computes the new pixels into a fresh raster and puts it in place of the
// old one; a failure on the way leaves the raster as it was and is dropped.
template <class RowFunction>
void throughScratch(Raster& raster, RowFunction computeRow)
{
    try {
        Raster scratch(raster.width(), raster.height());
        for (int y = 0; y < raster.height(); ++y)
            computeRow(static_cast<const Raster&>(raster).row(y), scratch.row(y));
        raster = std::move(scratch);
    } catch (const std::exception&) {
        // The effect's failures are not the caller's: the picture stays.
    }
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
        std::uint8_t* p = raster.row(y);
        for (std::size_t i = 0; i < bytes; ++i)
            p[i] = static_cast<std::uint8_t>(~p[i]);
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

void solorize(Raster& raster, std::int32_t amount)
{
    raster.convertTo24();
    const int width = raster.width();
    throughScratch(raster, [width, amount](const std::uint8_t* source, std::uint8_t* target) {
        for (int x = 0; x < width; ++x, source += 3, target += 3) {
            const int mean = (source[0] + source[1] + source[2]) / 3;
            const std::uint8_t flip = mean > amount ? 0xFF : 0x00;
            target[0] = source[0] ^ flip;
            target[1] = source[1] ^ flip;
            target[2] = source[2] ^ flip;
        }
    });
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
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    throughScratch(raster, [bytes, &levels](const std::uint8_t* source, std::uint8_t* target) {
        mapChannels(source, target, bytes, levels);
    });
}

}  // namespace qv
