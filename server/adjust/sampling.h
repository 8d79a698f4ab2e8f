// The sampling of scaling and free-angle rotation: chosen by the picture's
// size, the nearest pixel, or averaged (boxes for scaling, bilinear for
// rotation).
#pragma once

namespace qv {

enum class Sampling { Automatic, Nearest, Smooth };

// Automatic sampling switches to the cheaper method for pictures wider than
// 2048 and higher than 1536 pixels.
constexpr bool isLargePicture(int width, int height)
{
    return width > 2048 && height > 1536;
}

// Box averaging (true) or nearest-neighbour stretching for scaling a source of
// this size.
constexpr bool scalesByBoxAveraging(Sampling sampling, int sourceWidth, int sourceHeight)
{
    if (sampling == Sampling::Smooth)
        return true;
    if (sampling == Sampling::Nearest)
        return false;
    return isLargePicture(sourceWidth, sourceHeight);
}

// Bilinear (true) or nearest-neighbour sampling for turning a picture of this
// size by a free angle.
constexpr bool rotatesSmoothly(Sampling sampling, int width, int height)
{
    if (sampling == Sampling::Smooth)
        return true;
    if (sampling == Sampling::Nearest)
        return false;
    return !isLargePicture(width, height);
}

}  // namespace qv
