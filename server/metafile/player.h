// The drawing side of metafile playback, shared by the Windows and the
// enhanced metafile readers: the operations their records ask for, in
// logical coordinates, carried out on the picture through the device
// context's mapping and clip, the selected pen and brush, and the path when
// one is being built.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "metafile/dc.h"
#include "metafile/objects.h"
#include "metafile/paint.h"
#include "metafile/scan.h"
#include "base/raster.h"

namespace qv::metafile {

struct RectD {
    double left = 0, top = 0, right = 0, bottom = 0;
};

enum class ArcKind { Arc, ArcTo, Chord, Pie };

// A bitmap that a record carries, at 24 bits per pixel, with an alpha
// channel when the record's bitmap has one.
struct Bitmap {
    Raster pixels;
    std::vector<std::uint8_t> alpha;  // width * height, row by row; empty: opaque
};

// How a bitmap lands on the picture.
struct BlitMode {
    unsigned rop3 = 0xCC;  // the raster operation's index byte; 0xCC copies the source
    // With a mask, source pixels whose mask pixel is black take
    // maskedRop3 instead (0xAA leaves the picture alone).
    const Bitmap* mask = nullptr;
    PointD maskOrigin;
    unsigned maskedRop3 = 0xAA;
    std::optional<Color> transparent;  // source pixels of this colour are left out
    bool blend = false;                // alpha blending with constantAlpha
    bool sourceAlpha = false;          // and the bitmap's own (premultiplied) alpha
    int constantAlpha = 255;
};

// A corner of a gradient fill: a logical point and its colour.
struct GradientVertex {
    PointD point;
    Color color = kBlack;
};

class Player {
public:
    Player(Raster& picture, WorkBudget& budget, const Affine& playback, double pixelsPerMmX,
           double pixelsPerMmY, std::size_t objectSlots);

    DeviceContext& dc() { return dc_; }
    ObjectTable& objects() { return objects_; }
    WorkBudget& budget() { return budget_; }

    // Selects a pen, brush, font or palette; a region object becomes the clip.
    void selectObject(const ObjectRef& object);
    Color color(std::uint32_t colorRef) const;

