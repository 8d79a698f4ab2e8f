// The gradient painter.
//
// Every layout has at most 256 steps (1,024 triangles for the fan), later
// shapes over earlier ones. Rather than painting each shape whole, the rows
// are composed one at a time from the shapes' runs of pixels, taken from the
// last shape to the first, so that every pixel is written once, in the colour
// of the last shape that covers it. Step k of a layout with
// denominator D has the colour whose channels are start + MulDiv(k, end -
// start, D), each on its own. Positions that the layouts compute in floating
// point are doubles, truncated toward zero, and the boxes of the ellipse and
// rectangle layouts shrink by repeated addition, step by step.
#include "effects/gradient_fill.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/muldiv.h"
#include "draw/shape_rows.h"

namespace qv {

namespace {

// A rectangle as the drawing surface fills it: corners in any order, the
// columns left..right-1 and rows top..bottom-1 of the normalised corners.
struct PixelRect {
    std::int64_t left, top, right, bottom;

    static PixelRect normalised(int x1, int y1, int x2, int y2)
    {
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
};

// One shape of a layout, in its step's colour, as rows of runs of pixels.
class Shape {
public:
    Shape(std::variant<PixelRect, Ellipse, PolygonRows> outline, Color colour) : outline_(std::move(outline))
    {
        bgr_[0] = static_cast<std::uint8_t>(blueOf(colour));
        bgr_[1] = static_cast<std::uint8_t>(greenOf(colour));
        bgr_[2] = static_cast<std::uint8_t>(redOf(colour));
        std::visit(
            [this](const auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, PixelRect>) {
                    firstRow_ = o.top;
                    lastRow_ = o.left == o.right ? o.top - 1 : o.bottom - 1;
                } else if constexpr (std::is_same_v<T, Ellipse>) {
                    o.rows(std::numeric_limits<int>::max(), firstRow_, lastRow_);
                } else {
                    firstRow_ = o.firstRow();
                    lastRow_ = o.lastRow();
                }
            },
            outline_);
    }

    const std::uint8_t* bgr() const { return bgr_; }
    std::int64_t firstRow() const { return firstRow_; }
    std::int64_t lastRow() const { return lastRow_; }
    bool touches(std::int64_t y) const { return y >= firstRow_ && y <= lastRow_; }

    // Calls run(first, last) for each run of pixels of row y (in the shape's
    // rows), unclipped.
    template <class Run>
    void forEachRun(std::int64_t y, Run run)
    {
        std::visit(
            [y, &run](auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, PixelRect>) {
                    run(o.left, o.right - 1);
                } else if constexpr (std::is_same_v<T, Ellipse>) {
                    std::int64_t first, last;
                    if (o.row(y, first, last))
                        run(first, last);
                } else {
                    o.forEachRun(y, run);
                }
            },
            outline_);
    }

private:
    std::variant<PixelRect, Ellipse, PolygonRows> outline_;
    std::uint8_t bgr_[3] = {};
    std::int64_t firstRow_ = 0, lastRow_ = -1;
};

// The shapes of a layout for an area of width x height pixels, in the order
// of painting, each in the colour of its step.
class ShapeList {
public:
    ShapeList(int width, int height, Color start, Color end)
        : width_(width),
          height_(height),
          start_(start),
          end_(end)
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<Shape>& shapes() { return shapes_; }

    // The colour of step k with denominator d, for the shapes that follow.
    void setStep(int k, int d)
    {
        checkDeadline();
        auto channel = [k, d](int from, int to) { return from + MulDiv(k, to - from, d); };
        colour_ = makeColor(channel(redOf(start_), redOf(end_)), channel(greenOf(start_), greenOf(end_)),
                            channel(blueOf(start_), blueOf(end_)));
    }

    void rectangle(int left, int top, int right, int bottom)
    {
        shapes_.emplace_back(PixelRect::normalised(left, top, right, bottom), colour_);
    }
    void ellipse(int left, int top, int right, int bottom)
    {
        shapes_.emplace_back(Ellipse::inscribed({left, top, right, bottom}), colour_);
    }
    template <std::size_t N>
    void polygon(const std::array<Point, N>& corners)
    {
        shapes_.emplace_back(PolygonRows(corners), colour_);
    }

private:
    int width_, height_;
    Color start_, end_;
    Color colour_ = kWhite;
    std::vector<Shape> shapes_;
};

int truncated(double v)
{
    return static_cast<int>(v);
}

void verticalStripes(ShapeList& p)
{
    const int w = p.width(), h = p.height();
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        p.rectangle(MulDiv(k, w, 256), 0, MulDiv(k + 1, w, 256), h);
    }
}

