// The DCX reader on arbitrary bytes: it must give a picture or fail with its
// error, never crash, hang or read outside its data.
#include <cstddef>
#include <cstdint>

#include "codecs/pcx_read.h"
#include "base/error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::limitPictureSize();
    try {
        const qv::Raster picture = qv::DecodeDcxData({data, size});
        qv::fuzz::readEveryPixel(picture);
    } catch (const qv::Error&) {
    }
    return 0;
}
