// The gradient method: the whole picture through the gradient painter.
#include "effects/gradient_style.h"

#include "base/color_string.h"
#include "effects/gradient_fill.h"

namespace qv {

void paintGradient(Picture& picture, std::int32_t direction, std::string_view startColor,
                   std::string_view endColor)
{
    // Directions outside 1..12 become layout 1 here, as the painter also does.
    const int layout = direction >= 1 && direction <= kGradientLayouts ? direction : 1;
    const Color start = ParseColorString(startColor);
    const Color end = ParseColorString(endColor);
    Raster& raster = picture.raster;
    if (raster.empty())
        return;
    // GradientFill paints a 24-bit target; an empty picture returned earlier without converting.
    raster.convertTo24();
    GradientFill(raster, layout, start, Rect{0, 0, raster.width(), raster.height()}, end);
}

}  // namespace qv