void horizontalStripes(ShapeList& p)
{
    const int w = p.width(), h = p.height();
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        p.rectangle(0, MulDiv(k, h, 256), w, MulDiv(k + 1, h, 256));
    }
}

void concentricEllipses(ShapeList& p)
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

void concentricRectangles(ShapeList& p)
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
void mirroredRows(ShapeList& p)
{
    const int w = p.width(), h = p.height();
    const int u = h / 2;
    for (int k = 0; k <= u; ++k) {
        p.setStep(k, u);
        p.rectangle(0, MulDiv(k, u, u), w, MulDiv(k + 1, u, u));
        p.rectangle(0, h - k, w, h - k + 1);
    }
}

void mirroredColumns(ShapeList& p)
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
void diagonalBands(ShapeList& p, Lead lead, Trail trail)
{
    const double s = (static_cast<double>(p.width()) + p.height()) / 255;
    for (int k = 0; k <= 254; ++k) {
        p.setStep(k, 255);
        const double a = k * s, b = (k + 1) * s;
        p.polygon(std::array<Point, 4>{lead(a, false), lead(b, true), trail(b), trail(a)});
    }
}

void bandsFromTopLeft(ShapeList& p)
{
    const double w = p.width(), h = p.height();
    diagonalBands(
        p,
        [=](double t, bool) {
            return t < w ? Point{truncated(t), 0} : Point{truncated(w), truncated(t - w)};
        },
        [=](double t) {
            return t < h ? Point{0, truncated(t)} : Point{truncated(t - h), truncated(h)};
        });
}

// P1 past the bottom edge keeps y = b and x = W - 1, unlike P0.
void bandsFromTopRight(ShapeList& p)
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

void bandsFromBottomRight(ShapeList& p)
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

void bandsFromBottomLeft(ShapeList& p)
{
    const double w = p.width(), h = p.height();
    diagonalBands(
        p,
        [=](double t, bool) {
            const double y = h - 1 - t;
            return y > 0 ? Point{0, truncated(y)} : Point{truncated(-y), 0};
        },
        [=](double t) {
            return t < w ? Point{truncated(t), truncated(h)}
                         : Point{truncated(w), truncated(h - 1 - (t - w))};
        });
}

void fan(ShapeList& p)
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

void kites(ShapeList& p)
{
    const int w = p.width(), h = p.height();
    for (int k = 0; k <= 255; ++k) {
        p.setStep(k, 255);
        const int xk = MulDiv(k, w / 2, 255), yk = MulDiv(k, h / 2, 255);
        p.polygon(std::array<Point, 4>{Point{xk, yk}, Point{0, h}, Point{w - xk, h - yk}, Point{w, 0}});
    }
}

bool isVerticalStripes(int layout)
{
    return layout == 1 || layout == 6 || layout < 1 || layout > kGradientLayouts;
}
bool isHorizontalStripes(int layout)
{
    return layout == 2 || layout == 5;
}

void paintLayout(ShapeList& p, int layout)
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
void fillRow(std::uint8_t* row, std::int64_t count, const std::uint8_t* bgr)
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

// Composes one row from the shapes taken last to first: each pixel gets the
// colour of the first of them that covers it, that is of the last shape that
// covers it in the order of painting, and is written once.
class RowComposer {
public:
    explicit RowComposer(int columns) : columns_(columns) {}

    void start(std::uint8_t* row)
    {
        row_ = row;
        covered_.clear();
    }

    bool full() const
    {
        return covered_.size() == 1 && covered_[0].first == 0 && covered_[0].last == columns_ - 1;
    }

