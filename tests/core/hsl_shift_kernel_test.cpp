// Every version of the HSL shift writes exactly HslToRgb(shift(RgbToHsl(c)))
// for every colour, and the vector kernel touches nothing past its run.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/hsl_shift.h"

namespace qv {
namespace {

using Component = HslShift::Component;

const KernelVersion kVersions[] = {KernelVersion::Plain, KernelVersion::Avx512Vbmi};

Color expectedOf(const Hsl& hsl, HslShift shift)
{
    const Hsl moved = shift(hsl);
    return HslToRgb(moved.h, moved.s, moved.l);
}

TEST(HslShiftKernel, EveryVersionMatchesTheConversionsForEveryColour)
{
    // The two conversions of every colour and every in-range triple, once.
    std::vector<Hsl> hslOf(std::size_t{1} << 24);
    for (std::size_t c = 0; c < hslOf.size(); ++c)
        hslOf[c] = RgbToHsl(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xff),
                            static_cast<int>(c & 0xff));
    std::vector<Color> rgbOf(360 * 101 * 101);
    for (int h = 0; h < 360; ++h)
        for (int s = 0; s <= 100; ++s)
            for (int l = 0; l <= 100; ++l)
                rgbOf[(h * 101 + s) * 101 + l] = HslToRgb(h, s, l);
    const auto expected = [&](std::size_t colour, HslShift shift) {
        const Hsl moved = shift(hslOf[colour]);
        return moved.l < 0 ? makeColor(0, 0, 0) : rgbOf[(moved.h * 101 + moved.s) * 101 + moved.l];
    };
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
            Raster picture(kSide, kSide);
            for (int y = 0; y < kSide; ++y) {
                std::uint8_t* p = picture.row(y);
                for (int x = 0; x < kSide; ++x, p += 3) {
                    const int c = y * kSide + x;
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

TEST(HslShiftKernel, VectorKernelShiftsItsRunOnly)
{
    if (!kernelVersionAvailable(KernelVersion::Avx512Vbmi))
        GTEST_SKIP() << "no AVX-512 VBMI on this processor";
    std::mt19937 rng(7);
    std::vector<std::uint8_t> source(3 * 300 + 8);
    for (std::uint8_t& b : source)
        b = static_cast<std::uint8_t>(rng());
    const HslShift shift{Component::Hue, 40};
    // Lengths around the blocks of 16 pixels, at several alignments.
    for (std::size_t start : {0u, 1u, 5u})
        for (std::size_t pixels : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 290u}) {
            std::vector<std::uint8_t> bytes = source;
            kernels::shiftHslPixelsVector(bytes.data() + start, pixels, shift);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const std::size_t pixel = (i - start) / 3;
                if (i < start || pixel >= pixels) {
                    ASSERT_EQ(bytes[i], source[i]) << pixels << " pixels from " << start << ", byte " << i;
                    continue;
                }
                const std::uint8_t* in = source.data() + start + 3 * pixel;
                const Color want = expectedOf(RgbToHsl(in[2], in[1], in[0]), shift);
                const std::uint8_t* out = bytes.data() + start + 3 * pixel;
                ASSERT_EQ(makeColor(out[2], out[1], out[0]), want)
                    << pixels << " pixels from " << start << ", pixel " << pixel;
            }
        }
}

}  // namespace
}  // namespace qv
