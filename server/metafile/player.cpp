// Metafile playback: objects, fills, strokes and shapes on the picture.
#include "metafile/player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "metafile/curves.h"
#include "metafile/stroke.h"

namespace qv::metafile {

namespace {

// Binary raster operation 6, traced through applyRop2: table 5 sets bits 1 and 4, giving (~p & ~d)
// | (p & ~d), which is ~d. The destination is inverted whatever the pen colour.
constexpr int kRop2Not = 6;

// One-pixel dash patterns of the cosmetic pen styles, in pixels; wide pens
// scale them by their width in units of these.
std::vector<double> dashPattern(std::uint32_t style, double unit, bool thin)
{
    // Thin pens get fixed pixel lengths. Wide pens get lengths in multiples of unit, which is the
    // pen width in pixels. For example, a dash with width 4 is {12, 4}. The alternate style is {1,
    // 1} in both cases, and an empty result means a solid line.
    switch (style & kPenStyleMask) {
    case kPenDash: return thin ? std::vector<double>{18, 6} : std::vector<double>{3 * unit, unit};
    case kPenDot: return thin ? std::vector<double>{3, 3} : std::vector<double>{unit, unit};
    case kPenDashDot:
        return thin ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3 * unit, unit, unit, unit};
    case kPenDashDotDot:
        return thin ? std::vector<double>{9, 3, 3, 3, 3, 3}
                    : std::vector<double>{3 * unit, unit, unit, unit, unit, unit};
    case kPenAlternate: return {1, 1};
    default: return {};
    }
}

// Rounds halves towards positive infinity, so 2.5 gives 3 and -2.5 gives -2. Clamping to ±1e9
// first keeps the result within long long for huge or infinite inputs.
long long roundPixel(double v)
{
    return std::llround(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
}

// Orders the edges so that left <= right and top <= bottom. Mirrored boxes then give non-negative
// radii.
RectD normalized(RectD r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

// Where a shape given by a box is built: in picture pixels when the mapping
// keeps axes (the box snapped to whole pixels, and one pixel smaller at the
// right and bottom for one-pixel outlines, as the shape covers columns
// left..right-1), otherwise in logical units and mapped afterwards.
struct Player::ShapeFrame {
    // Applied to every point built on the frame. It is the logical-to-picture mapping for logical
    // frames.
    Affine map;  // identity when built in picture pixels
    // The fill uses centre and rx/ry. One-pixel outlines use outlineCentre and
    // outlineRx/outlineRy, which equal the fill values in logical frames.
    PointD centre, outlineCentre;
    double rx = 0, ry = 0, outlineRx = 0, outlineRy = 0;
    bool mirrored = false;  // logical frames whose mapping turns orientation
};

// The canvas and the device context are both sized from the same picture. objectSlots fixes the
// number of entries in the object table.
Player::Player(Raster& picture, WorkBudget& budget, const Affine& playback, double pixelsPerMmX,
               double pixelsPerMmY, std::size_t objectSlots)
    : canvas_(picture, budget),
      dc_(playback, pixelsPerMmX, pixelsPerMmY, picture.width(), picture.height()),
      objects_(objectSlots),
      budget_(budget)
{
}

namespace {

// The selected object of kind T, or the stock one while another kind (or
// nothing usable) is selected.
template <class T>
const T& selectedOr(const ObjectRef& selected, const ObjectRef& stock)
{
    // std::get_if gives null both for an empty selection and for an object of another kind. Either
    // case falls through to the stock object.
    if (const T* object = std::get_if<T>(selected.get()))
        return *object;
    return std::get<T>(*stock);
}

}  // namespace

const Pen& Player::pen() const
{
    // The pen, brush, font and palette accessors never return null: each falls back to its stock
    // object.
    return selectedOr<Pen>(dc_.state().pen, defaultPen());
}

const Brush& Player::brush() const
{
    return selectedOr<Brush>(dc_.state().brush, defaultBrush());
}

const Font& Player::font() const
{
    return selectedOr<Font>(dc_.state().font, defaultFont());
}

const Palette& Player::palette() const
{
    return selectedOr<Palette>(dc_.state().palette, defaultPalette());
}

Color Player::color(std::uint32_t colorRef) const
{
    // Colour references are resolved against the currently selected palette, or the stock palette.
    return resolveColor(colorRef, palette());
}

void Player::selectObject(const ObjectRef& object)
{
    // A null object is ignored and leaves every selection unchanged.
    if (!object)
        return;
    DcState& s = dc_.state();
    if (std::holds_alternative<Pen>(*object))
        s.pen = object;
    else if (std::holds_alternative<Brush>(*object))
        s.brush = object;
    else if (std::holds_alternative<Font>(*object))
        s.font = object;
    else if (std::holds_alternative<Palette>(*object))
        s.palette = object;
    else if (const auto* r = std::get_if<RegionObject>(object.get())) {
        // Region objects hold logical coordinates. Selecting one maps the region to picture pixels
        // and replaces the clip region (Copy), rather than being stored as a selection. Variant
        // kinds not listed here are ignored.
        const Region placed = logicalRegion(r->region);
        selectClipRegion(&placed, static_cast<int>(RegionOp::Copy));
    }
}

std::vector<PointD> Player::toPicture(std::span<const PointD> logical) const
{
    std::vector<PointD> out;
    // Maps each logical point through the device context, keeping order and count.
    out.reserve(logical.size());
    for (const PointD& p : logical)
        out.push_back(dc_.map(p));
    return out;
}

bool Player::brushPaint(const Brush& b, Paint& paint) const
{
    const DcState& s = dc_.state();
    // Raster operation, background colour, opacity and brush origin come from the current state,
    // even for brushes that are not selected, such as those passed to fillRegion. The origin is
    // rounded to whole pixels.
    paint.rop2 = s.rop2;
    paint.background = s.backgroundColor;
    paint.opaqueBackground = s.opaqueBackground;
    paint.originX = static_cast<int>(roundPixel(s.brushOrigin.x));
    paint.originY = static_cast<int>(roundPixel(s.brushOrigin.y));
    switch (b.style) {
    // A false return tells callers to paint nothing. This happens for the null brush and for
    // pattern brushes without pixels.
    case BrushStyle::Null: return false;
    case BrushStyle::Solid:
        paint.kind = Paint::Kind::Solid;
        paint.color = color(b.color);
        return true;
    case BrushStyle::Hatched:
        paint.kind = Paint::Kind::Hatched;
        paint.color = color(b.color);
        paint.hatch = b.hatch;
        return true;
    case BrushStyle::Pattern:
        // The Paint keeps raw pointers into the brush's pattern and monochrome bits. It must not
        // outlive the brush.
        if (!b.pattern || b.pattern->empty())
            return false;
        paint.kind = Paint::Kind::Pattern;
        paint.pattern = b.pattern.get();
        paint.monochrome = b.monochromeBits.get();
        // Pattern brushes take their colour from the text colour rather than from the brush.
        paint.color = s.textColor;
        return true;
    }
    return false;
}

void Player::forEachVisibleRun(const std::vector<Polygon>& polygons, FillRule rule,
                               const std::function<void(int y, int left, int right)>& run)
{
    // The shared_ptr keeps the clip region alive while the canvas holds its raw pointer. The
    // pointer is cleared before returning.
    const std::shared_ptr<const Region> clip = dc_.effectiveClip();
    canvas_.setClip(clip.get());
    // Only rows inside both the picture and the clip's vertical extent are scanned. For example, a
    // clip covering rows 40..60 of a 100-row picture limits scanning to those 20 rows.
    int top = 0, bottom = canvas_.height();
    if (clip) {
        top = std::max(top, clip->top());
        bottom = std::min(bottom, clip->bottom());
    }
    std::vector<Span> visible;
    scanPolygons(polygons, rule, top, bottom, budget_, [&](int y, std::span<const Span> runs) {
        canvas_.visibleRuns(y, runs, visible);
        for (const Span& s : visible) {
            // Each run is charged by its width in pixels, so large fills use up the work budget in
            // proportion to the area visited.
            budget_.charge(static_cast<std::uint64_t>(s.right - s.left));
            run(y, s.left, s.right);
        }
    });
    canvas_.setClip(nullptr);
}

void Player::fillPolygons(const std::vector<Polygon>& polygons, FillRule rule, const Paint& paint)
{
    // Same row limiting as forEachVisibleRun. The difference is that runs are painted directly,
    // and paintRow applies the picture bounds and clip.
    const std::shared_ptr<const Region> clip = dc_.effectiveClip();
    canvas_.setClip(clip.get());
    int top = 0, bottom = canvas_.height();
    if (clip) {
        top = std::max(top, clip->top());
        bottom = std::min(bottom, clip->bottom());
    }
    scanPolygons(polygons, rule, top, bottom, budget_,
                 [&](int y, std::span<const Span> runs) { canvas_.paintRow(y, runs, paint); });
    canvas_.setClip(nullptr);
}

void Player::fillWithBrush(const std::vector<Polygon>& polygons, FillRule rule)
{
    Paint paint;
    // Nothing is filled when the brush is null or is an empty pattern.
    if (brushPaint(brush(), paint))
        fillPolygons(polygons, rule, paint);
}

double Player::penWidthPixels() const
{
    const Pen& p = pen();
    // Cosmetic pens and zero, negative or NaN widths all draw one pixel wide. The negated
    // comparison also catches NaN.
    if (p.cosmetic || !(p.width > 0))
        return 1;
    // The width is measured as the length of a mapped horizontal vector. For example, width 10
    // under a scale of 0.5 gives 5 pixels. Non-finite results fall back to 1, and others are kept
    // within 1..1e6.
    const PointD v = dc_.toPicture().applyVector({p.width, 0});
    const double w = std::hypot(v.x, v.y);
    return std::isfinite(w) ? std::clamp(w, 1.0, 1e6) : 1;
}

bool Player::thinPen() const
{
    // Pens under 1.5 pixels are drawn as one-pixel lines rather than as filled stroke outlines.
    return penWidthPixels() < 1.5;
}

void Player::forEachPenLine(
    const std::vector<Figure>& figures, double width, bool gaps,
    const std::function<void(std::span<const PointD> line, bool closed, bool dash)>& line)
{
    const Pen& p = pen();
    const DcState& s = dc_.state();
    const bool thin = width < 1.5;
    std::vector<double> pattern;
    // User dash lengths are logical units, scaled to pixels by the mapping's length scale.
    // Built-in styles use dashPattern.
    if ((p.style & kPenStyleMask) == kPenUserStyle) {
        const double scale = dc_.toPicture().lengthScale();
        for (double d : p.userDashes)
            pattern.push_back(d * scale);
    } else {
        pattern = dashPattern(p.style, width, thin);
    }
    // Only dashes within reach of the picture are made; wide pens reach
    // half their width, and their miter joins further.
    const double reach = width / 2 *
                             ((p.style & kPenJoinMask) == kPenJoinMiter ? std::max(s.miterLimit, 1.0) : 1.0) +
                         2;
    // For example, width 10 with miter joins and miter limit 4 gives reach 10/2*4+2 = 22. Dashes
    // are then made only within 22 pixels around the picture.
    const ClipBox box{-reach, -reach, canvas_.width() + reach, canvas_.height() + reach};
    for (const Figure& f : figures) {
        // Empty figures yield no lines, so callbacks never see an empty span.
        if (f.points.empty())
            continue;
        if (!pattern.empty()) {
            // Dash pieces are always reported as open. When gaps is true, the gaps are reported
            // too, with dash false.
            splitDashes(f.points, f.closed, pattern, box, gaps, budget_,
                        [&](std::span<const PointD> piece, bool dash) { line(piece, false, dash); });
        } else if (thin && f.closed) {
            // A thin closed figure is drawn as an open line that returns to its first point. This
            // way the closing segment is drawn by the same one-pixel line code.
            std::vector<PointD> closed = f.points;
            closed.push_back(f.points.front());
            line(closed, false, true);
        } else {
            line(f.points, f.closed, true);
        }
    }
}

void Player::strokeFigures(const std::vector<Figure>& figures)
{
    const Pen& p = pen();
    const std::uint32_t style = p.style & kPenStyleMask;
    // The null pen style and the no-operation raster operation (which leaves the destination as it
    // is) draw nothing.
    if (style == kPenNull || dc_.state().rop2 == kRop2Nop)
        return;
    const DcState& s = dc_.state();
    Paint paint;
    paint.color = color(p.color);
    paint.rop2 = s.rop2;
    const double width = penWidthPixels();
    const bool thin = width < 1.5;
    // Gaps between dashes are painted in the background colour only for thin pens with an opaque
    // background. Wide pens never paint gaps.
    const bool paintGaps = thin && s.opaqueBackground;

    const std::shared_ptr<const Region> clip = dc_.effectiveClip();
    // The clip stays set on the canvas while thin lines are painted through paintRun.
    canvas_.setClip(clip.get());
    std::vector<Polygon> pieces;
    std::size_t piecePoints = 0;
    Paint gapPaint = paint;
    gapPaint.color = s.backgroundColor;
    const WideStroke wide{width, p.style, s.miterLimit};
    // Dashes are drawn as they are found, so that their number does not
    // cost memory.
    forEachPenLine(figures, width, paintGaps, [&](std::span<const PointD> line, bool closed, bool dash) {
        if (thin) {
            // Each segment is rasterised on its own. For a thin line clipped to the picture size,
            // each run is painted with the dash paint or the gap paint.
            for (std::size_t i = 1; i < line.size(); ++i)
                thinLine(line[i - 1], line[i], false, canvas_.width(), canvas_.height(), budget_,
                         [&](int y, int left, int right) {
                             canvas_.paintRun(y, left, right, dash ? paint : gapPaint);
                         });
            return;
        }
        const std::size_t first = pieces.size();
        // Wide lines become polygon pieces filled later. piecePoints counts only the points added
        // by this line.
        appendStrokePieces(line, closed, wide, pieces, budget_);
        for (std::size_t k = first; k < pieces.size(); ++k)
            piecePoints += pieces[k].size();
        // Long strokes are filled in parts to bound their memory.
        if (piecePoints > kMaxStrokePoints) {
            // fillPolygons sets and then clears the canvas clip itself. The clip is cleared here
            // first and set again afterwards, so later lines still paint through the clip.
            canvas_.setClip(nullptr);
            // Nonzero winding joins overlapping pieces into one area within this batch.
            fillPolygons(pieces, FillRule::Winding, paint);
            canvas_.setClip(clip.get());
            pieces.clear();
            piecePoints = 0;
        }
    });
    // The remaining pieces are filled after the loop, and fillPolygons applies the clip again
    // itself.
    canvas_.setClip(nullptr);
    if (!pieces.empty())
        fillPolygons(pieces, FillRule::Winding, paint);
}

void Player::addToPath(std::span<const PointD> pts, bool startsFigure, bool closed)
{
    std::vector<Figure>& path = dc_.state().path;
    std::size_t& held = dc_.state().pathPoints;
    // A call that would take the path past kMaxFigurePoints is dropped as a whole, not truncated.
    if (held + pts.size() > kMaxFigurePoints)
        return;
    held += pts.size();
    // A new figure starts when asked, when no figure is open, or when the path is empty.
    if (startsFigure || !figureOpen_ || path.empty()) {
        path.push_back({std::vector<PointD>(pts.begin(), pts.end()), closed});
    } else {
        auto& target = path.back().points;
        // A continuation skips its first point, which repeats the end of the open figure. For
        // example, {a, b, c} appended to a figure ending at a adds only b and c.
        target.insert(target.end(), pts.begin() + (pts.empty() ? 0 : 1), pts.end());
        path.back().closed = closed;
    }
    budget_.charge(pts.size() + 1);
    // A figure recorded as closed cannot be continued. The next continuing call starts a new
    // figure.
    figureOpen_ = !closed;
}

void Player::moveTo(PointD p)
{
    // Stored in logical units. Later calls map it when they use it.
    dc_.state().position = p;
    // A move breaks the open figure, so the next polylineTo or polyBezierTo in a path starts a new
    // figure.
    figureOpen_ = false;
}

void Player::lineTo(PointD p)
{
    // lineTo is a one-point polylineTo: a line from the current position, which then moves to p.
    polylineTo(std::span<const PointD>(&p, 1));
}

void Player::polyline(std::span<const PointD> points)
{
    // Fewer than two points draw nothing. polyline does not read or change the current position.
    if (points.size() < 2)
        return;
    const std::vector<PointD> pts = toPicture(points);
    if (dc_.state().buildingPath) {
        // In a path the polyline is its own figure, and is left unavailable for continuation.
        addToPath(pts, true, false);
        figureOpen_ = false;
    } else {
        strokeFigures({{pts, false}});
    }
}

void Player::polylineTo(std::span<const PointD> points)
{
    if (points.empty())
        return;
    // The mapped current position comes first, so the first segment runs from it to points[0].
    std::vector<PointD> pts{dc_.map(dc_.state().position)};
    for (const PointD& p : points)
        pts.push_back(dc_.map(p));
    // The new current position is the last logical point, not its mapped form.
    dc_.state().position = points.back();
    if (dc_.state().buildingPath)
        addToPath(pts, false, false);
    else
        strokeFigures({{pts, false}});
}

void Player::polygon(std::span<const PointD> points)
{
    // Fewer than two points draw nothing. The points are otherwise handled as one polygon.
    if (points.size() < 2)
        return;
    polyPolygon({std::vector<PointD>(points.begin(), points.end())});
}

void Player::polyPolygon(const std::vector<std::vector<PointD>>& polygons)
{
    std::vector<Polygon> device;
    std::vector<Figure> figures;
    for (const auto& poly : polygons) {
        // Polygons with fewer than two points are skipped. The others are still drawn.
        if (poly.size() < 2)
            continue;
        device.push_back(toPicture(poly));
        figures.push_back({device.back(), true});
    }
    if (dc_.state().buildingPath) {
        // Within a path each polygon becomes its own closed figure, and nothing is painted.
        for (const Figure& f : figures)
            addToPath(f.points, true, true);
        return;
    }
    fillWithBrush(device, dc_.state().fillRule);
    // The fill is painted before the outline, so the pen draws over the brush.
    strokeFigures(figures);
}

void Player::polyPolyline(const std::vector<std::vector<PointD>>& lines)
{
    for (const auto& line : lines)
        polyline(line);
}

bool Player::appendCurve(std::vector<PointD>& figure, std::span<const PointD> controls)
{
    // A figure already holding kMaxFigurePoints points gets no more curves. The false return stops
    // callers' loops.
    if (figure.size() >= kMaxFigurePoints)
        return false;
    const std::size_t before = figure.size();
    // The curve starts at the figure's last point. The figure must therefore be non-empty, and
    // only the three controls are mapped here.
    appendBezier(figure, figure.back(), dc_.map(controls[0]), dc_.map(controls[1]), dc_.map(controls[2]));
    budget_.charge(figure.size() - before);
    return true;
}

void Player::polyBezier(std::span<const PointD> points)
{
    // A curve set needs a start point and one triple of controls: 1 + 3n points. For example, 7
    // points give two curves, and with 6 points the last two are ignored.
    if (points.size() < 4)
        return;
    std::vector<PointD> out{dc_.map(points[0])};
    // The loop body is empty. The condition appends one curve per pass and ends at the last full
    // triple or at the figure limit.
    for (std::size_t i = 1; i + 2 < points.size() && appendCurve(out, points.subspan(i, 3)); i += 3) {
    }
    if (dc_.state().buildingPath) {
        addToPath(out, true, false);
        figureOpen_ = false;
    } else {
        strokeFigures({{out, false}});
    }
}

void Player::polyBezierTo(std::span<const PointD> points)
{
    if (points.size() < 3)
        return;
    std::vector<PointD> out{dc_.map(dc_.state().position)};
    // Every triple is a curve from the previous end point, starting at the current position.
    for (std::size_t i = 0; i + 2 < points.size() && appendCurve(out, points.subspan(i, 3)); i += 3) {
    }
    // The position becomes the end of the last full triple. For example, 5 points gives index
    // 5/3*3-1 = 2, and the two left over are ignored.
    dc_.state().position = points[points.size() / 3 * 3 - 1];
    if (dc_.state().buildingPath)
        addToPath(out, false, false);
    else
        strokeFigures({{out, false}});
}

void Player::polyDraw(std::span<const PointD> points, std::span<const std::uint8_t> types)
{
    // Type bytes carry a close flag in bit 0 and a kind in the other bits. Kinds outside move,
    // line and curve add no points, but their close flag still applies.
    constexpr std::uint8_t kClose = 1, kLine = 2, kCurve = 4, kMove = 6;
    std::vector<Figure> figures;
    PointD current = dc_.state().position;
    auto startIfNeeded = [&]() {
        // A line or curve without an open figure starts one at the current position. This also
        // applies after a closed figure.
        if (figures.empty() || figures.back().closed)
            figures.push_back({{dc_.map(current)}, false});
    };
    for (std::size_t i = 0; i < points.size() && i < types.size(); ++i) {
        const std::uint8_t kind = types[i] & ~kClose;
        if (kind == kMove) {
            current = points[i];
            // Each move starts a new figure, even if the previous one holds only its start point.
            figures.push_back({{dc_.map(current)}, false});
        } else if (kind == kLine) {
            startIfNeeded();
            current = points[i];
            figures.back().points.push_back(dc_.map(current));
        } else if (kind == kCurve && i + 2 < points.size()) {
            startIfNeeded();
            auto& pts = figures.back().points;
            appendCurve(pts, points.subspan(i, 3));
            // The curve uses this point and the next two, so the loop continues after them.
            i += 2;
            current = points[i];
        }
        // After a curve, i points at the third point. The close flag is therefore read from that
        // point's type byte.
        if ((types[i] & kClose) && !figures.empty())
            figures.back().closed = true;
    }
    // The current position ends at the last point reached, in logical units.
    dc_.state().position = current;
    if (dc_.state().buildingPath) {
        for (const Figure& f : figures)
            addToPath(f.points, true, f.closed);
        figureOpen_ = false;
    } else {
        strokeFigures(figures);
    }
}

Player::ShapeFrame Player::shapeFrame(RectD box) const
{
    ShapeFrame f;
    const Affine& t = dc_.toPicture();
    // Mappings without rotation or shear keep axes, so the box can be snapped to whole pixels.
    if (t.m12 == 0 && t.m21 == 0) {
        const PointD a = t.apply({box.left, box.top});
        const PointD b = t.apply({box.right, box.bottom});
        const double left = static_cast<double>(roundPixel(std::min(a.x, b.x)));
        const double right = static_cast<double>(roundPixel(std::max(a.x, b.x)));
        const double top = static_cast<double>(roundPixel(std::min(a.y, b.y)));
        const double bottom = static_cast<double>(roundPixel(std::max(a.y, b.y)));
        f.centre = {(left + right) / 2, (top + bottom) / 2};
        f.rx = (right - left) / 2;
        f.ry = (bottom - top) / 2;
        // For example, a box on columns 10..20 gives centre 15 and rx 5 for the fill. The outline
        // gets centre 14.5 and radius 4.5, so it runs through columns 10 and 19.
        f.outlineCentre = {(left + right - 1) / 2, (top + bottom - 1) / 2};
        // Zero-width boxes keep a zero outline radius rather than a negative one.
        f.outlineRx = std::max(0.0, (right - left - 1) / 2);
        f.outlineRy = std::max(0.0, (bottom - top - 1) / 2);
        return f;
    }
    box = normalized(box);
    f.map = t;
    // A negative determinant means the mapping turns orientation. arc uses this to reverse its
    // direction.
    f.mirrored = t.determinant() < 0;
    f.centre = f.outlineCentre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    f.rx = f.outlineRx = (box.right - box.left) / 2;
    f.ry = f.outlineRy = (box.bottom - box.top) / 2;
    return f;
}

Polygon Player::curveOnFrame(const ShapeFrame& frame, bool outline, double start, double sweep,
                             bool closeToCentre) const
{
    const PointD centre = outline ? frame.outlineCentre : frame.centre;
    const double rx = outline ? frame.outlineRx : frame.rx;
    const double ry = outline ? frame.outlineRy : frame.ry;
    // The radius is measured in pixels so the number of segments follows the size on the picture,
    // not in logical units.
    const double pixels = frame.map.lengthScale() * std::max(rx, ry);
    Polygon pts = arcPoints(centre, rx, ry, start, sweep, turnSegments(pixels));
    // Pie shapes close through the centre. Other open curves are closed straight back to their
    // start by the polygon.
    if (closeToCentre)
        pts.push_back(centre);
    for (PointD& p : pts)
        p = frame.map.apply(p);
    return pts;
}

void Player::drawClosedShape(const Polygon& fill, const Polygon& thinOutline, const Polygon& wideOutline)
{
    if (dc_.state().buildingPath) {
        // Inside a path only the fill outline is recorded, as one closed figure.
        addToPath(fill, true, true);
        return;
    }
    fillWithBrush({fill}, FillRule::Alternate);
    // Thin pens trace the outline one pixel inside the right and bottom edges. Wide pens stroke
    // the fill polygon itself.
    strokeFigures({{thinPen() ? thinOutline : wideOutline, true}});
}

void Player::rectangle(RectD box)
{
    const ShapeFrame f = shapeFrame(box);
    auto corners = [&](PointD c, double rx, double ry) {
        // Corners run from top-left clockwise in the frame's units before mapping.
        Polygon p{{c.x - rx, c.y - ry}, {c.x + rx, c.y - ry}, {c.x + rx, c.y + ry}, {c.x - rx, c.y + ry}};
        for (PointD& q : p)
            q = f.map.apply(q);
        return p;
    };
    const Polygon fill = corners(f.centre, f.rx, f.ry);
    drawClosedShape(fill, corners(f.outlineCentre, f.outlineRx, f.outlineRy), fill);
}

void Player::ellipse(RectD box)
{
    const ShapeFrame f = shapeFrame(box);
    const double turn = 2 * std::numbers::pi;
    const Polygon fill = curveOnFrame(f, false, 0, turn, false);
    drawClosedShape(fill, curveOnFrame(f, true, 0, turn, false), fill);
}

void Player::roundRect(RectD box, double cornerWidth, double cornerHeight)
{
    const ShapeFrame f = shapeFrame(box);
    // The corner ellipse in the frame's units.
    const Affine& t = dc_.toPicture();
    double cw = std::fabs(cornerWidth), ch = std::fabs(cornerHeight);
    // A pixel frame has an identity map. Corner sizes are then scaled by the mapping's axis
    // factors to pixels, and otherwise they stay logical.
    if (f.map.m11 == 1 && f.map.m22 == 1 && f.map.m12 == 0 && f.map.m21 == 0) {
        cw = std::fabs(cornerWidth * t.m11);
        ch = std::fabs(cornerHeight * t.m22);
    }
    auto shape = [&](bool outline) {
        const PointD c = outline ? f.outlineCentre : f.centre;
        const double rx = outline ? f.outlineRx : f.rx;
        const double ry = outline ? f.outlineRy : f.ry;
        // Corner radii are limited to the shape's half sizes. Corners larger than the box then
        // meet in the middle instead of overlapping.
        const double ex = std::min(cw / 2, rx), ey = std::min(ch / 2, ry);
        const double pixels = f.map.lengthScale() * std::max(ex, ey);
        const int turn = turnSegments(pixels);
        const double quarter = std::numbers::pi / 2;
        // One corner centre per quadrant, starting top-right. Quadrant i covers angles i*pi/2 to
        // (i+1)*pi/2.
        const PointD centres[4] = {{c.x + rx - ex, c.y - ry + ey},
                                   {c.x - rx + ex, c.y - ry + ey},
                                   {c.x - rx + ex, c.y + ry - ey},
                                   {c.x + rx - ex, c.y + ry - ey}};
        Polygon pts;
        for (int i = 0; i < 4; ++i) {
            // All four corners use the same segment count, taken from the larger corner radius.
            const Polygon corner = arcPoints(centres[i], ex, ey, quarter * i, quarter, turn);
            pts.insert(pts.end(), corner.begin(), corner.end());
        }
        for (PointD& p : pts)
            p = f.map.apply(p);
        return pts;
    };
    const Polygon fill = shape(false);
    drawClosedShape(fill, shape(true), fill);
}

void Player::arc(ArcKind kind, RectD box, PointD start, PointD end)
{
    const ShapeFrame f = shapeFrame(box);
    // Angles are taken where the frame is built; arcs run counter-clockwise
    // on the picture unless the arc direction says otherwise.
    const Affine toFrame = f.map.inverse();
    // The start and end points are mapped to the picture and back into frame units. Their angles
    // are then taken on the same ellipse that is drawn.
    const PointD s = toFrame.apply(dc_.map(start));
    const PointD e = toFrame.apply(dc_.map(end));
    const double a0 = radialAngle(f.centre, f.rx, f.ry, s);
    const double a1 = radialAngle(f.centre, f.rx, f.ry, e);
    // A mirroring mapping reverses the requested direction on the picture.
    bool clockwise = dc_.state().clockwiseArcs != f.mirrored;
    const double turn = 2 * std::numbers::pi;
    // The sweep is brought into (0, 2*pi]. Equal start and end angles draw a full turn rather than
    // nothing.
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    while (sweep <= 0)
        sweep += turn;
    while (sweep > turn)
        sweep -= turn;
    if (clockwise)
        sweep = -sweep;

    const bool thin = thinPen();
    if (kind == ArcKind::Arc || kind == ArcKind::ArcTo) {
        // Outside paths, thin pens use the outline ellipse. Paths keep the fill ellipse.
        Polygon pts = curveOnFrame(f, thin && !dc_.state().buildingPath, a0, sweep, false);
        if (kind == ArcKind::ArcTo) {
            // ArcTo adds a line from the current position to the arc's start. The position moves
            // to the arc's end, mapped back to logical units.
            pts.insert(pts.begin(), dc_.map(dc_.state().position));
            dc_.state().position = dc_.toPicture().inverse().apply(pts.back());
        }
        if (dc_.state().buildingPath)
            addToPath(pts, kind == ArcKind::Arc, false);
        else
            strokeFigures({{pts, false}});
        return;
    }
    const bool pie = kind == ArcKind::Pie;
    // Chords and pies are closed shapes: filled with the brush and outlined with the pen.
    const Polygon fill = curveOnFrame(f, false, a0, sweep, pie);
    drawClosedShape(fill, curveOnFrame(f, true, a0, sweep, pie), fill);
}

void Player::angleArc(PointD centre, double radius, double startDegrees, double sweepDegrees)
{
    // Non-finite angles or radii draw nothing and leave the current position unchanged.
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || !std::isfinite(radius))
        return;
    const double degree = std::numbers::pi / 180;
    // The sweep is limited to ten full turns each way, which bounds the number of points made.
    sweepDegrees = std::clamp(sweepDegrees, -3600.0, 3600.0);
    const double pixels = dc_.toPicture().lengthScale() * std::fabs(radius);
    // Built in logical units around a logical centre, then mapped point by point.
    Polygon pts = arcPoints(centre, radius, radius, startDegrees * degree, sweepDegrees * degree,
                            turnSegments(pixels));
    const PointD endLogical = pts.back();
    for (PointD& p : pts)
        p = dc_.map(p);
    // As with ArcTo, a line joins the current position to the arc's start, and the position moves
    // to the arc's end.
    pts.insert(pts.begin(), dc_.map(dc_.state().position));
    dc_.state().position = endLogical;
    if (dc_.state().buildingPath)
        addToPath(pts, false, false);
    else
        strokeFigures({{pts, false}});
}

void Player::setPixel(PointD p, std::uint32_t colorRef)
{
    const PointD d = dc_.map(p);
    Paint paint;
    // A default Paint uses copy pen, so the pixel gets the colour itself whatever the state's
    // raster operation.
    paint.color = color(colorRef);
    const std::shared_ptr<const Region> clip = dc_.effectiveClip();
    canvas_.setClip(clip.get());
    const long long x = roundPixel(d.x), y = roundPixel(d.y);
    // Pixels that round to a point outside the picture are not painted.
    if (x >= 0 && y >= 0 && x < canvas_.width() && y < canvas_.height())
        canvas_.paintRun(static_cast<int>(y), static_cast<int>(x), static_cast<int>(x) + 1, paint);
    canvas_.setClip(nullptr);
}

void Player::beginPath()
{
    // Starting a path discards any earlier path, including a widened one.
    dc_.state().path.clear();
    dc_.state().pathPoints = 0;
    dc_.state().pathWidened = false;
    dc_.state().buildingPath = true;
    figureOpen_ = false;
}

void Player::endPath()
{
    // Ending keeps the recorded figures for the fill, stroke, clip or widen call that follows.
    dc_.state().buildingPath = false;
    figureOpen_ = false;
}

void Player::abortPath()
{
    dc_.state().path.clear();
    dc_.state().pathPoints = 0;
    dc_.state().pathWidened = false;
    endPath();
}

void Player::closeFigure()
{
    std::vector<Figure>& path = dc_.state().path;
    // Only an open figure of a path being recorded is closed. The call always ends the open
    // figure.
    if (dc_.state().buildingPath && figureOpen_ && !path.empty())
        path.back().closed = true;
    figureOpen_ = false;
}

FillRule Player::pathFillRule() const
{
    // Widened paths consist of overlapping stroke pieces. They are filled with nonzero winding so
    // overlaps do not cancel.
    return dc_.state().pathWidened ? FillRule::Winding : dc_.state().fillRule;
}

void Player::fillPath()
{
    // Recording stops before use, and the path is discarded afterwards.
    endPath();
    std::vector<Polygon> polys;
    for (const Figure& f : dc_.state().path)
        polys.push_back(f.points);
    fillWithBrush(polys, pathFillRule());
    abortPath();
}

std::vector<Figure> Player::pathOutline(bool closeFigures)
{
    const DcState& s = dc_.state();
    std::vector<Figure> outline;
    if (!s.pathWidened) {
        outline = s.path;
        // Unwidened paths keep their figures. closeFigures only adds closing, it never opens a
        // figure.
        for (Figure& f : outline)
            f.closed = f.closed || closeFigures;
        return outline;
    }
    // The pieces of a widened stroke overlap: their outline is the edge of
    // the area they cover, through its outermost pixels.
    std::vector<Polygon> pieces;
    for (const Figure& f : s.path)
        pieces.push_back(f.points);
    // The union of the pieces as whole-pixel rows. It covers the picture's rows only.
    const Region area = regionFromPolygons(pieces, FillRule::Winding, 0, canvas_.height(), budget_);
    auto edge = [&](int x0, int y0, int x1, int y1) {
        outline.push_back({{{static_cast<double>(x0), static_cast<double>(y0)},
                            {static_cast<double>(x1), static_cast<double>(y1)}},
                           false});
    };
    // Runs of row y that the other row lacks.
    auto rowEdges = [&](const std::vector<Span>& row, const std::vector<Span>& other, int y) {
        // A one-row region at row 0 is made from each span list. The Diff leaves the columns found
        // only in row.
        const Region own = Region::fromRows(0, {row});
        const Region lacking = own.combined(Region::fromRows(0, {other}), RegionOp::Diff);
        for (const Span& r : lacking.row(0))
            edge(r.left, y, r.right, y);
    };
    const std::vector<Region::Band>& bands = area.bands();
    const std::vector<Span> none;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const Region::Band& band = bands[i];
        budget_.charge(band.spans.size() * 4 + 1);
        for (const Span& r : band.spans) {
            // Vertical edges run along the first and last covered columns, which is r.right - 1
            // because spans end exclusively.
            edge(r.left, band.top, r.left, band.bottom);
            edge(r.right - 1, band.top, r.right - 1, band.bottom);
        }
        // Bands that touch share rows. Only the parts of a band's top and bottom rows not covered
        // by the touching band get horizontal edges.
        const bool joinsAbove = i > 0 && bands[i - 1].bottom == band.top;
        const bool joinsBelow = i + 1 < bands.size() && bands[i + 1].top == band.bottom;
        rowEdges(band.spans, joinsAbove ? bands[i - 1].spans : none, band.top);
        rowEdges(band.spans, joinsBelow ? bands[i + 1].spans : none, band.bottom - 1);
    }
    return outline;
}

void Player::strokePath()
{
    endPath();
    // Open figures stay open when stroking. Figures are closed only where the path closed them.
    strokeFigures(pathOutline(false));
    abortPath();
}

void Player::strokeAndFillPath()
{
    endPath();
    std::vector<Polygon> polys;
    for (const Figure& f : dc_.state().path)
        polys.push_back(f.points);
    fillWithBrush(polys, pathFillRule());
    // The fill is painted before the stroke. Figures are closed for the stroke as they are for the
    // fill.
    strokeFigures(pathOutline(true));
    abortPath();
}

void Player::selectClipPath(int mode)
{
    endPath();
    std::vector<Polygon> polys;
    for (const Figure& f : dc_.state().path)
        polys.push_back(f.points);
    // The path becomes a region of picture rows with the path's fill rule before the path is
    // discarded.
    const Region region = regionFromPolygons(polys, pathFillRule(), 0, canvas_.height(), budget_);
    abortPath();
    selectClipRegion(&region, mode);
}

void Player::widenPath()
{
    DcState& s = dc_.state();
    const double width = penWidthPixels();
    // Nothing changes while recording, for an empty path, for thin pens or for the null pen.
    if (s.buildingPath || s.path.empty() || width < 1.5 || (pen().style & kPenStyleMask) == kPenNull)
        return;
    const WideStroke wide{width, pen().style, s.miterLimit};
    std::vector<Polygon> pieces;
    std::size_t points = 0;
    // Dashes are widened as pen dashes, but gaps are not added.
    forEachPenLine(s.path, width, false, [&](std::span<const PointD> line, bool closed, bool) {
        // Beyond the point limit the outline is left incomplete.
        if (points > kMaxStrokePoints)
            return;
        const std::size_t first = pieces.size();
        appendStrokePieces(line, closed, wide, pieces, budget_);
        for (std::size_t k = first; k < pieces.size(); ++k)
            points += pieces[k].size();
    });
    budget_.charge(points);
    std::vector<Figure> outline;
    outline.reserve(pieces.size());
    for (Polygon& piece : pieces)
        outline.push_back({std::move(piece), true});
    // Each stroke piece becomes a closed figure. pathFillRule then switches to winding until the
    // path is cleared.
    s.path = std::move(outline);
    s.pathPoints = points;
    s.pathWidened = true;
}

Region Player::rectangleRegion(RectD box)
{
    // Logical corners are mapped one by one, so rotated mappings give rotated rectangles.
    const Polygon corners{dc_.map({box.left, box.top}), dc_.map({box.right, box.top}),
                          dc_.map({box.right, box.bottom}), dc_.map({box.left, box.bottom})};
    return regionFromPolygons(std::span<const Polygon>(&corners, 1), FillRule::Alternate, 0, canvas_.height(),
                              budget_);
}

Region Player::deviceRegion(const Region& device)
{
    std::vector<Polygon> rects;
    // The device region is placed by the playback transform rather than by the logical mapping.
    const Affine& t = dc_.playback();
    for (const Region::Band& band : device.bands()) {
        budget_.charge(band.spans.size() + 1);
        for (const Span& s : band.spans) {
            const double l = s.left, r = s.right, top = band.top, b = band.bottom;
            rects.push_back({t.apply({l, top}), t.apply({r, top}), t.apply({r, b}), t.apply({l, b})});
        }
    }
    return regionFromPolygons(rects, FillRule::Winding, 0, canvas_.height(), budget_);
}

Region Player::logicalRegion(const Region& logical)
{
    std::vector<Polygon> rects;
    for (const Region::Band& band : logical.bands()) {
        budget_.charge(band.spans.size() + 1);
        for (const Span& s : band.spans) {
            const double l = s.left, r = s.right, top = band.top, b = band.bottom;
            Polygon p{dc_.map({l, top}), dc_.map({r, top}), dc_.map({r, b}), dc_.map({l, b})};
            // A mirroring map turns each rectangle's corner order around. Reversing it keeps the
            // orientation the corners had before mapping.
            if (dc_.toPicture().determinant() < 0)
                std::reverse(p.begin(), p.end());
            rects.push_back(std::move(p));
        }
    }
    return regionFromPolygons(rects, FillRule::Winding, 0, canvas_.height(), budget_);
}

void Player::chargeClip(const Region& region)
{
    const DcState& s = dc_.state();
    // The charge covers the new region plus the current clip and meta clip, since combining works
    // through all of them.
    budget_.charge(region.complexity() + (s.clip ? s.clip->complexity() : 0) +
                   (s.metaClip ? s.metaClip->complexity() : 0) + 1);
}

void Player::intersectClipRect(RectD box)
{
    const Region r = rectangleRegion(box);
    chargeClip(r);
    // Keeps only the part of the clip inside the rectangle.
    dc_.combineClip(r, RegionOp::And);
}

void Player::excludeClipRect(RectD box)
{
    const Region r = rectangleRegion(box);
    chargeClip(r);
    // Removes the rectangle from the clip.
    dc_.combineClip(r, RegionOp::Diff);
}

void Player::selectClipRegion(const Region* region, int mode)
{
    // Modes 1..5 are the RegionOp values. Others are ignored without charge.
    if (mode < 1 || mode > 5)
        return;
    const auto op = static_cast<RegionOp>(mode);
    if (!region) {
        // A null region only resets the clip in Copy mode, and is ignored otherwise.
        if (op == RegionOp::Copy)
            dc_.resetClip();
        return;
    }
    chargeClip(*region);
    dc_.combineClip(*region, op);
}

void Player::setMetaRegion()
{
    // An empty region charges only the current clips plus one.
    chargeClip(Region());
    dc_.setMetaRegion();
}

void Player::offsetClip(PointD logicalOffset)
{
    const PointD d = dc_.toPicture().applyVector(logicalOffset);
    // Offsets beyond 2^24 pixels or non-finite ones are ignored. This keeps the rounded values
    // within int.
    constexpr double kLimit = 1 << 24;
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::fabs(d.x) > kLimit || std::fabs(d.y) > kLimit)
        return;
    chargeClip(Region());
    dc_.offsetClip(static_cast<int>(roundPixel(d.x)), static_cast<int>(roundPixel(d.y)));
}

