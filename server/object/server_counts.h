// The server's counts: live objects (and server locks) and outstanding
// references to the class factory. Changed atomically from any thread.
#pragma once

#include <atomic>

namespace qvobject {

struct ServerCounts {
    std::atomic<long> liveObjects{0};
    std::atomic<long> factoryReferences{0};
};

ServerCounts& serverCounts();

}  // namespace qvobject
