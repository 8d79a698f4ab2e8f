#include "malloc_policy.h"

#include <malloc.h>

namespace pagehost {

namespace {

// Blocks this large and larger are mapped on their own and unmapped when
// freed: pictures of several megapixels, for which a fresh mapping is cheap
// beside the work on them.
constexpr int kOwnMappingBytes = 4 << 20;
// Free memory at the top of an arena beyond this goes back to the kernel.
constexpr int kTrimBytes = 16 << 20;

}  // namespace

void keepFreedMemoryForReuse()
{
    // Setting them fixes glibc's thresholds, which it otherwise adapts only
    // partly: the trim threshold follows the mapping threshold, and the top
    // of the heap was given back after every picture.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimBytes);
}

}  // namespace pagehost
