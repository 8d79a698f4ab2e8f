// Bitmaps drawn into a parallelogram of the picture: each covered pixel takes
// the nearest source pixel, through a raster operation, a transparent colour
// or alpha blending.
#include <algorithm>
#include <cmath>

#include "metafile/player.h"

namespace qv::metafile {

// Maps the origin and both side ends to picture pixels, then inverts the matrix of the mapped
// sides so each covered pixel centre yields (u, v). The source pixel at that fraction of the
// source rectangle goes through the transparent colour, the mask, then blending or a raster
// operation.
void Player::drawBitmap(const Bitmap& bitmap, RectD source, PointD origin, PointD xSide, PointD ySide,
                        const BlitMode& mode)
{
    // An empty bitmap draws nothing, and nothing is drawn while a path is being built.
    if (bitmap.pixels.empty() || dc_.state().buildingPath)
        return;
    const PointD o = dc_.map(origin);
    const PointD px = dc_.map({origin.x + xSide.x, origin.y + xSide.y});
    const PointD py = dc_.map({origin.x + ySide.x, origin.y + ySide.y});
    const PointD ax{px.x - o.x, px.y - o.y}, ay{py.x - o.x, py.y - o.y};
    // A zero determinant means the mapped sides are parallel or one has no length: the
    // parallelogram covers no area, and the inverse below would divide by zero.
    const double det = ax.x * ay.y - ax.y * ay.x;
    if (!std::isfinite(det) || det == 0)
        return;
    // A picture position relative to o gives (u, v), 0..1 across the sides.
    const double ux = ay.y / det, uy = -ay.x / det;
    const double vx = -ax.y / det, vy = ax.x / det;
    const double srcW = source.right - source.left, srcH = source.bottom - source.top;

    Paint brushPaintValue;
    // Pattern-using operations take the brush colour only for a solid brush, black otherwise.
    const bool solidBrush = brushPaint(brush(), brushPaintValue) &&
                            brushPaintValue.kind == Paint::Kind::Solid;
    const Color patternColor = solidBrush ? brushPaintValue.color : kBlack;
    const std::uint8_t pattern[3] = {static_cast<std::uint8_t>(blueOf(patternColor)),
                                     static_cast<std::uint8_t>(greenOf(patternColor)),
                                     static_cast<std::uint8_t>(redOf(patternColor))};
    const Raster& src = bitmap.pixels;
    const int sw = src.width(), sh = src.height();
    // Per-pixel alpha needs blending, the source-alpha flag and an alpha plane; otherwise only the
    // constant alpha applies.
    const bool perPixelAlpha = mode.blend && mode.sourceAlpha && !bitmap.alpha.empty();
    const int constant = std::clamp(mode.constantAlpha, 0, 255);
    const std::uint8_t key[3] = {static_cast<std::uint8_t>(blueOf(mode.transparent.value_or(0))),
                                 static_cast<std::uint8_t>(greenOf(mode.transparent.value_or(0))),
                                 static_cast<std::uint8_t>(redOf(mode.transparent.value_or(0)))};
    Raster& picture = canvas_.picture();

    // The corners go around the parallelogram; each run covers x from left up to but not including
    // right on row y.
    const Polygon corners{o, px, {px.x + ay.x, px.y + ay.y}, py};
    forEachVisibleRun({corners}, FillRule::Alternate, [&](int y, int left, int right) {
        std::uint8_t* dst = picture.data() + static_cast<std::size_t>(y) * picture.stride();
        const double cy = y + 0.5 - o.y;
        for (int x = left; x < right; ++x) {
            const double cx = x + 0.5 - o.x;
            const double u = cx * ux + cy * uy, v = cx * vx + cy * vy;
            // Clamping keeps edge pixels inside the source rectangle; floor picks the pixel
            // holding the position: left 0, width 4, u 0.6 give 2.4, so sx 2.
            const long long sx = static_cast<long long>(
                std::floor(source.left + std::clamp(u, 0.0, 1.0) * srcW));
            const long long sy = static_cast<long long>(
                std::floor(source.top + std::clamp(v, 0.0, 1.0) * srcH));
            // Positions outside the bitmap leave the picture pixel as it was.
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
                continue;
            const std::uint8_t* s = src.data() + static_cast<std::size_t>(sy) * src.stride() +
                                    static_cast<std::size_t>(sx) * 3;
            std::uint8_t* d = dst + static_cast<std::size_t>(x) * 3;
            if (mode.transparent && s[0] == key[0] && s[1] == key[1] && s[2] == key[2])
                continue;
            unsigned rop3 = mode.rop3;
            // A black mask pixel, read at maskOrigin plus the offset into the source rectangle,
            // switches to maskedRop3.
            if (mode.mask) {
                const double mx = std::floor(mode.maskOrigin.x + (sx - source.left));
                const double my = std::floor(mode.maskOrigin.y + (sy - source.top));
                const Raster& m = mode.mask->pixels;
                if (mx >= 0 && my >= 0 && mx < m.width() && my < m.height() &&
                    m.pixel(static_cast<int>(mx), static_cast<int>(my)) == kBlack)
                    rop3 = mode.maskedRop3;
                // 0xAA keeps the destination, so the pixel is skipped.
                if (rop3 == 0xAA)
                    continue;
            }
            // Per-pixel alpha 128, constant 255, source 100, destination 200: 100 + 200 × 127 /
            // 255 = 199; min keeps premultiplied sums within a byte.
            if (mode.blend) {
                // Source pixels with their own alpha are premultiplied.
                const int a = perPixelAlpha
                                  ? bitmap.alpha[static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) +
                                                 static_cast<std::size_t>(sx)] *
                                        constant / 255
                                  : constant;
                for (int c = 0; c < 3; ++c) {
                    const int scaled = perPixelAlpha ? s[c] * constant / 255 : s[c] * a / 255;
                    d[c] = static_cast<std::uint8_t>(std::min(255, scaled + d[c] * (255 - a) / 255));
                }
            } else if (rop3 == 0xCC) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                for (int c = 0; c < 3; ++c)
                    d[c] = applyRop3(rop3, pattern[c], s[c], d[c]);
            }
        }
    });
}

}  // namespace qv::metafile
