// Small pictures for the adjustment and geometry tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "base/raster.h"

namespace qv::test {

// A 24-bit picture from colours given row by row.
inline Raster pictureOf(int width, int height, const std::vector<Color>& colors)
{
    // Bytes are written blue, green, red per pixel. The index is computed in size_t, and colors.at
    // throws std::out_of_range if the vector holds fewer than width * height colours.
    Raster r(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = r.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const Color c = colors.at(static_cast<std::size_t>(y) * width + x);
            p[0] = static_cast<std::uint8_t>(blueOf(c));
            p[1] = static_cast<std::uint8_t>(greenOf(c));
            p[2] = static_cast<std::uint8_t>(redOf(c));
        }
    }
    return r;
}

inline Raster filledPicture(int width, int height, Color c)
{
    Raster r(width, height);
    r.fill(c);
    return r;
}

// Every pixel a different colour, drawn with a fixed seed.
inline Raster randomPicture(int width, int height, unsigned seed)
{
    // A fixed seed makes every run draw the same bytes. Each byte keeps the low 8 bits of a 32-bit
    // draw. Only width * 3 bytes per row are written.
    std::mt19937 rng(seed);
    Raster r(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = r.row(y);
        for (int x = 0; x < width * 3; ++x)
            p[x] = static_cast<std::uint8_t>(rng());
    }
    return r;
}

// A cheap picture with a different-looking colour at nearly every pixel, for
// large sizes where drawing random bytes would dominate a test's time.
inline Raster patternPicture(int width, int height)
{
    Raster r(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = r.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // x and y are each multiplied by odd constants with 32-bit unsigned wrap-around, then
            // combined by XOR. The top three bytes become blue, green and red, and the low byte is
            // dropped.
            const std::uint32_t h = (static_cast<std::uint32_t>(x) * 2654435761u) ^
                                    (static_cast<std::uint32_t>(y) * 40503u * 65537u);
            p[0] = static_cast<std::uint8_t>(h >> 24);
            p[1] = static_cast<std::uint8_t>(h >> 16);
            p[2] = static_cast<std::uint8_t>(h >> 8);
        }
    }
    return r;
}

inline std::vector<Color> pixelsOf(const Raster& r)
{
    std::vector<Color> out;
    // Colours are collected row by row, the same order pictureOf reads them.
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            out.push_back(r.pixel(x, y));
    return out;
}

// Same size, format and colours.
inline ::testing::AssertionResult samePicture(const Raster& a, const Raster& b)
{
    // Size is checked first, then format, then pixels in row-major order. Only the first differing
    // pixel is reported. Returning an AssertionResult lets EXPECT_TRUE print the message.
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure()
               << "size " << a.width() << "x" << a.height() << " vs " << b.width() << "x" << b.height();
    if (a.format() != b.format())
        return ::testing::AssertionFailure() << "format differs";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                                     << a.pixel(x, y) << " vs " << b.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// Sets QV_MAX_PIXELS for the life of the object.
class PixelCeilingGuard {
public:
    explicit PixelCeilingGuard(std::uint64_t pixels)
    {
        // The old value is copied into a std::string, because a later setenv may overwrite the
        // storage getenv returned.
        if (const char* old = std::getenv("QV_MAX_PIXELS")) {
            hadOld_ = true;
            old_ = old;
        }
        // The final argument 1 overwrites any existing value.
        setenv("QV_MAX_PIXELS", std::to_string(pixels).c_str(), 1);
    }
    // Puts back the saved value, or removes the variable if it was unset before construction.
    ~PixelCeilingGuard()
    {
        if (hadOld_)
            setenv("QV_MAX_PIXELS", old_.c_str(), 1);
        else
            unsetenv("QV_MAX_PIXELS");
    }
    // Copying is deleted so the environment is restored only once.
    PixelCeilingGuard(const PixelCeilingGuard&) = delete;
    PixelCeilingGuard& operator=(const PixelCeilingGuard&) = delete;

private:
    // This distinguishes an unset variable from one set to an empty string.
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace qv::test
