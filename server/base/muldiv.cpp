// Multiply-divide.
#include "base/muldiv.h"

#include <cstdint>
#include <limits>

namespace qv {

int MulDiv(int a, int b, int c)
{
    // Division by zero gives -1, the same value an overflowing result gives.
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // The sign is settled apart from the magnitudes, so adding half the divisor rounds halves away
    // from zero: 7 * 1 / 2 = 3.5 gives 4, and -7 * 1 / 2 gives -4.
    const bool negative = (product < 0) != (c < 0);
    // |product| < 2^62 and |c| <= 2^31, so neither the magnitudes nor the
    // rounding addition can overflow.
    const std::uint64_t magnitude = product < 0 ? static_cast<std::uint64_t>(-product)
                                                : static_cast<std::uint64_t>(product);
    const std::uint64_t divisor = c < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(c))
                                        : static_cast<std::uint64_t>(c);
    const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // A negative result may reach 2^31 in magnitude, one past INT_MAX, because INT_MIN still fits.
    if (rounded > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
        return -1;
    return negative ? static_cast<int>(-static_cast<std::int64_t>(rounded)) : static_cast<int>(rounded);
}

}  // namespace qv