void Player::fillRegion(const Region& region, const Brush& b)
{
    Paint paint;
    // A null or empty brush fills nothing.
    if (!brushPaint(b, paint))
        return;
    const std::shared_ptr<const Region> clip = dc_.effectiveClip();
    canvas_.setClip(clip.get());
    for (const Region::Band& band : region.bands()) {
        // The region is already in picture pixels. Rows outside the picture are skipped before
        // painting.
        const int top = std::max(band.top, 0), bottom = std::min(band.bottom, canvas_.height());
        for (int y = top; y < bottom; ++y)
            canvas_.paintRow(y, band.spans, paint);
        budget_.charge(band.spans.size() + 1);
    }
    canvas_.setClip(nullptr);
}

void Player::frameRegion(const Region& region, const Brush& b, double width, double height)
{
    const PointD v = dc_.toPicture().applyVector({width, height});
    // The frame size is the mapped width and height, taken as whole pixels within 1..4096.
    const int w = static_cast<int>(std::clamp(std::fabs(v.x), 1.0, 4096.0));
    const int h = static_cast<int>(std::clamp(std::fabs(v.y), 1.0, 4096.0));
    // A pixel stays in inner only if the region also covers it shifted by w each way across and h
    // each way down. For example, a 10 x 10 square with w = h = 1 keeps the 8 x 8 square inside
    // it.
    Region inner = region.combined(region.translated(w, 0), RegionOp::And)
                       .combined(region.translated(-w, 0), RegionOp::And)
                       .combined(region.translated(0, h), RegionOp::And)
                       .combined(region.translated(0, -h), RegionOp::And);
    // What is left is a band of width w and height h inside the region's edges.
    fillRegion(region.combined(inner, RegionOp::Diff), b);
}

