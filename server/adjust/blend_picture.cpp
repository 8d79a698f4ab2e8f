// Laying one picture over another with an opacity and a key colour.
#include <algorithm>
#include <array>
#include <cstdint>

#include "adjust/blend_picture.h"

namespace qv {

void BlendPicture(Raster& picture, const Raster& source, int x, int y, int opacity, Color key, bool useKey)
{
    // The top-left corner must lie inside the picture. A negative x or y skips the whole blend
    // instead of clipping it.
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height() || source.empty())
        return;
    picture.convertTo24();
    Raster converted;
    const Raster* s = &source;
    // The source is converted in a copy, so the caller's raster stays unchanged.
    if (source.format() != PixelFormat::Bgr24) {
        converted = source.copy();
        converted.convertTo24();
        s = &converted;
    }
    // Clipped at the right and bottom edges. With a picture 100 wide, x = 90 and a source 30 wide,
    // only 10 columns are blended.
    const int columns = std::min(s->width(), picture.width() - x);
    const int rows = std::min(s->height(), picture.height() - y);

    // Each channel is the sum of two truncated quotients; one table for each.
    std::array<std::uint8_t, 256> fromSource{};
    std::array<std::uint8_t, 256> fromTarget{};
    // For opacity in 0..255 the two quotients add up to at most v, so the byte sum cannot wrap.
    // Truncation can lose one, though: with opacity 128 and both channels at 100, the result is 50
    // + 49 = 99.
    for (int v = 0; v < 256; ++v) {
        fromSource[v] = static_cast<std::uint8_t>(v * opacity / 255);
        fromTarget[v] = static_cast<std::uint8_t>(v * (255 - opacity) / 255);
    }
    const std::uint8_t keyBlue = static_cast<std::uint8_t>(blueOf(key));
    const std::uint8_t keyGreen = static_cast<std::uint8_t>(greenOf(key));
    const std::uint8_t keyRed = static_cast<std::uint8_t>(redOf(key));

    for (int r = 0; r < rows; ++r) {
        // Checked once a row, so a long blend can stop between rows.
        checkDeadline();
        const std::uint8_t* from = s->row(r);
        std::uint8_t* to = picture.row(y + r) + static_cast<std::size_t>(x) * 3;
        for (int c = 0; c < columns; ++c, from += 3, to += 3) {
            // Source bytes are in blue, green, red order, and only an exact match on all three is
            // skipped.
            if (useKey && from[0] == keyBlue && from[1] == keyGreen && from[2] == keyRed)
                continue;
            to[0] = static_cast<std::uint8_t>(fromTarget[to[0]] + fromSource[from[0]]);
            to[1] = static_cast<std::uint8_t>(fromTarget[to[1]] + fromSource[from[1]]);
            to[2] = static_cast<std::uint8_t>(fromTarget[to[2]] + fromSource[from[2]]);
        }
    }
}

}  // namespace qv
