// The gradient painter.
//
// Every layout paints at most 256 steps (1,024 triangles for the fan) in
// increasing order, later shapes over earlier ones. Step k of a layout with
// denominator D has the colour whose channels are start + MulDiv(k, end -
// start, D), each on its own. Positions that the layouts compute in floating
// point are doubles, truncated toward zero, and the boxes of the ellipse and
// rectangle layouts shrink by repeated addition, step by step.
#include "effects/gradient_fill.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "draw/error.h"
#include "draw/muldiv.h"

namespace qv {

namespace {

// Paints the shapes of a layout for an area of width x height pixels onto
// canvas, which may be the whole area or a single row or column of it (the
// shapes are clipped to it).
class GradientPainter {
public:
    GradientPainter(Raster& canvas, int width, int height, Color start, Color end)
        : canvas_(canvas), width_(width), height_(height), start_(start), end_(end)
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // The brush of step k with denominator d.
    void setStep(int k, int d)
    {
        checkDeadline();
        auto channel = [k, d](int from, int to) { return from + MulDiv(k, to - from, d); };
        colour_ = makeColor(channel(redOf(start_), redOf(end_)), channel(greenOf(start_), greenOf(end_)),
                            channel(blueOf(start_), blueOf(end_)));
    }

    void rectangle(int left, int top, int right, int bottom)
    {
        DrawRectangle(canvas_, {left, top, right, bottom}, colour_, std::nullopt);
    }
    void ellipse(int left, int top, int right, int bottom)
    {
        DrawEllipse(canvas_, {left, top, right, bottom}, colour_, std::nullopt);
    }
    template <std::size_t N>
    void polygon(const std::array<Point, N>& corners)
    {
        FillPolygon(canvas_, corners, colour_);
    }

private:
    Raster& canvas_;
    int width_, height_;
    Color start_, end_;
    Color colour_ = kWhite;
};

int truncated(double v) { return static_cast<int>(v); }

void verticalStripes(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        p.rectangle(MulDiv(k, w, 256), 0, MulDiv(k + 1, w, 256), h);
    }
}

void horizontalStripes(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        p.rectangle(0, MulDiv(k, h, 256), w, MulDiv(k + 1, h, 256));
    }
}

void concentricEllipses(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    double x1 = -w / 4, x2 = w + w / 4 + 4, y1 = -h / 4, y2 = h + h / 4 + 4;
    const double sx = (w / 4 + w / 2) / 155, sy = (h / 4 + h / 2) / 155;
    for (int k = 0; k <= 155; ++k) {
        p.setStep(k, 155);
        x1 = x1 + sx;
        x2 = x2 - sx;
        y1 = y1 + sy;
        y2 = y2 - sy;
        p.ellipse(truncated(x1), truncated(y1), truncated(x2), truncated(y2));
    }
}

// A rectangle as the drawing surface fills it: corners in any order, the
// columns left..right-1 and rows top..bottom-1 of the normalised corners.
struct PixelRect {
    int left, top, right, bottom;

