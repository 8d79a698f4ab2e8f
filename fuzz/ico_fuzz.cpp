// The icon reader on arbitrary bytes: it must give a picture or fail with its
// error, never crash, hang or read outside its data.
#include <cstddef>
#include <cstdint>

#include "codecs/ico_read.h"
#include "base/error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::limitPictureSize();
    try {
        qv::Raster picture(5, 3);  // drawn over, as a loaded picture would be
        qv::DecodeIcoData({data, size}, picture, qv::kWhite);
        qv::fuzz::readEveryPixel(picture);
    } catch (const qv::Error&) {
    }
    return 0;
}
