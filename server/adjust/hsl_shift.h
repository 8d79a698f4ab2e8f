// The hue, saturation and lightness shifts: each colour goes through RgbToHsl,
// has one component moved, and comes back through HslToRgb. A picture is
// shifted a row at a time by a kernel with a plain version and an AVX-512
// version that converts 16 pixels at once and writes the same results.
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
// version of the kernel; a version the processor lacks runs the plain one.
// For tests and benchmarks that hold each version to the conversions.
void shiftHslWith(KernelVersion version, Raster& picture, HslShift shift);

namespace kernels {

// Shifts the n pixels of a 24-bit row (blue, green, red) in place; the bytes
// after them are not touched.
void shiftHslPixelsPlain(std::uint8_t* bgr, std::size_t n, HslShift shift);
// Only where kernelVersionAvailable(KernelVersion::Avx512Vbmi) is true.
void shiftHslPixelsVector(std::uint8_t* bgr, std::size_t n, HslShift shift);

}  // namespace kernels

}  // namespace qv
