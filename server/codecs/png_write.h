// Writes a picture as an interlaced PNG file through libpng.
#pragma once

#include "codecs/byte_sink.h"
#include "base/raster.h"

namespace qv {

// Signature, IHDR, gAMA (0.5), PLTE for palette images, pHYs (96 dots per
// inch), IDAT chunks of 8192 bytes, IEND; Adam7, libpng's adaptive row
// filters, deflate level 5. A 24-bit picture gives 8-bit RGB; a 4- or 8-bit
// picture a palette image of its depth; a 1-bit picture with a black-and-white
// table 1-bit grey, with any other table a 1-bit palette image; 16- and 32-bit
// pictures are written as 24 bits. Throws Error with libpng's message on
// failure and "Invalid bitmap" for a raster without pixels.
void EncodePng(const Raster& picture, ByteSink& sink);

}  // namespace qv
