// Every version of the HSL shift writes exactly HslToRgb(shift(RgbToHsl(c)))
// for every colour, and the vector kernel writes nothing past its run.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/hsl_shift.h"

namespace qv {
namespace {

using Component = HslShift::Component;

// Each test runs every listed version; versions the processor lacks are skipped by
// kernelVersionAvailable, so on such machines only Plain is checked.
const KernelVersion kVersions[] = {KernelVersion::Plain, KernelVersion::Avx512Vbmi};

// The reference result for one colour: shift the HSL triple, then convert it straight back with
// HslToRgb. The smaller tests use it, where converting each pixel is cheap enough.
Color expectedOf(const Hsl& hsl, HslShift shift)
{
    const Hsl moved = shift(hsl);
    return HslToRgb(moved.h, moved.s, moved.l);
}

TEST(HslShiftKernel, EveryVersionMatchesTheConversionsForEveryColour)
{
    // The two conversions of every colour and every in-range triple, once.
    std::vector<Hsl> hslOf(std::size_t{1} << 24);
    // Index c packs red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. For example, c =
    // 0x123456 converts red 0x12, green 0x34 and blue 0x56.
    for (std::size_t c = 0; c < hslOf.size(); ++c)
        hslOf[c] = RgbToHsl(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xff),
                            static_cast<int>(c & 0xff));
    // The table is indexed (h * 101 + s) * 101 + l, with h from 0 to 359 and s and l from 0 to
    // 100, which gives 3,672,360 entries. For example, h = 1, s = 0, l = 0 sits at 10201.
    std::vector<Color> rgbOf(360 * 101 * 101);
    for (int h = 0; h < 360; ++h)
        for (int s = 0; s <= 100; ++s)
            for (int l = 0; l <= 100; ++l)
                rgbOf[(h * 101 + s) * 101 + l] = HslToRgb(h, s, l);
    // A moved lightness below zero gives black without a lookup. Every other result is looked up
    // in rgbOf, which only covers h 0..359 and s, l 0..100.
    const auto expected = [&](std::size_t colour, HslShift shift) {
        const Hsl moved = shift(hslOf[colour]);
        return moved.l < 0 ? makeColor(0, 0, 0) : rgbOf[(moved.h * 101 + moved.s) * 101 + moved.l];
    };
    // Shifts by a single step and by half a turn of hue in both directions, and by the full 100 up
    // and down on saturation and lightness, to reach both ends of each range.
    const HslShift shifts[] = {
        {Component::Hue, 1},          {Component::Hue, -1},        {Component::Hue, 180},
        {Component::Hue, -180},       {Component::Saturation, 30}, {Component::Saturation, -100},
        {Component::Saturation, 100}, {Component::Lightness, 30},  {Component::Lightness, -1},
        {Component::Lightness, -100}, {Component::Lightness, 100},
    };
    // One 4096 x 4096 picture holds each 24-bit colour once; pixel c is
    // colour c (blue in the low byte).
    constexpr int kSide = 4096;
    for (const HslShift& shift : shifts)
        for (KernelVersion version : kVersions) {
            if (!kernelVersionAvailable(version))
                continue;
            // A new picture is built for each shift and version, because shiftHslWith changes it
            // in place.
            Raster picture(kSide, kSide);
            for (int y = 0; y < kSide; ++y) {
                std::uint8_t* p = picture.row(y);
                for (int x = 0; x < kSide; ++x, p += 3) {
                    const int c = y * kSide + x;
                    // Pixels are stored blue, green, red, so the low byte of c goes first. For
                    // example, c = 0x123456 is stored as bytes 56 34 12.
                    p[0] = static_cast<std::uint8_t>(c);
                    p[1] = static_cast<std::uint8_t>(c >> 8);
                    p[2] = static_cast<std::uint8_t>(c >> 16);
                }
            }
            shiftHslWith(version, picture, shift);
            int mismatches = 0;
            for (int y = 0; y < kSide; ++y) {
                const std::uint8_t* p = picture.row(y);
                for (int x = 0; x < kSide; ++x, p += 3) {
                    const auto c = static_cast<std::size_t>(y) * kSide + x;
                    const Color want = expected(c, shift);
                    // Only the first five mismatches are printed; the rest are only counted for
                    // the check below, which keeps the output short over 16,777,216 pixels.
                    if (makeColor(p[2], p[1], p[0]) != want && ++mismatches <= 5)
                        ADD_FAILURE() << "version " << int(version) << ", component " << int(shift.component)
                                      << " by " << shift.value << std::hex << ": " << c << " gives "
                                      << makeColor(p[2], p[1], p[0]) << ", expected " << want;
                }
            }
            EXPECT_EQ(mismatches, 0) << "version " << int(version) << ", component " << int(shift.component)
                                     << " by " << shift.value;
        }
}

TEST(HslShiftKernel, RepeatedColoursMatchTheConversions)
{
    // Few colours over many pixels: most are found among the colours already
    // converted, in the same row and in earlier ones.
    std::mt19937 rng(11);
    // A palette of 40 colours, masked to 24 bits. The fixed seed 11 gives the same palette on
    // every run.
    std::vector<Color> palette(40);
    for (Color& c : palette)
        c = rng() & 0xffffff;
    const HslShift shifts[] = {
        {Component::Hue, -90}, {Component::Saturation, -20}, {Component::Lightness, 45}};
    for (const HslShift& shift : shifts)
        for (KernelVersion version : kVersions) {
            if (!kernelVersionAvailable(version))
                continue;
            // 333 is 20 x 16 + 13, so each row ends with 13 pixels that do not fill a block of 16.
            Raster picture(333, 21);
            for (int y = 0; y < picture.height(); ++y) {
                std::uint8_t* p = picture.row(y);
                for (int x = 0; x < picture.width(); ++x, p += 3) {
                    // Pixel (x, y) takes palette entry (7x + 3y) mod 40. For example, (2, 1) takes
                    // entry 17.
                    const Color c = palette[static_cast<std::size_t>(x * 7 + y * 3) % palette.size()];
                    p[0] = static_cast<std::uint8_t>(blueOf(c));
                    p[1] = static_cast<std::uint8_t>(greenOf(c));
                    p[2] = static_cast<std::uint8_t>(redOf(c));
                }
            }
            // The input is copied before the call, because the shift overwrites picture.
            const Raster before = picture.copy();
            shiftHslWith(version, picture, shift);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const Color in = before.pixel(x, y);
                    // The expectation is worked out again from the saved input pixel. ASSERT stops
                    // at the first mismatch for this shift.
                    ASSERT_EQ(picture.pixel(x, y),
                              expectedOf(RgbToHsl(redOf(in), greenOf(in), blueOf(in)), shift))
                        << "version " << int(version) << ", component " << int(shift.component) << " at " << x
                        << "," << y;
                }
        }
}

