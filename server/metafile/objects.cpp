// Graphics objects, stock objects and the object table.
#include "metafile/objects.h"

#include <algorithm>

#include "metafile/limits.h"

namespace qv::metafile {

namespace {

ObjectRef makeBrush(Color color, BrushStyle style = BrushStyle::Solid)
{
    Brush b;
    b.style = style;
    b.color = color;
    // Objects are shared as const, so a slot or a selection never changes an object after it is
    // made.
    return std::make_shared<const GdiObject>(b);
}

ObjectRef makePen(Color color, std::uint32_t style = kPenSolid)
{
    Pen p;
    p.style = style;
    p.color = color;
    return std::make_shared<const GdiObject>(p);
}

ObjectRef makeFont(std::string face, int height, int weight)
{
    Font f;
    f.faceName = std::move(face);
    f.height = height;
    f.weight = weight;
    return std::make_shared<const GdiObject>(f);
}

// The 20 colours every system palette starts with.
Palette systemPalette()
{
    Palette p;
    p.colors = {makeColor(0, 0, 0),       makeColor(128, 0, 0),     makeColor(0, 128, 0),
                makeColor(128, 128, 0),   makeColor(0, 0, 128),     makeColor(128, 0, 128),
                makeColor(0, 128, 128),   makeColor(192, 192, 192), makeColor(192, 220, 192),
                makeColor(166, 202, 240), makeColor(255, 251, 240), makeColor(160, 160, 164),
                makeColor(128, 128, 128), makeColor(255, 0, 0),     makeColor(0, 255, 0),
                makeColor(255, 255, 0),   makeColor(0, 0, 255),     makeColor(255, 0, 255),
                makeColor(0, 255, 255),   makeColor(255, 255, 255)};
    return p;
}

}  // namespace

ObjectRef defaultPen()
{
    // Built on the first call; each later call returns the same shared pointer.
    static const ObjectRef pen = makePen(kBlack);
    return pen;
}

ObjectRef defaultBrush()
{
    static const ObjectRef brush = makeBrush(kWhite);
    return brush;
}

ObjectRef defaultFont()
{
    static const ObjectRef font = makeFont("System", 16, 700);
    return font;
}

ObjectRef defaultPalette()
{
    static const ObjectRef palette = std::make_shared<const GdiObject>(systemPalette());
    return palette;
}

ObjectRef stockObject(std::uint32_t index)
{
    // Indices are matched with the stock flag cleared, so flagged and plain forms give the same
    // object. Index 9, and any index above 19, give null.
    switch (index & ~kStockFlag) {
    case 0: return defaultBrush();
    case 1: return makeBrush(makeColor(192, 192, 192));
    case 2: return makeBrush(makeColor(128, 128, 128));
    case 3: return makeBrush(makeColor(64, 64, 64));
    case 4: return makeBrush(kBlack);
    case 5: return makeBrush(kBlack, BrushStyle::Null);
    case 6: return makePen(kWhite);
    case 7: return defaultPen();
    case 8: return makePen(kBlack, kPenNull);
    case 10:
    case 11:
    case 16: return makeFont("Courier New", 16, 400);
    case 12:
    case 14:
    case 17: return makeFont("MS Sans Serif", -11, 400);
    case 13: return defaultFont();
    case 15: return defaultPalette();
    // Index 18 and index 19 build a new object on each call, unlike 0 and 7, which return the
    // shared defaults.
    case 18: return makeBrush(kWhite);
    case 19: return makePen(kBlack);
    default: return nullptr;
    }
}

Color resolveColor(std::uint32_t colorRef, const Palette& palette)
{
    // Top byte 1 picks a palette entry by the low 16 bits, and an index past the palette gives
    // black. Any other top byte, 2 included, keeps only the low 24 bits as the colour.
    if ((colorRef >> 24) == 1) {
        const std::uint32_t index = colorRef & 0xFFFF;
        return index < palette.colors.size() ? palette.colors[index] : kBlack;
    }
    return colorRef & 0x00FFFFFF;
}

// A requested size above kMaxObjects is cut down to it.
ObjectTable::ObjectTable(std::size_t size) : slots_(std::min(size, kMaxObjects)) {}

void ObjectTable::addAtFreeSlot(ObjectRef object)
{
    // The free set is built on the first call, from the slots empty at that moment; after that,
    // put keeps it current. A table filled only through put never builds it.
    if (!tracksFree_) {
        for (std::uint32_t i = 0; i < slots_.size(); ++i)
            if (!slots_[i])
                free_.insert(i);
        tracksFree_ = true;
    }
    if (free_.empty())
        return;
    // std::set keeps indices in order, so begin is the lowest free slot. With slots 0 and 2 in
    // use, the object goes to 1.
    slots_[*free_.begin()] = std::move(object);
    free_.erase(free_.begin());
}

void ObjectTable::put(std::uint32_t index, ObjectRef object)
{
    if (index >= slots_.size())
        return;
    // Keeps the free set in step once it exists: storing an object takes the slot out, and storing
    // null frees it.
    if (tracksFree_) {
        if (object)
            free_.erase(index);
        else
            free_.insert(index);
    }
    slots_[index] = std::move(object);
}

ObjectRef ObjectTable::get(std::uint32_t index) const
{
    // An index past the table gives null instead of failing.
    return index < slots_.size() ? slots_[index] : nullptr;
}

void ObjectTable::remove(std::uint32_t index)
{
    put(index, nullptr);
}

}  // namespace qv::metafile
