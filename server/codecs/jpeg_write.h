// Writes a picture as a progressive JFIF file through libjpeg.
#pragma once

#include "codecs/byte_sink.h"
#include "base/raster.h"

namespace qv {

// The quality used: quality itself from 10 to 100, otherwise 100.
int jpegQuality(int quality);

// JFIF 1.01 (density unit 0, 1:1), YCbCr 4:2:0, quantisation tables scaled by
// the quality and kept in the baseline range, libjpeg's simple progression
// (ten scans), optimised Huffman tables, the floating-point DCT. Pictures of
// other depths are brought to 24 bits on a copy; a raster without pixels
// writes nothing. Throws "JPEG error #<code>" with libjpeg's message code when
// libjpeg fails.
void EncodeJpeg(const Raster& picture, int quality, ByteSink& sink);

}  // namespace qv
