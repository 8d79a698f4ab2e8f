// FImageQuality, the resampling mode of scaling and free-angle rotation:
// 0 chooses by size, 1 samples the nearest pixel, 2 averages (boxes for
// scaling, bilinear for rotation).
#pragma once

namespace qv {

constexpr int kQualityAutomatic = 0;
constexpr int kQualityNearest = 1;
constexpr int kQualitySmooth = 2;

// The value SetImageQuality stores: 0, 1 and 2 unchanged, anything else 0.
constexpr int ImageQualityFromArgument(int value)
{
    return (value >= kQualityAutomatic && value <= kQualitySmooth) ? value : kQualityAutomatic;
}

// Automatic quality switches to the cheaper sampling for pictures wider than
// 2048 and higher than 1536 pixels.
constexpr bool isLargePicture(int width, int height) { return width > 2048 && height > 1536; }

// Box averaging (true) or nearest-neighbour stretching for scaling a source of
// this size.
constexpr bool scalesByBoxAveraging(int quality, int sourceWidth, int sourceHeight)
{
    if (quality == kQualitySmooth)
        return true;
    if (quality == kQualityNearest)
        return false;
    return isLargePicture(sourceWidth, sourceHeight);
}

// Bilinear (true) or nearest-neighbour sampling for turning a picture of this
// size by a free angle.
constexpr bool rotatesSmoothly(int quality, int width, int height)
{
    if (quality == kQualitySmooth)
        return true;
    if (quality == kQualityNearest)
        return false;
    return !isLargePicture(width, height);
}

}  // namespace qv
