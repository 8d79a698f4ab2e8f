// Helpers for the drawing tests: pixel counts and boxes on 24-bit rasters.
#pragma once

#include <climits>
#include <functional>
#include <string>

#include "base/color.h"
#include "base/raster.h"

namespace qv::test {

struct PixelBox {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
    bool empty() const { return left > right; }
};

inline int countPixels(const Raster& r, const std::function<bool(Color)>& match)
{
    int n = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            n += match(r.pixel(x, y)) ? 1 : 0;
    return n;
}

inline int countColor(const Raster& r, Color c)
{
    return countPixels(r, [c](Color p) { return p == c; });
}

// The box of the pixels that differ from `background`.
inline PixelBox inkBox(const Raster& r, Color background)
{
    PixelBox b;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.pixel(x, y) != background) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

inline bool samePixels(const Raster& a, const Raster& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// The picture as text, one character per pixel: '#' where the colour is `ink`,
// '.' elsewhere; for failure messages.
inline std::string asText(const Raster& r, Color ink)
{
    std::string s;
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x)
            s += r.pixel(x, y) == ink ? '#' : '.';
        s += '\n';
    }
    return s;
}

}  // namespace qv::test
