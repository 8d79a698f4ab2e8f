// Writes a picture as an uncompressed Windows bitmap.
#pragma once

#include "codecs/byte_sink.h"
#include "draw/raster.h"

namespace qv {

// 24-bit pictures give a 24-bit file without a colour table; a raster without
// pixels writes nothing.
void EncodeBmp(const Raster& picture, ByteSink& sink);

}  // namespace qv