TEST(HslShiftKernel, VectorKernelShiftsItsRunOnly)
{
    if (!kernelVersionAvailable(KernelVersion::Avx512Vbmi))
        GTEST_SKIP() << "no AVX-512 VBMI on this processor";
    // Random colours, every fifth one a colour whose hue (120, 1, 0) or
    // saturation (9, 7, 7) is exactly half-way between two whole numbers, so
    // that such colours fall in partial blocks and fill more than one batch.
    std::mt19937 rng(7);
    std::vector<Color> colours(300);
    // Indices ending in 0 take (120, 1, 0) and indices ending in 5 take (9, 7, 7); the rest are
    // random 24-bit colours.
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = i % 10 == 0 ? makeColor(120, 1, 0) : i % 10 == 5 ? makeColor(9, 7, 7) : rng() & 0xffffff;
    const HslShift shift{Component::Hue, 40};
    // Lengths around the blocks of 16 pixels.
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 290u}) {
        // The row holds one pixel more than the run, filled with this marker. For n = 0, all three
        // bytes must stay as the marker.
        constexpr std::uint8_t kUntouched = 0xA5;
        std::vector<std::uint8_t> row(3 * n + 3, kUntouched);
        for (std::size_t i = 0; i < n; ++i) {
            row[3 * i] = static_cast<std::uint8_t>(blueOf(colours[i]));
            row[3 * i + 1] = static_cast<std::uint8_t>(greenOf(colours[i]));
            row[3 * i + 2] = static_cast<std::uint8_t>(redOf(colours[i]));
        }
        // The vector kernel is called directly on raw bytes, so n can be any length, including 0.
        kernels::shiftHslPixelsVector(row.data(), n, shift);
        for (std::size_t i = 0; i < n; ++i) {
            const Color in = colours[i];
            ASSERT_EQ(makeColor(row[3 * i + 2], row[3 * i + 1], row[3 * i]),
                      expectedOf(RgbToHsl(redOf(in), greenOf(in), blueOf(in)), shift))
                << n << " pixels, at " << i;
        }
        // Bytes 3n to 3n + 2 lie just past the run and must still hold the marker.
        for (std::size_t i = 3 * n; i < row.size(); ++i)
            EXPECT_EQ(row[i], kUntouched) << n << " pixels, byte " << i;
    }
}

}  // namespace
}  // namespace qv
