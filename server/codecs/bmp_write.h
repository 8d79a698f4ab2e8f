// Writes a picture as an uncompressed Windows bitmap.
#pragma once

#include "codecs/byte_sink.h"
#include "base/raster.h"

namespace qv {

// 24-bit pictures give a 24-bit file without a colour table; 1-, 4- and 8-bit
// pictures keep their depth and carry their colour table (as many entries as
// the picture has); 16- and 32-bit pictures are written as 24 bits. A raster
// without pixels writes nothing.
void EncodeBmp(const Raster& picture, ByteSink& sink);

}  // namespace qv
