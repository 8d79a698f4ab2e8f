// The brightening curve of the split-light effect.
#pragma once

#include "effects/channel_table.h"

namespace qv {

// SplitlightCurve()[v] = 255 * sin(v / 255 * pi / 2) rounded to the nearest
// integer, halves to even.
const ChannelTable& SplitlightCurve();

}  // namespace qv
