// The vector grey kernel writes exactly what the plain loop writes.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/pixel_kernels.h"
#include "kernels/processor.h"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    return b;
}

TEST(AdjustKernels, GreyMatchesPlainLoopForEveryColour)
{
    // The vector kernel needs this instruction set, so the test is skipped rather than failed on
    // other processors.
    if (!kernelVersionAvailable(KernelVersion::Avx512Vbmi))
        GTEST_SKIP() << "no AVX-512 VBMI on this processor";
    // 3 << 24 bytes hold each 24-bit value once as three bytes, low byte first.
    Bytes all(std::size_t{3} << 24);
    for (std::size_t c = 0; c < (std::size_t{1} << 24); ++c) {
        all[3 * c] = static_cast<std::uint8_t>(c);
        all[3 * c + 1] = static_cast<std::uint8_t>(c >> 8);
        all[3 * c + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    // The plain loop works on a copy and the vector kernel works in place, so the whole buffers
    // can be compared.
    Bytes expected = all;
    kernels::greyPixelsPlain(expected.data(), std::size_t{1} << 24);
    kernels::greyPixelsVector(all.data(), std::size_t{1} << 24);
    EXPECT_TRUE(all == expected);
    // The counts sit just below, at and above multiples of 64. Data starts one byte into the
    // buffer, so the start is unaligned and the leading byte must stay untouched. Each count also
    // serves as its seed.
    for (std::size_t pixels : {0, 1, 63, 64, 65, 130, 4000}) {
        Bytes data = randomBytes(pixels * 3 + 1, static_cast<unsigned>(pixels));
        Bytes plain = data;
        kernels::greyPixelsPlain(plain.data() + 1, pixels);
        kernels::greyPixelsVector(data.data() + 1, pixels);
        ASSERT_EQ(data, plain) << pixels << " pixels";
    }
}

}  // namespace
}  // namespace qv
