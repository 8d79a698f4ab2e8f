// Writes a picture as a GIF87a file.
#pragma once

#include "codecs/byte_sink.h"
#include "base/raster.h"

namespace qv {

// One image with a global colour table and no extension blocks. A 24-bit
// picture is reduced to 256 colours by ReduceToPalette; a 1-, 4- or 8-bit
// picture is written with its own indexes and a table of 2, 16 or 256
// entries; 16- and 32-bit pictures are brought to 24 bits first.
// Throws "No GIF Data to write" for a raster without pixels, and an Error for
// a side longer than the format's 65535 pixels.
void EncodeGif(const Raster& picture, ByteSink& sink);

}  // namespace qv
