// Run painting with brushes, raster operations and clipping.
#include "metafile/paint.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace qv::metafile {

namespace {

// Each hatch is eight rows of eight bits, with the leftmost pixel in the top bit; it repeats every
// eight pixels in both directions.
constexpr std::uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal, top left to bottom right
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// The remainder in 0 to m-1, even for negative v: (-3, 8) gives 5.
int positiveModulo(long long v, int m)
{
    const long long r = v % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// Pixels are stored blue, green, red.
void storeColor(std::uint8_t* p, Color c)
{
    p[0] = static_cast<std::uint8_t>(blueOf(c));
    p[1] = static_cast<std::uint8_t>(greenOf(c));
    p[2] = static_cast<std::uint8_t>(redOf(c));
}

}  // namespace

const std::uint8_t* hatchRows(int hatch)
{
    // A hatch style outside 0 to 5 uses the first pattern.
    return kHatches[hatch >= 0 && hatch < 6 ? hatch : 0];
}

Canvas::Canvas(Raster& picture, WorkBudget& budget) : picture_(picture), budget_(budget)
{
    // All painting writes three bytes per pixel, so any other format is refused at construction.
    if (picture.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
}

// Cuts runs to the picture's width and, when a clip is set, to the clip's row. Both lists must be
// sorted and must not overlap. Run [0,10) against clip runs [2,4) and [6,12) gives [2,4) and
// [6,10).
void Canvas::visibleRuns(int y, std::span<const Span> runs, std::vector<Span>& out) const
{
    out.clear();
    // Rows above or below the picture give no runs.
    if (y < 0 || y >= picture_.height())
        return;
    const Span whole{0, picture_.width()};
    if (!clip_) {
        for (const Span& r : runs) {
            const int left = std::max(r.left, whole.left);
            const int right = std::min(r.right, whole.right);
            if (left < right)
                out.push_back({left, right});
        }
        return;
    }
    const std::span<const Span> clipRuns = clip_->row(y);
    std::size_t j = 0;
    for (const Span& r : runs) {
        // Clip runs ending at or before this run's start cannot meet it or any later run, so j
        // only moves forward.
        while (j < clipRuns.size() && clipRuns[j].right <= r.left)
            ++j;
        // k restarts at j, because one clip run can cover parts of several runs.
        for (std::size_t k = j; k < clipRuns.size() && clipRuns[k].left < r.right; ++k) {
            const int left = std::max({r.left, clipRuns[k].left, whole.left});
            const int right = std::min({r.right, clipRuns[k].right, whole.right});
            if (left < right)
                out.push_back({left, right});
        }
    }
}

void Canvas::paintRow(int y, std::span<const Span> runs, const Paint& paint)
{
    visibleRuns(y, runs, scratch_);
    for (const Span& r : scratch_)
        paintVisible(y, r.left, r.right, paint);
}

void Canvas::paintRun(int y, int left, int right, const Paint& paint)
{
    const Span run{left, right};
    // A single run goes through the same clipping as a whole row.
    visibleRuns(y, std::span<const Span>(&run, 1), scratch_);
    for (const Span& r : scratch_)
        paintVisible(y, r.left, r.right, paint);
}

void Canvas::paintVisible(int y, int left, int right, const Paint& paint)
{
    // The no-op operation leaves the pixels and charges nothing.
    if (paint.rop2 == kRop2Nop)
        return;
    // Charges one unit per visible pixel painted.
    budget_.charge(static_cast<std::uint64_t>(right - left));
    std::uint8_t* row = picture_.data() + static_cast<std::size_t>(y) * picture_.stride();
    std::uint8_t* p = row + static_cast<std::size_t>(left) * 3;
    const int count = right - left;

    if (paint.kind == Paint::Kind::Solid) {
        std::uint8_t bgr[3];
        storeColor(bgr, paint.color);
        // Copy writes the colour directly. Any other operation combines each channel of the paint
        // with the byte already there.
        if (paint.rop2 == kRop2CopyPen) {
            for (int i = 0; i < count; ++i, p += 3)
                std::memcpy(p, bgr, 3);
        } else {
            for (int i = 0; i < count; ++i, p += 3)
                for (int c = 0; c < 3; ++c)
                    p[c] = applyRop2(paint.rop2, bgr[c], p[c]);
        }
        return;
    }

    if (paint.kind == Paint::Kind::Hatched) {
        // The hatch row is counted from the brush origin, not the picture's edge. With originY 3,
        // y = 10 uses row 7.
        const std::uint8_t bits = hatchRows(
            paint.hatch)[positiveModulo(static_cast<long long>(y) - paint.originY, 8)];
        std::uint8_t fore[3], back[3];
        storeColor(fore, paint.color);
        storeColor(back, paint.background);
        int column = positiveModulo(static_cast<long long>(left) - paint.originX, 8);
        for (int i = 0; i < count; ++i, p += 3, column = (column + 1) & 7) {
            const bool set = (bits >> (7 - column)) & 1;
            // Clear bits leave the pixel alone unless the background is opaque; then they take the
            // background colour.
            if (!set && !paint.opaqueBackground)
                continue;
            const std::uint8_t* src = set ? fore : back;
            for (int c = 0; c < 3; ++c)
                p[c] = applyRop2(paint.rop2, src[c], p[c]);
        }
        return;
    }

    const Raster& pattern = *paint.pattern;
    const int pw = pattern.width(), ph = pattern.height();
    // Patterns tile from the brush origin in both directions.
    const int py = positiveModulo(static_cast<long long>(y) - paint.originY, ph);
    const std::uint8_t* src = pattern.data() + static_cast<std::size_t>(py) * pattern.stride();
    // Monochrome bits take one byte per pixel, so each row is pw bytes long.
    const std::uint8_t* mono = paint.monochrome ? paint.monochrome->data() + static_cast<std::size_t>(py) *
                                                                                 static_cast<std::size_t>(pw)
                                                : nullptr;
    std::uint8_t fore[3], back[3];
    storeColor(fore, paint.color);
    storeColor(back, paint.background);
    int px = positiveModulo(static_cast<long long>(left) - paint.originX, pw);
    for (int i = 0; i < count; ++i, p += 3) {
        // In a monochrome pattern, a non-zero bit takes the background colour and a zero bit takes
        // the paint's colour. Otherwise the pattern pixel's own bytes are used.
        const std::uint8_t* s = mono ? (mono[px] ? back : fore) : src + static_cast<std::size_t>(px) * 3;
        for (int c = 0; c < 3; ++c)
            p[c] = applyRop2(paint.rop2, s[c], p[c]);
        // Wraps to the pattern's first column at its right edge.
        if (++px == pw)
            px = 0;
    }
}

}  // namespace qv::metafile
