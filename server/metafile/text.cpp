// Metafile text: the font mapped to picture pixels, the reference point
// placed by the text alignment, the background box, and the glyphs drawn by
// the text layer into a coverage mask that is laid over the picture through
// the clip region.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "metafile/player.h"
#include "metafile/text_encoding.h"
#include "draw/text.h"

namespace qv::metafile {

namespace {

constexpr unsigned kAlignUpdatePosition = 1;
constexpr unsigned kAlignHorizontalMask = 6, kAlignRight = 2, kAlignCenter = 6;
constexpr unsigned kAlignVerticalMask = 24, kAlignBottom = 8, kAlignBaseline = 24;

// A face with the pictographs of the picture fonts at their Unicode places;
// characters it lacks come from the other installed faces.
constexpr const char* kPictographFace = "Symbola";

// Glyphs may reach beyond their advance (italics, overhangs): the mask gets
// this share of the line height as margin on every side.
constexpr double kGlyphMargin = 0.5;

std::string faceFor(const Font& font)
{
    return isAcceptedFontName(font.faceName) && !font.faceName.empty() ? font.faceName : std::string("Arial");
}

}  // namespace

std::u32string Player::decodeText(std::span<const std::uint8_t> bytes, std::vector<std::size_t>* widths) const
{
    const Font& f = font();
    return decodeAnsi(bytes, symbolFontNamed(f.faceName) ? kCodePageSymbol : codePageOfCharset(f.charset),
                      widths);
}

void Player::textOut(PointD reference, std::u32string_view text, std::span<const PointD> advances,
                     std::optional<RectD> clipRect, std::optional<RectD> opaqueRect)
{
    DcState& s = dc_.state();
    if (s.buildingPath)
        return;
    const Affine& t = dc_.toPicture();
    const Font& f = font();
    const bool updatePosition = s.textAlign & kAlignUpdatePosition;
    if (updatePosition)
        reference = s.position;

    // The font in picture pixels, turned by its escapement and by any
    // rotation of the mapping.
    const PointD unitX = t.applyVector({1, 0});
    const PointD unitY = t.applyVector({0, 1});
    const double scaleX = std::hypot(unitX.x, unitX.y);
    const double scaleY = std::hypot(unitY.x, unitY.y);
    const bool rotated = std::fabs(unitX.y) > 1e-9 * std::fabs(unitX.x);
    double degrees = f.escapement / 10.0;
    if (rotated)
        degrees += std::atan2(-unitX.y, unitX.x) * 180 / std::numbers::pi;
    if (!std::isfinite(degrees) || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return;
    FontDescription description;
    const double height = std::clamp(f.height * scaleY, -4096.0, 4096.0);
    description.height = static_cast<int>(std::lround(height));
    if (f.height != 0 && description.height == 0)
        description.height = f.height < 0 ? -1 : 1;
    description.escapement = static_cast<int>(std::lround(std::fmod(degrees, 360.0) * 10));
    description.weight = f.weight;
    description.italic = f.italic;
    description.underline = f.underline;
    description.strikeOut = f.strikeOut;
    description.faceName = faceFor(f);
    const std::string fontKey = description.faceName + '/' + std::to_string(description.height) + '/' +
                                std::to_string(description.weight) + '/' +
                                std::to_string(description.italic) + '/' +
                                std::to_string(description.escapement);
    if (!fontsUsed_.contains(fontKey)) {
        if (fontsUsed_.size() >= kMaxFonts)
            return;
        fontsUsed_.insert(fontKey);
    }
    const double radians = description.escapement * std::numbers::pi / 1800;
    const PointD along{std::cos(radians), -std::sin(radians)};  // the baseline, picture pixels
    const PointD down{std::sin(radians), std::cos(radians)};

    // The codes of symbol fonts (as bytes, or in the private range that
    // 16-bit text gives them) stand for signs and pictures that other fonts
    // hold at their Unicode places.
    std::u32string symbolText;
    if (const std::optional<SymbolFont> symbols = symbolFontNamed(f.faceName)) {
        symbolText.assign(text.begin(), text.end());
        for (char32_t& c : symbolText)
            if (c < 0x100 || (c >= 0xF020 && c <= 0xF0FF))
                c = symbolCharacter(static_cast<std::uint8_t>(c & 0xFF), *symbols);
        text = symbolText;
        if (*symbols != SymbolFont::Symbol)
            description.faceName = kPictographFace;
    }

    // Where each character starts: along the baseline and down from it.
    const std::string utf8 = encodeUtf8(text);
    budget_.charge(kTextCallCost + text.size() * 1024);
    const TextExtent line = MeasureTextLine(description, utf8);
    std::vector<PointD> starts;
    double width = 0, drop = 0;
    const double extra = s.charExtra * scaleX;
    // Vertical advances count against the logical y axis: up on the
    // picture unless the mapping mirrors it.
    const double upSign = unitX.x * unitY.y - unitX.y * unitY.x < 0 ? -1 : 1;
    const bool justified = advances.empty() && s.breakCount > 0 && s.breakExtra != 0;
    if (!advances.empty() || extra != 0 || justified) {
        // The justification in whole pixels: its share for every break, and
        // one more for the first breaks until the rest is used.
        const long long breakPixels = justified ? std::llround(std::clamp(s.breakExtra * scaleX, -1e6, 1e6))
                                                : 0;
        const long long perBreak = justified ? breakPixels / s.breakCount : 0;
        long long rest = breakPixels - perBreak * s.breakCount;
        for (std::size_t i = 0; i < text.size(); ++i) {
            starts.push_back({width, drop});
            if (!advances.empty()) {
                width += advances[i].x * scaleX;
                drop -= advances[i].y * scaleY * upSign;
                continue;
            }
            width += MeasureTextLine(description, encodeUtf8(text.substr(i, 1))).width + extra;
            if (text[i] == U' ' && justified) {
                width += static_cast<double>(perBreak);
                if (rest != 0) {
                    width += rest > 0 ? 1 : -1;
                    rest += rest > 0 ? -1 : 1;
                }
            }
        }
        budget_.charge(text.size() * kTextCallCost);
    } else {
        width = line.width;
    }
    if (!std::isfinite(width) || !std::isfinite(drop))
        return;

    const PointD anchorPoint = dc_.map(reference);
    double dx = 0, dy = 0;
    switch (s.textAlign & kAlignHorizontalMask) {
    case kAlignRight: dx = -width; break;
    case kAlignCenter: dx = -width / 2; break;
    default: break;
    }
    switch (s.textAlign & kAlignVerticalMask) {
    case kAlignBaseline: dy = -line.ascent; break;
    case kAlignBottom: dy = -line.height; break;
    default: break;
    }
    const PointD topLeft{anchorPoint.x + dx * along.x + dy * down.x,
                         anchorPoint.y + dx * along.y + dy * down.y};
    if (updatePosition) {
        const double moved = (s.textAlign & kAlignHorizontalMask) == kAlignRight ? -width : width;
        const PointD end{anchorPoint.x + moved * along.x, anchorPoint.y + moved * along.y};
        if (t.determinant() != 0)
            s.position = t.inverse().apply(end);
    }

    // The clip rectangle narrows the clip region for this record only.
    const std::shared_ptr<const Region> savedClip = s.clip;
    if (clipRect)
        dc_.combineClip(rectangleRegion(*clipRect), RegionOp::And);

    if (opaqueRect) {
        Paint background;
        background.color = s.backgroundColor;
        const RectD& r = *opaqueRect;
        fillPolygons({{dc_.map({r.left, r.top}), dc_.map({r.right, r.top}), dc_.map({r.right, r.bottom}),
                       dc_.map({r.left, r.bottom})}},
                     FillRule::Alternate, background);
    }
    auto boxCorner = [&](double u, double v) {
        return PointD{topLeft.x + u * along.x + v * down.x, topLeft.y + u * along.y + v * down.y};
    };
    if (s.opaqueBackground && !opaqueRect && width > 0) {
        Paint background;
        background.color = s.backgroundColor;
        fillPolygons({{boxCorner(0, 0), boxCorner(width, 0), boxCorner(width, line.height),
                       boxCorner(0, line.height)}},
                     FillRule::Alternate, background);
    }

    // The glyphs go into a white mask of the text's box, in black.
    const double margin = kGlyphMargin * line.height + 2;
    // Characters placed one by one may reach past the text's advance by at
    // most the whole line's width.
    double leftmost = 0, rightmost = width, highest = 0, lowest = 0;
    for (const PointD& start : starts) {
        leftmost = std::min(leftmost, start.x);
        rightmost = std::max(rightmost, start.x + line.width);
        highest = std::min(highest, start.y);
        lowest = std::max(lowest, start.y);
    }
    const Polygon box{boxCorner(leftmost - margin, highest - margin),
                      boxCorner(rightmost + margin, highest - margin),
                      boxCorner(rightmost + margin, line.height + lowest + margin),
                      boxCorner(leftmost - margin, line.height + lowest + margin)};
    double minX = box[0].x, maxX = box[0].x, minY = box[0].y, maxY = box[0].y;
    for (const PointD& p : box) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Within the picture before the conversion: the box may lie anywhere a
    // double reaches, or be NaN.
    const auto onPicture = [](double v, int limit) {
        return !(v > 0) ? 0 : v >= limit ? limit : static_cast<int>(v);
    };
    const int left = onPicture(std::floor(minX), canvas_.width());
    const int top = onPicture(std::floor(minY), canvas_.height());
    const int right = onPicture(std::ceil(maxX), canvas_.width());
    const int bottom = onPicture(std::ceil(maxY), canvas_.height());
    if (text.empty() || left >= right || top >= bottom) {
        s.clip = savedClip;
        return;
    }
    budget_.charge(static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top));
    Raster mask(right - left, bottom - top);
    auto drawAt = [&](PointD corner, const std::string& chars) {
        DrawTextLine(mask, description, static_cast<int>(std::lround(corner.x - left)),
                     static_cast<int>(std::lround(corner.y - top)), chars, kBlack, std::nullopt);
    };
    if (starts.empty()) {
        drawAt(topLeft, utf8);
    } else {
        budget_.charge(text.size() * kTextCallCost);
        for (std::size_t i = 0; i < text.size(); ++i)
            drawAt(boxCorner(starts[i].x, starts[i].y), encodeUtf8(text.substr(i, 1)));
    }

    const Color color = s.textColor;
    const int cr = redOf(color), cg = greenOf(color), cb = blueOf(color);
    Raster& picture = canvas_.picture();
    const Polygon maskBox{{static_cast<double>(left), static_cast<double>(top)},
                          {static_cast<double>(right), static_cast<double>(top)},
                          {static_cast<double>(right), static_cast<double>(bottom)},
                          {static_cast<double>(left), static_cast<double>(bottom)}};
    forEachVisibleRun({maskBox}, FillRule::Alternate, [&](int y, int runLeft, int runRight) {
        const std::uint8_t* m = mask.data() + static_cast<std::size_t>(y - top) * mask.stride() +
                                static_cast<std::size_t>(runLeft - left) * 3;
        std::uint8_t* p = picture.data() + static_cast<std::size_t>(y) * picture.stride() +
                          static_cast<std::size_t>(runLeft) * 3;
        for (int x = runLeft; x < runRight; ++x, m += 3, p += 3) {
            const int coverage = 255 - m[0];
            if (coverage == 0)
                continue;
            p[0] = static_cast<std::uint8_t>(p[0] + (cb - p[0]) * coverage / 255);
            p[1] = static_cast<std::uint8_t>(p[1] + (cg - p[1]) * coverage / 255);
            p[2] = static_cast<std::uint8_t>(p[2] + (cr - p[2]) * coverage / 255);
        }
    });
    s.clip = savedClip;
}

}  // namespace qv::metafile
