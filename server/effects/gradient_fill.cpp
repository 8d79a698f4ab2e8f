// The gradient painter.
//
// Every layout paints at most 256 steps (1,024 triangles for the fan) in
// increasing order, later shapes over earlier ones. Step k of a layout with
// denominator D has the colour whose channels are start + MulDiv(k, end -
// start, D), each on its own. Positions that the layouts compute in floating
// point are doubles, truncated toward zero, and the boxes of the ellipse and
// rectangle layouts shrink by repeated addition, step by step.
#include "effects/gradient_fill.h"

#include <array>
#include <cstring>
#include <optional>

#include "draw/error.h"
#include "draw/muldiv.h"

namespace qv {

namespace {

class GradientPainter {
public:
    GradientPainter(Raster& canvas, Color start, Color end) : canvas_(canvas), start_(start), end_(end) {}

    int width() const { return canvas_.width(); }
    int height() const { return canvas_.height(); }

    // The brush of step k with denominator d.
    void setStep(int k, int d)
    {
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

void concentricRectangles(GradientPainter& p)
{
    const double w = p.width(), h = p.height();
    double x1 = 0, y1 = 0, x2 = w + 2, y2 = h + 2;
    const double sx = w / 2 / 255, sy = h / 2 / 255;
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        x1 = x1 + sx;
        x2 = x2 - sx;
        y1 = y1 + sy;
        y2 = y2 - sy;
        p.rectangle(truncated(x1), truncated(y1), truncated(x2), truncated(y2));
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

void kites(GradientPainter& p)
{
    const int w = p.width(), h = p.height();
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        const int xk = MulDiv(k, w / 2, 255), yk = MulDiv(k, h / 2, 255);
        p.polygon(std::array<Point, 4>{Point{xk, yk}, Point{0, h}, Point{w - xk, h - yk}, Point{w, 0}});
    }
}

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

}  // namespace

void GradientFill(Raster& target, int layout, Color start, Rect area, Color end)
{
    if (area.right <= 0 || area.bottom <= 0)
        return;
    Raster scratch(area.right, area.bottom);
    GradientPainter painter(scratch, start, end);
    paintLayout(painter, layout);

    const int rows = scratch.height() < target.height() ? scratch.height() : target.height();
    const int columns = scratch.width() < target.width() ? scratch.width() : target.width();
    if (target.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
    for (int y = 0; y < rows; ++y)
        std::memcpy(target.row(y), scratch.row(y), static_cast<std::size_t>(columns) * 3);
}

}  // namespace qv
