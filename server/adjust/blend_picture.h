// Laying one picture over another with an opacity and a key colour.
#pragma once

#include "base/color.h"
#include "base/raster.h"

namespace qv {

// Blends source over picture with its top-left pixel at (x, y): each channel
// becomes truncated(target x (255 - opacity) / 255) + truncated(source x
// opacity / 255), except where useKey is set and the source pixel is the key
// colour exactly; pixels falling outside picture are dropped. When anything
// lands on it, picture is brought to 24 bits first.
void BlendPicture(Raster& picture, const Raster& source, int x, int y, int opacity, Color key, bool useKey);

}  // namespace qv
