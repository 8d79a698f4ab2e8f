// Colours as the system passes them around: 0x00BBGGRR, red in the low byte.
#pragma once

#include <cstdint>

namespace qv {

using Color = std::uint32_t;

constexpr Color makeColor(int r, int g, int b)
{
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int redOf(Color c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int greenOf(Color c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blueOf(Color c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

constexpr Color kWhite = makeColor(255, 255, 255);
constexpr Color kBlack = makeColor(0, 0, 0);

// 0 below 0, 255 above 255, otherwise v.
constexpr int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace qv
