// Rounding to the nearest integer with halves going to the even neighbour,
// independent of the floating-point environment's rounding mode.
#pragma once

#include <cmath>

namespace qv {

inline double roundHalfEven(double x)
{
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace qv
