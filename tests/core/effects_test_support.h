// Test support for the pixel effects: a plain pixel model (one struct per
// pixel, no rows or strides) in which the tests write their reference
// versions of the effects, and conversions to and from rasters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "base/color.h"
#include "base/raster.h"

namespace qv::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << '(' << c.r << ", " << c.g << ", " << c.b << ')';
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h, Rgb fill = {255, 255, 255})
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w) * h, fill)
    {
    }
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

inline Image toImage(const Raster& raster)
{
    Image image(raster.width(), raster.height());
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) {
            const Color c = raster.pixel(x, y);
            image.at(x, y) = {redOf(c), greenOf(c), blueOf(c)};
        }
    return image;
}

inline Raster toRaster(const Image& image)
{
    Raster raster(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* p = raster.row(y);
        for (int x = 0; x < image.width; ++x) {
            const Rgb& c = image.at(x, y);
            p[3 * x] = static_cast<std::uint8_t>(c.b);
            p[3 * x + 1] = static_cast<std::uint8_t>(c.g);
            p[3 * x + 2] = static_cast<std::uint8_t>(c.r);
        }
    }
    return raster;
}

// A picture of random pixels. With `levels` below 256 each channel takes one
// of that many evenly spread values, which gives flat areas and edges.
inline Image randomImage(int width, int height, unsigned seed, int levels = 256)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, levels - 1);
    auto channel = [&] { return levels >= 256 ? pick(gen) : pick(gen) * 255 / (levels - 1); };
    Image image(width, height);
    for (Rgb& p : image.pixels) {
        p.r = channel();
        p.g = channel();
        p.b = channel();
    }
    return image;
}

inline Image flatImage(int width, int height, Rgb colour)
{
    return Image(width, height, colour);
}

// Equal pixels, or the first difference.
inline ::testing::AssertionResult samePixels(const Raster& actual, const Image& expected)
{
    if (actual.format() != PixelFormat::Bgr24)
        return ::testing::AssertionFailure() << "raster is not 24 bits per pixel";
    if (actual.width() != expected.width || actual.height() != expected.height)
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width << "x" << expected.height;
    const Image got = toImage(actual);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (!(got.at(x, y) == expected.at(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.at(x, y)
                                                     << ", expected " << expected.at(x, y);
    return ::testing::AssertionSuccess();
}

inline std::string sizeName(int w, int h)
{
    std::ostringstream os;
    os << w << "x" << h;
    return os.str();
}

}  // namespace qv::test