    static PixelRect normalised(int x1, int y1, int x2, int y2)
    {
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    bool empty() const { return left == right || top == bottom; }
    bool contains(const PixelRect& r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
};

// The later rectangles cover nearly all of each earlier one, so each step
// paints only the frame that the next rectangle leaves visible when the next
// lies inside it (it then paints the rest itself), and the whole rectangle
// otherwise. Every pixel still gets the colour of the last rectangle that
// covers it, at a small part of the cost of painting each rectangle whole.
void concentricRectangles(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    double x1 = 0, y1 = 0, x2 = w + 2, y2 = h + 2;
    const double sx = w / 2 / 255, sy = h / 2 / 255;
    std::array<PixelRect, 256> boxes;
    for (PixelRect& box : boxes) {
        x1 = x1 + sx;
        x2 = x2 - sx;
        y1 = y1 + sy;
        y2 = y2 - sy;
        box = PixelRect::normalised(truncated(x1), truncated(y1), truncated(x2), truncated(y2));
    }
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        const PixelRect& box = boxes[k];
        if (k == 255 || boxes[k + 1].empty() || !box.contains(boxes[k + 1])) {
            p.rectangle(box.left, box.top, box.right, box.bottom);
            continue;
        }
        const PixelRect& inner = boxes[k + 1];
        p.rectangle(box.left, box.top, box.right, inner.top);
        p.rectangle(box.left, inner.bottom, box.right, box.bottom);
        p.rectangle(box.left, inner.top, inner.left, inner.bottom);
        p.rectangle(inner.right, inner.top, box.right, inner.bottom);
    }
}

// Row k and row H - k in step k; row H - k is the one-pixel band from H - k
// to H - k + 1. A picture one pixel high has U = 0: MulDiv gives -1, both
// bands are empty or outside, and the picture stays white.
void mirroredRows(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    const int u = h / 2;
    for (int k = 0; k <= u; ++k) {
        p.setStep(k, u);
        p.rectangle(0, MulDiv(k, u, u), w, MulDiv(k + 1, u, u));
        p.rectangle(0, h - k, w, h - k + 1);
    }
}

void mirroredColumns(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    const int u = w / 2;
    for (int k = 0; k <= u; ++k) {
        p.setStep(k, u);
        p.rectangle(MulDiv(k, u, u), 0, MulDiv(k + 1, u, u), h);
        p.rectangle(w - k, 0, w - k + 1, h);
    }
}

// Diagonal bands: step k fills the quadrilateral P0, P1, P2, P3 between the
// line at parameter a = k s and the line at b = (k + 1) s, s = (W + H) / 255.
// lead(t) gives P0 (t = a) and P1 (t = b), trail(t) gives P3 and P2.
template <class Lead, class Trail>
void diagonalBands(GradientPainter& p, Lead lead, Trail trail)
{
    const double s = (static_cast<double>(p.width()) + p.height()) / 255;
    for (int k = 0; k <= 254; ++k) {
        p.setStep(k, 255);
        const double a = k * s, b = (k + 1) * s;
        p.polygon(std::array<Point, 4>{lead(a, false), lead(b, true), trail(b), trail(a)});
    }
}

void bandsFromTopLeft(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    diagonalBands(
        p, [=](double t, bool) { return t < w ? Point{truncated(t), 0} : Point{truncated(w), truncated(t - w)}; },
        [=](double t) { return t < h ? Point{0, truncated(t)} : Point{truncated(t - h), truncated(h)}; });
}

// P1 past the bottom edge keeps y = b and x = W - 1, unlike P0.
void bandsFromTopRight(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    diagonalBands(
        p,
        [=](double t, bool trailingLine) {
            if (t < h)
                return Point{truncated(w), truncated(t)};
            if (trailingLine)
                return Point{truncated(w - 1), truncated(t)};
            return Point{truncated(w - 1 - (t - h)), truncated(h - 1)};
        },
        [=](double t) {
            const double x = w - 1 - t;
            return x > 0 ? Point{truncated(x), 0} : Point{0, truncated(-x)};
        });
}

void bandsFromBottomRight(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    diagonalBands(
        p,
        [=](double t, bool) {
            const double y = h - 1 - t;
            return y > 0 ? Point{truncated(w), truncated(y)} : Point{truncated(w + y), 0};
        },
        [=](double t) {
            const double x = w - 1 - t;
            return x > 0 ? Point{truncated(x), truncated(h)} : Point{0, truncated(h + x)};
        });
}

void bandsFromBottomLeft(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    diagonalBands(
        p,
        [=](double t, bool) {
            const double y = h - 1 - t;
            return y > 0 ? Point{0, truncated(y)} : Point{truncated(-y), 0};
        },
        [=](double t) { return t < w ? Point{truncated(t), truncated(h)} : Point{truncated(w), truncated(h - 1 - (t - w))}; });
}

void fan(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    const Point centre{w / 2, h / 2};
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        const int xk = MulDiv(k, w, 255), xk1 = MulDiv(k + 1, w, 255);
        const int yk = MulDiv(k, h, 255), yk1 = MulDiv(k + 1, h, 255);
        p.polygon(std::array<Point, 3>{centre, Point{0, yk}, Point{0, yk1}});
        p.polygon(std::array<Point, 3>{centre, Point{w, h - yk}, Point{w, h - yk1}});
        p.polygon(std::array<Point, 3>{centre, Point{xk, 0}, Point{xk1, 0}});
        p.polygon(std::array<Point, 3>{centre, Point{w - xk, h}, Point{w - xk1, h}});
    }
}

