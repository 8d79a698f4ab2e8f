// The row kernel of the hue, saturation and lightness shifts: each pixel goes
// through RgbToHsl, has one component moved, and comes back through HslToRgb.
// The plain version converts pixel by pixel; the AVX-512 version converts 16
// pixels at once and writes the same bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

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
// version; a version the processor lacks runs the plain one. For tests and
// benchmarks that hold each version to the plain one.
void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift);

namespace kernels {

// The pixels (blue, green, red) of a run. Only where
// kernelVersionAvailable(KernelVersion::Avx512Vbmi) is true.
void shiftHslPixelsVector(std::uint8_t* p, std::size_t pixels, HslShift shift);

}  // namespace kernels

}  // namespace qv
