// Painting runs of picture pixels for the metafile player: solid, hatched and
// pattern fills, combined with the picture by a binary raster operation, and
// limited to the clip region.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "metafile/limits.h"
#include "metafile/region.h"
#include "base/color.h"
#include "base/raster.h"

namespace qv::metafile {

// Binary raster operations, numbered as the files number them (1 black ...
// 13 copy pen ... 16 white).
constexpr int kRop2CopyPen = 13;
constexpr int kRop2Nop = 11;

struct Paint {
    enum class Kind { Solid, Hatched, Pattern };
    Kind kind = Kind::Solid;
    Color color = kBlack;
    // Hatch gaps and the 1 bits of monochrome patterns; left out when the
    // background is transparent (hatches only).
    Color background = kWhite;
    bool opaqueBackground = false;
    int hatch = 0;
    const Raster* pattern = nullptr;                        // 24 bits
    const std::vector<std::uint8_t>* monochrome = nullptr;  // with pattern's size
    int originX = 0, originY = 0;
    int rop2 = kRop2CopyPen;
};

// The 8 x 8 bits of a hatch style (0 horizontal ... 5 diagonal cross); bit 7
// of row 0 is the top-left pixel.
const std::uint8_t* hatchRows(int hatch);

class Canvas {
public:
    // The picture must be 24 bits per pixel.
    Canvas(Raster& picture, WorkBudget& budget);

    Raster& picture() { return picture_; }
    WorkBudget& budget() { return budget_; }
    int width() const { return picture_.width(); }
    int height() const { return picture_.height(); }

    // Drawing is limited to this region (null: the whole picture).
    void setClip(const Region* clip) { clip_ = clip; }
    const Region* clip() const { return clip_; }

    // Paints runs of row y.
    void paintRow(int y, std::span<const Span> runs, const Paint& paint);
    void paintRun(int y, int left, int right, const Paint& paint);

    // The runs of row y that lie inside the picture and the clip region.
    void visibleRuns(int y, std::span<const Span> runs, std::vector<Span>& out) const;

private:
    void paintVisible(int y, int left, int right, const Paint& paint);

    Raster& picture_;
    WorkBudget& budget_;
    const Region* clip_ = nullptr;
    std::vector<Span> scratch_;
};

// One byte of a binary raster operation on pen p and destination d.
inline std::uint8_t applyRop2(int rop2, std::uint8_t p, std::uint8_t d)
{
    const unsigned table = static_cast<unsigned>(rop2 - 1) & 15;
    unsigned r = 0;
    if (table & 1)
        r |= ~p & ~d;
    if (table & 2)
        r |= ~p & d;
    if (table & 4)
        r |= p & ~d;
    if (table & 8)
        r |= p & d;
    return static_cast<std::uint8_t>(r);
}

// One byte of a ternary raster operation (the operation's index byte) on
// pattern p, source s and destination d.
inline std::uint8_t applyRop3(unsigned rop3, std::uint8_t p, std::uint8_t s, std::uint8_t d)
{
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(rop3 & (1u << i)))
            continue;
        unsigned m = 0xFF;
        m &= (i & 4) ? p : static_cast<std::uint8_t>(~p);
        m &= (i & 2) ? s : static_cast<std::uint8_t>(~s);
        m &= (i & 1) ? d : static_cast<std::uint8_t>(~d);
        r |= m;
    }
    return static_cast<std::uint8_t>(r);
}

}  // namespace qv::metafile
