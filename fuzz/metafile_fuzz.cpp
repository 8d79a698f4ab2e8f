// The metafile reader on arbitrary bytes: it must never crash, read past its
// input, or run without bound; it either fails with its error or leaves a
// picture of the size the header gives.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metafile/header.h"
#include "metafile/read.h"
#include "base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Headers may ask for pictures of any size up to the pixel ceiling; a
    // small ceiling keeps each run quick without changing what is exercised.
    static const bool smallCeiling = setenv("QV_MAX_PIXELS", "4000000", 0) == 0;
    (void)smallCeiling;
    const std::span<const std::uint8_t> bytes(data, size);
    qv::Raster target;
    try {
        qv::DecodeMetafileData(bytes, target, qv::kWhite);
    } catch (const qv::Error&) {
        return 0;
    }
    const qv::metafile::Header header = qv::metafile::readHeader(bytes);
    if (target.width() != header.width || target.height() != header.height)
        std::abort();
    return 0;
}