    // Paints the pixels of first..last that no shape has covered yet. The
    // covered runs stay sorted, apart and not touching, and are edited in
    // place: a row has few of them, and this runs once per run of every shape.
    void cover(std::int64_t first, std::int64_t last, const std::uint8_t* bgr)
    {
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, columns_ - 1);
        if (first > last)
            return;
        auto touching = covered_.begin();
        while (touching != covered_.end() && touching->last + 1 < first)
            ++touching;
        Run joined{first, last};
        std::int64_t next = first;  // the first pixel of the run not yet settled
        auto after = touching;
        for (; after != covered_.end() && after->first <= last + 1; ++after) {
            paint(next, std::min(after->first - 1, last), bgr);
            next = std::max(next, after->last + 1);
            joined.first = std::min(joined.first, after->first);
            joined.last = std::max(joined.last, after->last);
        }
        paint(next, last, bgr);
        if (touching == after) {
            covered_.insert(touching, joined);
            return;
        }
        *touching = joined;
        covered_.erase(touching + 1, after);
    }

private:
    struct Run {
        std::int64_t first, last;
    };

    void paint(std::int64_t first, std::int64_t last, const std::uint8_t* bgr)
    {
        // Most runs of the many-shaped layouts are a few pixels long, too
        // short for the copies of fillRow to pay.
        constexpr std::int64_t kShort = 32;
        if (last - first >= kShort) {
            fillRow(row_ + first * 3, last - first + 1, bgr);
            return;
        }
        if (first > last)
            return;
        // Four bytes a pixel, the fourth overwritten by the next pixel; the
        // last pixel takes its three alone.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, bgr, 3);
        std::uint8_t* p = row_ + first * 3;
        for (; first < last; ++first, p += 3)
            std::memcpy(p, &pixel, 4);
        std::memcpy(p, bgr, 3);
    }

    int columns_;
    std::uint8_t* row_ = nullptr;
    std::vector<Run> covered_;
};

// Paints the shapes onto the first columns x rows pixels of canvas, later
// shapes over earlier ones, white where none lies: row by row, each pixel
// written once.
void paintLastOnTop(Raster& canvas, int columns, int rows, std::vector<Shape>& shapes)
{
    static constexpr std::uint8_t kWhiteBgr[3] = {255, 255, 255};
    RowComposer composer(columns);
    for (int y = 0; y < rows; ++y) {
        checkDeadline();
        composer.start(canvas.row(y));
        for (auto s = shapes.rbegin(); s != shapes.rend() && !composer.full(); ++s)
            if (s->touches(y))
                s->forEachRun(
                    y, [&](std::int64_t first, std::int64_t last) { composer.cover(first, last, s->bgr()); });
        composer.cover(0, columns - 1, kWhiteBgr);
    }
}

// Paints the shapes whole, in order, onto a canvas one row high or one column
// wide, where each covers a few pixels at most.
void paintInOrder(Raster& canvas, std::vector<Shape>& shapes)
{
    for (Shape& s : shapes) {
        checkDeadline();
        const std::int64_t lastRow = std::min<std::int64_t>(s.lastRow(), canvas.height() - 1);
        for (std::int64_t y = std::max<std::int64_t>(s.firstRow(), 0); y <= lastRow; ++y) {
            s.forEachRun(y, [&](std::int64_t first, std::int64_t last) {
                first = std::max<std::int64_t>(first, 0);
                last = std::min<std::int64_t>(last, canvas.width() - 1);
                fillRow(canvas.row(static_cast<int>(y)) + first * 3, last - first + 1, s.bgr());
            });
        }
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
    if (rows <= 0 || columns <= 0)
        return;
    ShapeList list(width, height, start, end);
    paintLayout(list, layout);

    // Every shape of the stripe layouts spans the full height (or width), so
    // all rows (or columns) come out the same: one is painted and spread over
    // the target.
    if (isVerticalStripes(layout)) {
        Raster line(columns, 1);
        paintInOrder(line, list.shapes());
        const std::size_t rowBytes = static_cast<std::size_t>(columns) * 3;
        for (int y = 0; y < rows; ++y) {
            checkDeadline();
            std::memcpy(target.row(y), line.row(0), rowBytes);
        }
        return;
    }
    if (isHorizontalStripes(layout)) {
        Raster column(1, rows);
        paintInOrder(column, list.shapes());
        for (int y = 0; y < rows; ++y) {
            checkDeadline();
            fillRow(target.row(y), columns, column.row(y));
        }
        return;
    }
    paintLastOnTop(target, columns, rows, list.shapes());
}

}  // namespace qv
