// Every version of the byte table lookup writes exactly table[source[i]],
// as the plain loop does, out of place and in place, and nothing past the run.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/table_lookup.h"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TableLookupKernel, EveryVersionMatchesThePlainLoop)
{
    std::mt19937 rng(19);
    ByteTable table;
    for (std::uint8_t& e : table)
        e = static_cast<std::uint8_t>(rng());
    Bytes source(12100);
    for (std::uint8_t& b : source)
        b = static_cast<std::uint8_t>(rng());
    for (KernelVersion version : {KernelVersion::Plain, KernelVersion::Avx512Vbmi}) {
        if (!kernelVersionAvailable(version))
            continue;
        // Lengths around the 64-byte blocks of the vector loop, at several
        // alignments of the start.
        for (std::size_t start : {0u, 1u, 2u, 3u, 7u})
            for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 290u, 12000u}) {
                const auto label = ::testing::Message()
                                   << "version " << int(version) << ", " << length << " bytes from " << start;
                Bytes target(length + 1, 0xA5);
                lookUpBytesWith(version, source.data() + start, target.data(), length, table);
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(target[i], table[source[start + i]]) << label << ", at " << i;
                EXPECT_EQ(target[length], 0xA5) << label;
                Bytes inPlace(source.begin() + start, source.begin() + start + length);
                lookUpBytesWith(version, inPlace.data(), inPlace.data(), length, table);
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(inPlace[i], table[source[start + i]]) << label << ", in place at " << i;
            }
    }
}

}  // namespace
}  // namespace qv
