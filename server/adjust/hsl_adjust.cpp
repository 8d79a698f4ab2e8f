// Hue, saturation and lightness shifts: each pixel goes through RgbToHsl, has
// one component moved, and comes back through HslToRgb.
#include <cstdint>
#include <cstring>
#include <vector>

#include "adjust/color_adjust.h"
#include "adjust/hsl_tables.h"

namespace qv {

namespace {

// Colours already converted, in a direct-mapped cache of 64 Ki entries: in a
// photograph about three pixels in four find their colour here, which is
// cheaper than converting it again. An entry is four bytes, so that the cache
// stays within the processor's second-level cache: the slot comes from red,
// green and a spread of blue, and the entry keeps blue beside the result, which
// together name the colour. Every slot starts filled, for blue 0.
class ColourCache {
public:
    static constexpr int kBits = 16;

    // convert: colour -> result, both red << 16 | green << 8 | blue.
    template <class Convert>
    explicit ColourCache(Convert convert)
    {
        for (std::uint32_t i = 0; i < entries_.size(); ++i)
            entries_[i] = convert(i << 8);  // the slot's colour with blue 0
    }

    const std::uint32_t* slot(std::uint32_t colour) const { return &entries_[index(colour)]; }

    // The result for colour, from the cache or converted and kept.
    template <class Convert>
    std::uint32_t result(std::uint32_t colour, Convert convert)
    {
        std::uint32_t& e = entries_[index(colour)];
        const std::uint32_t blue = colour & 0xff;
        if ((e >> 24) != blue)
            e = (blue << 24) | convert(colour);
        return e;
    }

private:
    static std::uint32_t index(std::uint32_t colour) { return (colour >> 8) ^ ((colour & 0xff) * 40503u & 0xffff); }

    std::vector<std::uint32_t> entries_ = std::vector<std::uint32_t>(std::size_t{1} << kBits);
};

// shift: Hsl -> Hsl.
template <class Shift>
void shiftHsl(Raster& picture, Shift shift)
{
    picture.convertTo24();
    const HslTables& tables = HslTables::instance();
    // From red << 16 | green << 8 | blue to the result in the same layout.
    auto convert = [&](std::uint32_t colour) {
        const Hsl hsl = shift(tables.toHsl(colour >> 16, (colour >> 8) & 0xff, colour & 0xff));
        std::uint8_t bgr[3];
        tables.toBgr(hsl.h, hsl.s, hsl.l, bgr);
        return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
    };
    ColourCache cache(convert);
    // The slots of pixels this far ahead are fetched early, so that the
    // lookup seldom waits for memory.
    constexpr int kAhead = 8;
    const int width = picture.width();
    auto colourAt = [](const std::uint8_t* p) { return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]; };
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            if (x + kAhead < width)
                __builtin_prefetch(cache.slot(colourAt(p + 3 * kAhead)));
            const std::uint32_t out = cache.result(colourAt(p), convert);
            p[0] = static_cast<std::uint8_t>(out);
            p[1] = static_cast<std::uint8_t>(out >> 8);
            p[2] = static_cast<std::uint8_t>(out >> 16);
        }
    }
}

}  // namespace

void SetHue(Raster& picture, int value)
{
    if (!acceptedHueShift(value))
        return;
    shiftHsl(picture, [value](Hsl c) {
        c.h += value;
        if (c.h > 359)
            c.h -= 360;
        if (c.h < 0)
            c.h += 360;
        return c;
    });
}

void SetSaturation(Raster& picture, int value)
{
    if (!acceptedPercentShift(value))
        return;
    shiftHsl(picture, [value](Hsl c) {
        c.s += value;
        if (c.s > 99)
            c.s = 99;
        if (c.s < 0)
            c.s = 0;
        return c;
    });
}

void SetBrightness(Raster& picture, int value)
{
    if (!acceptedPercentShift(value))
        return;
    // A lightness below 0 is out of HslToRgb's range and gives black, as 0 does.
    shiftHsl(picture, [value](Hsl c) {
        c.l += value;
        if (c.l > 99)
            c.l = 99;
        return c;
    });
}

}  // namespace qv
