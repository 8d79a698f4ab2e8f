// How the page host's allocator treats memory that pages free.
#pragma once

namespace pagehost {

// Keeps freed blocks of up to a few megabytes in the allocator for the next
// page instead of handing them back to the kernel: the image codecs allocate
// and free their working buffers on every call, and fresh pages from the
// kernel cost a fault and a clearing each time they are touched again.
void keepFreedMemoryForReuse();

}  // namespace pagehost
