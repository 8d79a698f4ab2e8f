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
// cheaper than converting it again.
class ColourCache {
public:
    static constexpr int kBits = 16;

    // The slot for colour 0x00RRGGBB; its entry holds the colour's result if
    // its key matches.
    struct Entry {
        std::uint32_t key = 0;  // colour | kValid, 0 when empty
        std::uint8_t bgr[4] = {};
    };
    static constexpr std::uint32_t kValid = 1u << 24;

    Entry& slot(std::uint32_t colour) { return entries_[(colour * 2654435761u) >> (32 - kBits)]; }

private:
    std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << kBits);
};

// shift: Hsl -> Hsl.
template <class Shift>
void shiftHsl(Raster& picture, Shift shift)
{
    picture.convertTo24();
    const HslTables& tables = HslTables::instance();
    ColourCache cache;
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
            ColourCache::Entry& e = cache.slot(colour);
            if (e.key != (colour | ColourCache::kValid)) {
                e.key = colour | ColourCache::kValid;
                const Hsl hsl = shift(tables.toHsl(p[2], p[1], p[0]));
                tables.toBgr(hsl.h, hsl.s, hsl.l, e.bgr);
            }
            std::memcpy(p, e.bgr, 3);
        }
    }
}

}  // namespace

void adjustHue(Raster& picture, int value)
{
    shiftHsl(picture, [value](Hsl c) {
        c.h += value;
        if (c.h > 359)
            c.h -= 360;
        if (c.h < 0)
            c.h += 360;
        return c;
    });
}

void adjustSaturation(Raster& picture, int value)
{
    shiftHsl(picture, [value](Hsl c) {
        c.s += value;
        if (c.s > 99)
            c.s = 99;
        if (c.s < 0)
            c.s = 0;
        return c;
    });
}

void adjustBrightness(Raster& picture, int value)
{
    // A lightness below 0 is out of HslToRgb's range and gives black, as 0 does.
    shiftHsl(picture, [value](Hsl c) {
        c.l += value;
        if (c.l > 99)
            c.l = 99;
        return c;
    });
}

}  // namespace qv