void Player::invertRegion(const Region& region)
{
    Brush b;
    const int saved = dc_.state().rop2;
    // Raster operation 6 inverts the destination. The state's own operation is restored after the
    // fill.
    dc_.state().rop2 = kRop2Not;
    fillRegion(region, b);
    dc_.state().rop2 = saved;
}

void Player::patBlt(RectD box, unsigned rop3)
{
    // A raster operation without a source: its pattern-destination table
    // read with the source bit clear.
    unsigned table = 0;
    // Bits of rop3 with the source bit (value 2) clear are moved to the index (p << 1) | d. This
    // matches the bit order applyRop2 reads.
    for (unsigned pBit = 0; pBit < 2; ++pBit)
        for (unsigned dBit = 0; dBit < 2; ++dBit)
            if (rop3 & (1u << ((pBit << 2) | dBit)))
                table |= 1u << ((pBit << 1) | dBit);
    // The pattern matters only if the result for p = 1 differs from the one for p = 0. For
    // example, rop3 0xF0 gives table 12, which uses the pattern and becomes raster operation 13,
    // copy pen.
    const bool usesPattern = ((table >> 2) & 3) != (table & 3);
    Paint paint;
    if (!brushPaint(brush(), paint)) {
        if (usesPattern)
            return;
        // When the pattern does not matter, the default paint is used even without a usable brush.
        // For example, rop3 0 gives table 0 and raster operation 1.
        paint = Paint{};
    }
    paint.rop2 = static_cast<int>(table) + 1;
    const Polygon corners{dc_.map({box.left, box.top}), dc_.map({box.right, box.top}),
                          dc_.map({box.right, box.bottom}), dc_.map({box.left, box.bottom})};
    // The box's mapped corners are filled as one polygon through the current clip.
    fillPolygons({corners}, FillRule::Alternate, paint);
}

}  // namespace qv::metafile