// Kite k has the corners A(k) = (xk, yk), B = (0, H), C(k) = (W - xk, H - yk)
// and D = (W, 0); A and C move toward the centre as k grows, so kite k + 1
// lies inside kite k. What kite k + 1 leaves visible of kite k is two darts:
// A(k), B, A(k + 1), D above it and C(k), D, C(k + 1), B below it. Their
// edges are edges of the two kites, and a pixel centre on an edge is inside
// a kite exactly when it is outside the dart on the other side of that edge,
// so painting the darts gives each pixel the colour of the last kite that
// covers it, without painting every kite's whole area.
void kites(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    const Point b{0, h}, d{w, 0};
    auto a = [w, h](int k) { return Point{MulDiv(k, w / 2, 255), MulDiv(k, h / 2, 255)}; };
    auto c = [w, h](int k) { return Point{w - MulDiv(k, w / 2, 255), h - MulDiv(k, h / 2, 255)}; };
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        if (k == 255) {
            p.polygon(std::array<Point, 4>{a(k), b, c(k), d});
            break;
        }
        p.polygon(std::array<Point, 4>{a(k), b, a(k + 1), d});
        p.polygon(std::array<Point, 4>{c(k), d, c(k + 1), b});
    }
}

bool isVerticalStripes(int layout) { return layout == 1 || layout == 6 || layout < 1 || layout > kGradientLayouts; }
bool isHorizontalStripes(int layout) { return layout == 2 || layout == 5; }

void paintLayout(GradientPainter& p, int layout)
{
    switch (layout) {
    case 2: return horizontalStripes(p);
    case 3: return concentricEllipses(p);
    case 4: return concentricRectangles(p);
    case 5: return mirroredRows(p);
    case 6: return mirroredColumns(p);
    case 7: return bandsFromTopLeft(p);
    case 8: return bandsFromTopRight(p);
    case 9: return bandsFromBottomRight(p);
    case 10: return bandsFromBottomLeft(p);
    case 11: return fan(p);
    case 12: return kites(p);
    default: return verticalStripes(p);
    }
}

// Pixels 0..count-1 of a 24-bit row in one colour, by doubling copies.
void fillRow(std::uint8_t* row, int count, const std::uint8_t* bgr)
{
    if (count <= 0)
        return;
    std::memcpy(row, bgr, 3);
    const std::size_t bytes = static_cast<std::size_t>(count) * 3;
    for (std::size_t done = 3; done < bytes;) {
        const std::size_t chunk = done < bytes - done ? done : bytes - done;
        std::memcpy(row + done, row, chunk);
        done += chunk;
    }
}

}  // namespace

void GradientFill(Raster& target, int layout, Color start, Rect area, Color end)
{
    if (area.right <= 0 || area.bottom <= 0)
        return;
    if (target.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
    const int width = area.right, height = area.bottom;
    const int rows = height < target.height() ? height : target.height();
    const int columns = width < target.width() ? width : target.width();
    const std::size_t rowBytes = static_cast<std::size_t>(columns) * 3;

    // Every shape of the stripe layouts spans the full height (or width), so
    // all rows (or columns) of the scratch picture come out the same: one is
    // painted and spread over the target.
    if (isVerticalStripes(layout)) {
        Raster line(width, 1);
        GradientPainter painter(line, width, height, start, end);
        paintLayout(painter, layout);
        for (int y = 0; y < rows; ++y) {
            checkDeadline();
            std::memcpy(target.row(y), line.row(0), rowBytes);
        }
        return;
    }
    if (isHorizontalStripes(layout)) {
        Raster column(1, height);
        GradientPainter painter(column, width, height, start, end);
        paintLayout(painter, layout);
        for (int y = 0; y < rows; ++y) {
            checkDeadline();
            fillRow(target.row(y), columns, column.row(y));
        }
        return;
    }
    Raster scratch(width, height);
    GradientPainter painter(scratch, width, height, start, end);
    paintLayout(painter, layout);
    for (int y = 0; y < rows; ++y) {
        checkDeadline();
        std::memcpy(target.row(y), scratch.row(y), rowBytes);
    }
}

}  // namespace qv