    void moveTo(PointD p);
    void lineTo(PointD p);
    void polyline(std::span<const PointD> points);
    void polylineTo(std::span<const PointD> points);
    void polygon(std::span<const PointD> points);
    void polyPolygon(const std::vector<std::vector<PointD>>& polygons);
    void polyPolyline(const std::vector<std::vector<PointD>>& lines);
    void polyBezier(std::span<const PointD> points);
    void polyBezierTo(std::span<const PointD> points);
    // Points with the types of a poly-draw record (move, line, curve, close).
    void polyDraw(std::span<const PointD> points, std::span<const std::uint8_t> types);
    void rectangle(RectD box);
    void roundRect(RectD box, double cornerWidth, double cornerHeight);
    void ellipse(RectD box);
    void arc(ArcKind kind, RectD box, PointD start, PointD end);
    void angleArc(PointD centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(PointD p, std::uint32_t colorRef);
    // Fills with the brush the four-connected area around a point (logical)
    // that is bounded by the colour (surface false) or has the colour
    // (surface true), within the picture and the clip region. Nothing is
    // filled when the point is not in such an area.
    void floodFill(PointD start, std::uint32_t colorRef, bool surface);

    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void selectClipPath(int mode);
    // The finished path becomes the outline of its stroke with the pen
    // (pens wider than a pixel only); fills of it follow the winding rule.
    void widenPath();

    // Clipping in logical coordinates, and with regions in picture pixels.
    void intersectClipRect(RectD box);
    void excludeClipRect(RectD box);
    void selectClipRegion(const Region* region, int mode);
    void offsetClip(PointD logicalOffset);
    // The clip region becomes part of the meta region, which later clipping
    // cannot leave.
    void setMetaRegion();

    // Regions in picture pixels.
    void fillRegion(const Region& region, const Brush& brush);
    void frameRegion(const Region& region, const Brush& brush, double width, double height);
    void invertRegion(const Region& region);
    // A rectangle (logical) filled with the brush through a raster operation
    // that has no source.
    void patBlt(RectD box, unsigned rop3);

    // Text at a reference point (logical). advances: the logical distance
    // from each character to the next, along the baseline (x) and up from it
    // (y), or empty for the font's own advances, the character extra and the
    // justification. clipRect and opaqueRect are logical rectangles.
    void textOut(PointD reference, std::u32string_view text, std::span<const PointD> advances,
                 std::optional<RectD> clipRect, std::optional<RectD> opaqueRect);
    // The 8-bit text of a record in the code page of the selected font;
    // widths as decodeAnsi gives them.
    std::u32string decodeText(std::span<const std::uint8_t> bytes,
                              std::vector<std::size_t>* widths = nullptr) const;

    // Draws the source rectangle of a bitmap into the parallelogram whose
    // corners (logical) are origin, origin + xSide and origin + ySide.
    void drawBitmap(const Bitmap& bitmap, RectD source, PointD origin, PointD xSide, PointD ySide,
                    const BlitMode& mode);

    // A rectangle with corners a and b shaded from a's colour to b's, left to
    // right or top to bottom; a triangle shaded between its corners.
    void gradientRectangle(const GradientVertex& a, const GradientVertex& b, bool vertical);
    void gradientTriangle(const GradientVertex& a, const GradientVertex& b, const GradientVertex& c);

    // The region a logical rectangle covers in picture pixels.
    Region rectangleRegion(RectD box);
    // A region in the metafile's device units placed on the picture.
    Region deviceRegion(const Region& device);
    // A region in logical units placed on the picture.
    Region logicalRegion(const Region& logical);

private:
    const Pen& pen() const;
    const Brush& brush() const;
    const Font& font() const;
    const Palette& palette() const;

    bool brushPaint(const Brush& brush, Paint& paint) const;
    // Charges the work of combining a region with the clip region.
    void chargeClip(const Region& region);
    void fillPolygons(const std::vector<Polygon>& polygons, FillRule rule, const Paint& paint);
    // Calls run(y, left, right) for the pixels the polygons cover inside the
    // picture and the clip region.
    void forEachVisibleRun(const std::vector<Polygon>& polygons, FillRule rule,
                           const std::function<void(int y, int left, int right)>& run);
    void fillWithBrush(const std::vector<Polygon>& polygons, FillRule rule);
    void strokeFigures(const std::vector<Figure>& figures);
    // Hands the lines the pen draws along the figures to line: whole
    // figures, or for styled pens the dashes (and gaps when asked for)
    // within reach of the picture.
    void forEachPenLine(
        const std::vector<Figure>& figures, double width, bool gaps,
        const std::function<void(std::span<const PointD> line, bool closed, bool dash)>& line);
    FillRule pathFillRule() const;
    // The figures a stroke of the path follows: its figures (closed when
    // asked), or for a widened path the edges of the area it covers.
    std::vector<Figure> pathOutline(bool closeFigures);
    // A closed shape: filled with the brush, outlined with the pen; in a path
    // it becomes a closed figure.
    void drawClosedShape(const Polygon& fill, const Polygon& thinOutline, const Polygon& wideOutline);
    bool thinPen() const;
    double penWidthPixels() const;

    // Flattens the curve from the figure's last point through three control
    // points (logical) onto the figure; false, adding nothing, when the
    // figure holds kMaxFigurePoints already.
    bool appendCurve(std::vector<PointD>& figure, std::span<const PointD> controls);
    // In a path, points join the current figure.
    void addToPath(std::span<const PointD> picturePoints, bool startsFigure, bool closed);
    std::vector<PointD> toPicture(std::span<const PointD> logical) const;

    struct ShapeFrame;
    ShapeFrame shapeFrame(RectD box) const;
    Polygon curveOnFrame(const ShapeFrame& frame, bool outline, double start, double sweep,
                         bool closeToCentre) const;

    Canvas canvas_;
    DeviceContext dc_;
    ObjectTable objects_;
    WorkBudget& budget_;
    bool figureOpen_ = false;
    std::set<std::string> fontsUsed_;
};

}  // namespace qv::metafile
