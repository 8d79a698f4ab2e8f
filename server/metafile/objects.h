// The graphics objects a metafile creates (pens, brushes, fonts, palettes,
// regions), the stock objects, and the table that holds them by index.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "metafile/region.h"
#include "base/color.h"
#include "base/raster.h"

namespace qv::metafile {

// Pen style bits as the files store them.
enum PenStyle : std::uint32_t {
    kPenSolid = 0,
    kPenDash = 1,
    kPenDot = 2,
    kPenDashDot = 3,
    kPenDashDotDot = 4,
    kPenNull = 5,
    kPenInsideFrame = 6,
    kPenUserStyle = 7,
    kPenAlternate = 8,
    kPenStyleMask = 0x0F,
    kPenEndCapSquare = 0x100,
    kPenEndCapFlat = 0x200,
    kPenEndCapMask = 0xF00,
    kPenJoinBevel = 0x1000,
    kPenJoinMiter = 0x2000,
    kPenJoinMask = 0xF000,
    kPenGeometric = 0x10000,
};

struct Pen {
    std::uint32_t style = kPenSolid;
    double width = 0;                // logical units; 0: one pixel
    bool cosmetic = false;           // always one pixel wide
    std::uint32_t color = 0;         // a colour reference (see resolveColor)
    std::vector<double> userDashes;  // logical units, on and off in turn
};

enum class BrushStyle { Solid, Null, Hatched, Pattern };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    std::uint32_t color = 0;
    int hatch = 0;
    // Pattern brushes: the picture, 24 bits per pixel. A monochrome pattern
    // takes the text and background colours for its two values instead.
    std::shared_ptr<const Raster> pattern;
    std::shared_ptr<const std::vector<std::uint8_t>> monochromeBits;  // 1 per pixel, row by row
};

struct Font {
    int height = 0;  // logical units, as the font description has it
    int width = 0;
    int escapement = 0;  // tenths of a degree
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
    std::string faceName;  // UTF-8
};

struct Palette {
    std::vector<Color> colors;
};

// A region object of a Windows metafile, in logical units.
struct RegionObject {
    Region region;
};

using GdiObject = std::variant<Pen, Brush, Font, Palette, RegionObject>;
using ObjectRef = std::shared_ptr<const GdiObject>;

// Stock objects: the index with its top bit set in enhanced metafiles.
constexpr std::uint32_t kStockFlag = 0x80000000;
ObjectRef stockObject(std::uint32_t index);
ObjectRef defaultPen();
ObjectRef defaultBrush();
ObjectRef defaultFont();
ObjectRef defaultPalette();

// The colour of a colour reference: plain colours as they are, palette
// indices (top byte 1) through the palette, palette-relative colours
// (top byte 2) as their colour.
Color resolveColor(std::uint32_t colorRef, const Palette& palette);

class ObjectTable {
public:
    // A table of size slots, at most kMaxObjects.
    explicit ObjectTable(std::size_t size);

    // Stores the object in the lowest free slot, as Windows metafiles number
    // their objects; a full table drops it.
    void addAtFreeSlot(ObjectRef object);
    // Stores the object at an index, replacing what was there; indices
    // outside the table are ignored.
    void put(std::uint32_t index, ObjectRef object);
    // The object at an index, or null.
    ObjectRef get(std::uint32_t index) const;
    void remove(std::uint32_t index);

private:
    std::vector<ObjectRef> slots_;
    // The free slots, kept once objects are numbered by free slot.
    std::set<std::uint32_t> free_;
    bool tracksFree_ = false;
};

}  // namespace qv::metafile
