// Exact integer helpers of the rasteriser: 128-bit quotients rounded down or
// up, integer square roots and a 256-bit product comparison. Shapes are
// computed on doubled coordinates that can reach 2^34, so their products need
// more than 64 bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace qv::raster_math {

using Int128 = __int128;
using UInt128 = unsigned __int128;

// a / b rounded toward minus infinity; b != 0.
inline Int128 floorDiv(Int128 a, Int128 b)
{
    Int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// a / b rounded toward plus infinity; b != 0.
inline Int128 ceilDiv(Int128 a, Int128 b)
{
    Int128 q = a / b;
    if ((a % b != 0) && ((a < 0) == (b < 0)))
        ++q;
    return q;
}

// The largest r with r * r <= v, for v < 2^126.
inline UInt128 isqrt(UInt128 v)
{
    UInt128 r = static_cast<UInt128>(std::sqrt(static_cast<long double>(v)));
    while (r > 0 && r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// An unsigned 256-bit number, enough for products of two values below 2^128.
struct UInt256 {
    UInt128 high = 0;
    UInt128 low = 0;
};

inline UInt256 multiply(UInt128 a, UInt128 b)
{
    const UInt128 mask = ~static_cast<std::uint64_t>(0);
    const UInt128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
    const UInt128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const UInt128 middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
    UInt256 r;
    r.low = (p00 & mask) | (middle << 64);
    r.high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    return r;
}

inline UInt256 add(UInt256 a, UInt256 b)
{
    UInt256 r;
    r.low = a.low + b.low;
    r.high = a.high + b.high + (r.low < a.low ? 1 : 0);
    return r;
}

inline bool lessOrEqual(UInt256 a, UInt256 b)
{
    return a.high < b.high || (a.high == b.high && a.low <= b.low);
}

inline UInt128 magnitude(Int128 v)
{
    return v < 0 ? static_cast<UInt128>(-v) : static_cast<UInt128>(v);
}

}  // namespace qv::raster_math
