// The gradient fill of a whole picture.
#pragma once

#include <cstdint>
#include <string_view>

#include "draw/picture.h"

namespace qv {

// Replaces the whole picture by a gradient from startColor to endColor (colour
// strings) in the layout numbered direction, 1..12; any other number paints
// layout 1. The drawing state is left as it is. A picture of another pixel
// depth is brought to 24 bits first.
void paintGradient(Picture& picture, std::int32_t direction, std::string_view startColor,
                   std::string_view endColor);

}  // namespace qv
