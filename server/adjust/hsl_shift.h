// The hue, saturation and lightness shifts: each colour goes through RgbToHsl,
// has one component moved, and comes back through HslToRgb. A picture is
// shifted a row at a time by a kernel with a plain version and an AVX-512
// version that converts 32 pixels at once and writes the same results.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adjust/hsl.h"
#include "base/raster.h"
#include "kernels/processor.h"

namespace qv {

struct HslShift {
    enum class Component { Hue, Saturation, Lightness };
    Component component;
    int value;

    Hsl operator()(Hsl c) const
    {
        switch (component) {
        case Component::Hue:
            c.h += value;
            if (c.h > 359)
                c.h -= 360;
            if (c.h < 0)
                c.h += 360;
            break;
        case Component::Saturation: c.s = std::min(99, std::max(0, c.s + value)); break;
        case Component::Lightness:
            // A lightness below 0 is out of HslToRgb's range and gives black,
            // as 0 does.
            c.l = std::min(99, c.l + value);
            break;
        }
        return c;
    }
};

// Shifts every pixel of the picture, brought to 24 bits first, with the given
// version of the kernel; a version the processor lacks runs the plain one.
// For tests and benchmarks that hold each version to the conversions.
void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift);

namespace kernels {

// The plain kernel: shifts rows of 24-bit pixels (blue, green, red) in
// place, the n pixels given and no byte after them. It keeps the colours it
// has converted in a direct-mapped cache of 64 Ki entries: in a photograph
// about three pixels in four find their colour there, which is cheaper than
// converting it again.
class PlainHslShift {
public:
    explicit PlainHslShift(HslShift shift) : shift_(shift) {}
    void shiftRow(std::uint8_t* bgr, std::size_t n);

private:
    static constexpr int kCacheBits = 16;
    struct Entry {
        std::uint32_t key = 0;  // colour (0x00RRGGBB) | kValid, 0 when empty
        std::uint32_t result = 0;
    };
    static constexpr std::uint32_t kValid = 1u << 24;

    Entry& slot(std::uint32_t colour) { return cache_[(colour * 2654435761u) >> (32 - kCacheBits)]; }

    HslShift shift_;
    std::vector<Entry> cache_ = std::vector<Entry>(std::size_t{1} << kCacheBits);
    // A row's colours not found in the cache, and their pixels' positions.
    std::vector<std::uint32_t> missed_, missedAt_;
};

// The vector version converts every pixel, faster than a cache lookup. Only
// where kernelVersionAvailable(KernelVersion::Avx512Vbmi) is true.
void shiftHslPixelsVector(std::uint8_t* bgr, std::size_t n, HslShift shift);

}  // namespace kernels

}  // namespace qv
