// The component registry parser on arbitrary text: it must never crash, and a
// file it accepts must come back unchanged through write and read again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qvcom::registry;
    Tree tree;
    if (parse(std::string_view(reinterpret_cast<const char*>(data), size), tree))
        return 0;
    const std::string written = serialize(tree);
    Tree reread;
    if (parse(written, reread) || serialize(reread) != written)
        std::abort();
    return 0;
}
