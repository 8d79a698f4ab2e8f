// Every version of the red-blue swap turns each 3-byte pixel around as the
// plain loop does, and writes nothing past the run.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/swap_red_blue.h"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SwapRedBlueKernel, EveryVersionTurnsEachPixelAround)
{
    std::mt19937 rng(23);
    Bytes source(3 * 4100);
    for (std::uint8_t& b : source)
        b = static_cast<std::uint8_t>(rng());
    for (KernelVersion version : {KernelVersion::Plain, KernelVersion::Avx512Vbmi}) {
        if (!kernelVersionAvailable(version))
            continue;
        // Pixel counts around the 21-pixel blocks of the vector loop, at
        // several alignments of the start.
        for (std::size_t start : {0u, 1u, 2u, 5u})
            for (std::size_t pixels : {0u, 1u, 2u, 20u, 21u, 22u, 41u, 42u, 43u, 100u, 4000u}) {
                const auto label = ::testing::Message() << "version " << int(version) << ", " << pixels
                                                        << " pixels from " << start;
                Bytes target(3 * pixels + 1, 0xA5);
                swapRedBlueWith(version, source.data() + start, target.data(), pixels);
                for (std::size_t p = 0; p < pixels; ++p) {
                    const std::uint8_t* s = source.data() + start + 3 * p;
                    ASSERT_EQ(target[3 * p], s[2]) << label << ", pixel " << p;
                    ASSERT_EQ(target[3 * p + 1], s[1]) << label << ", pixel " << p;
                    ASSERT_EQ(target[3 * p + 2], s[0]) << label << ", pixel " << p;
                }
                EXPECT_EQ(target[3 * pixels], 0xA5) << label;
            }
    }
}

}  // namespace
}  // namespace qv
