// The records of Windows metafiles.
#include "metafile/wmf_play.h"

#include <algorithm>
#include <cmath>

#include "metafile/dib.h"
#include "metafile/object_records.h"
#include "metafile/player.h"
#include "metafile/record.h"
#include "metafile/text_encoding.h"
#include "base/error.h"

namespace qv::metafile {

namespace {

// Record function numbers that play dispatches on; a function not listed here reaches play's
// default and draws nothing.
enum WmfRecord : std::uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kRealizePalette = 0x0035,
    kSetPaletteEntries = 0x0037,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kSetTextCharExtra = 0x0108,
    kRestoreDc = 0x0127,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kResizePalette = 0x0139,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetTextJustification = 0x020A,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kScaleViewportExt = 0x0412,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kOffsetClipRegion = 0x0220,
    kFillRegion = 0x0228,
    kSelectPalette = 0x0234,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kFloodFill = 0x0419,
    kFrameRegion = 0x0429,
    kAnimatePalette = 0x0436,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kExtFloodFill = 0x0548,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kBitBlt = 0x0922,
    kStretchBlt = 0x0B23,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kSetDibToDevice = 0x0D33,
    kStretchDib = 0x0F43,
};

// Option bits of ExtTextOut; either bit makes the record carry a rectangle.
constexpr std::uint16_t kTextOptionOpaque = 2, kTextOptionClipped = 4;
// The ExtFloodFill mode value that passes surface as true to floodFill.
constexpr std::uint16_t kFloodFillSurface = 1;

// A blit with the given ternary raster operation; the other fields keep their defaults.
BlitMode ropBlit(unsigned rop3)
{
    BlitMode mode;
    mode.rop3 = rop3;
    return mode;
}

// Reads each record's parameters in their stored order and calls Player. The object table size
// comes from the header, clamped to 64..kMaxObjects.
class WmfPlayer {
public:
    // The anisotropic mapping scales x and y separately. For example, a box 0..1000 by 0..500 on a
    // 200x100 picture makes each logical unit 0.2 pixel.
    WmfPlayer(const Header& header, Raster& picture, WorkBudget& budget)
        : player_(picture, budget, Affine{}, kDisplayDpi / 25.4, kDisplayDpi / 25.4,
                  std::clamp<std::size_t>(header.objectCount, 64, kMaxObjects))
    {
        // The bounding box is the window until the records set their own;
        // the viewport is the whole picture.
        DeviceContext& dc = player_.dc();
        dc.setMapMode(static_cast<int>(MapMode::Anisotropic));
        dc.setWindowOrg({static_cast<double>(header.boxLeft), static_cast<double>(header.boxTop)});
        dc.setWindowExt({static_cast<double>(header.boxRight - header.boxLeft),
                         static_cast<double>(header.boxBottom - header.boxTop)});
        dc.setViewportOrg({0, 0});
        dc.setViewportExt({static_cast<double>(picture.width()), static_cast<double>(picture.height())});
    }

    void play(std::uint16_t function, RecordReader& in);
    // Stands in for an object that could not be read.
    void createPlaceholder()
    {
        Brush b;
        b.style = BrushStyle::Null;
        create(std::make_shared<const GdiObject>(b));
    }

private:
    PointD point(RecordReader& in)  // stored y first
    {
        const double y = in.i16();
        const double x = in.i16();
        return {x, y};
    }
    RectD box(RecordReader& in)  // stored bottom, right, top, left
    {
        RectD r;
        r.bottom = in.i16();
        r.right = in.i16();
        r.top = in.i16();
        r.left = in.i16();
        return r;
    }
    // Checks that count points of four bytes each remain before allocating, so a large count
    // cannot outgrow the record. Each point here is x then y, unlike point().
    std::vector<PointD> points(RecordReader& in, std::size_t count)
    {
        if (!in.holds(count, 4))
            throw BadRecord();
        std::vector<PointD> pts(count);
        for (PointD& p : pts) {
            p.x = in.i16();
            p.y = in.i16();
        }
        return pts;
    }
    void create(ObjectRef object) { player_.objects().addAtFreeSlot(std::move(object)); }
    const Palette& selectedPalette();
    const Region* regionAt(std::uint16_t index);
    ObjectRef readRegion(RecordReader& in);
    ObjectRef readPatternBrush(RecordReader& in);
    ObjectRef readDibPatternBrush(RecordReader& in);
    // dx: the advance after each byte, or empty.
    void text(PointD at, std::span<const std::uint8_t> bytes, std::span<const std::int16_t> dx,
              std::optional<RectD> clip, std::optional<RectD> opaque);
    void dibBlit(std::uint16_t function, RecordReader& in);

    Player player_;
};

// The DC's palette when a Palette object is selected, otherwise the default palette.
const Palette& WmfPlayer::selectedPalette()
{
    if (const Palette* pal = std::get_if<Palette>(player_.dc().state().palette.get()))
        return *pal;
    return std::get<Palette>(*defaultPalette());
}

// Null for an empty slot or for an object that is not a region.
const Region* WmfPlayer::regionAt(std::uint16_t index)
{
    const ObjectRef object = player_.objects().get(index);
    const auto* r = object ? std::get_if<RegionObject>(object.get()) : nullptr;
    return r ? &r->region : nullptr;
}

// Each scan gives a count, top, bottom, left-right pairs and a closing word. The scans become
// bands, and their union is the region; each band is charged by its spans.
ObjectRef WmfPlayer::readRegion(RecordReader& in)
{
    in.skip(10);  // next in chain, object type, object count, region size
    const std::uint16_t scanCount = in.u16();
    in.skip(2 + 8);  // largest scan, bounds
    std::vector<Region::Band> rectangles;
    for (std::uint16_t i = 0; i < scanCount; ++i) {
        const std::uint16_t count = in.u16();
        const int top = in.i16(), bottom = in.i16();
        Region::Band band{top, bottom, {}};
        // count counts the left and right values, two per span.
        for (std::uint16_t k = 0; k + 1 < count; k += 2) {
            const int left = in.i16(), right = in.i16();
            band.spans.push_back({left, right});
        }
        in.u16();
        player_.budget().charge(band.spans.size() + 1);
        rectangles.push_back(std::move(band));
    }
    return std::make_shared<const GdiObject>(RegionObject{Region::unionOf(rectangles)});
}

// Only one plane of one bit is accepted. The size and budget checks come before the bits are read.
ObjectRef WmfPlayer::readPatternBrush(RecordReader& in)
{
    // A device-dependent bitmap: only monochrome ones are device independent.
    in.u16();  // type
    const int width = in.i16(), height = in.i16(), widthBytes = in.i16();
    const int planes = in.u8(), bitsPixel = in.u8();
    in.skip(4);  // bits pointer
    if (width <= 0 || height <= 0 || planes != 1 || bitsPixel != 1 || widthBytes * 8 < width ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPatternPixels ||
        !player_.budget().takePatternPixels(static_cast<std::uint64_t>(width) *
                                            static_cast<std::uint64_t>(height)))
        throw BadRecord();
    const auto bits = in.bytes(static_cast<std::uint64_t>(widthBytes) * static_cast<std::uint64_t>(height));
    auto mono = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width * height));
    // Rows lie widthBytes apart, with the leftmost pixel in the top bit. For example, x=10 reads
    // byte 1, shifted right by 5.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (*mono)[static_cast<std::size_t>(y * width + x)] =
                (bits[static_cast<std::size_t>(y * widthBytes + x / 8)] >> (7 - x % 8)) & 1;
    Brush b;
    b.style = BrushStyle::Pattern;
    // The raster is built with only the size; the pixels are held as 0 or 1 values in
    // monochromeBits.
    b.pattern = std::make_shared<const Raster>(width, height);
    b.monochromeBits = std::move(mono);
    return std::make_shared<const GdiObject>(std::move(b));
}

ObjectRef WmfPlayer::readDibPatternBrush(RecordReader& in)
{
    in.u16();  // brush style
    const int usage = in.u16();
    // The remaining bytes are a packed DIB; usage chooses how its colors are read against the
    // selected palette. The size limit is checked after decoding.
    Bitmap bitmap = decodePackedDib(in.bytes(in.remaining()), usage, selectedPalette(), player_.budget());
    const std::uint64_t pixels = static_cast<std::uint64_t>(bitmap.pixels.width()) *
                                 static_cast<std::uint64_t>(bitmap.pixels.height());
    if (pixels > kMaxPatternPixels || !player_.budget().takePatternPixels(pixels))
        throw BadRecord();
    Brush b;
    b.style = BrushStyle::Pattern;
    b.pattern = std::make_shared<const Raster>(std::move(bitmap.pixels));
    return std::make_shared<const GdiObject>(std::move(b));
}

void WmfPlayer::text(PointD at, std::span<const std::uint8_t> bytes, std::span<const std::int16_t> dx,
                     std::optional<RectD> clip, std::optional<RectD> opaque)
{
    std::vector<std::size_t> widths;
    std::u32string chars = player_.decodeText(bytes, &widths);
    if (chars.size() > kMaxTextLength)
        chars.resize(kMaxTextLength);
    // A character of two bytes takes the advances of both.
    std::vector<PointD> advances;
    std::size_t next = 0;
    // Advances are gathered per character from its bytes' dx values; a two-byte character with dx
    // 6 and 6 gets 12. If dx runs out, the advances are passed empty and Player measures the text.
    for (std::size_t i = 0; i < chars.size() && next + widths[i] <= dx.size(); ++i) {
        PointD a;
        for (std::size_t k = 0; k < widths[i]; ++k)
            a.x += dx[next++];
        advances.push_back(a);
    }
    player_.textOut(at, chars,
                    advances.size() == chars.size() ? std::span<const PointD>(advances)
                                                    : std::span<const PointD>(),
                    clip, opaque);
}

void WmfPlayer::dibBlit(std::uint16_t function, RecordReader& in)
{
    // The record's total size in 16-bit words; the six header bytes are the 3 added words.
    const std::size_t words = in.size() / 2 + 3;
    const std::uint32_t rop = in.u32();
    const unsigned rop3 = (rop >> 16) & 0xFF;
    // Without a bitmap the record is a pattern fill and carries a spare word.
    const bool noBitmap = words == static_cast<std::size_t>((function >> 8) + 3);
    const bool stretch = function == kStretchBlt || function == kDibStretchBlt;
    double srcW = 0, srcH = 0;
    if (stretch) {
        // Stretch records carry the source height and width before the source origin.
        srcH = in.i16();
        srcW = in.i16();
    }
    const double ySrc = in.i16(), xSrc = in.i16();
    if (noBitmap)
        in.i16();
    const double h = in.i16(), w = in.i16(), y = in.i16(), x = in.i16();
    if (noBitmap) {
        player_.patBlt({x, y, x + w, y + h}, rop3);
        return;
    }
    // The old blits carry a device-dependent bitmap, the newer ones a
    // device-independent one.
    const DcState& s = player_.dc().state();
    const auto bytes = in.bytes(in.remaining());
    // BitBlt and StretchBlt decode a device bitmap, using the text and background colors. The DIB
    // forms decode a packed DIB with RGB colors.
    const Bitmap bm = function == kBitBlt || function == kStretchBlt
                          ? decodeDeviceBitmap(bytes, s.textColor, s.backgroundColor, selectedPalette(),
                                               player_.budget())
                          : decodePackedDib(bytes, kDibRgbColors, selectedPalette(), player_.budget());
    if (!stretch) {
        // The source extent is counted in the source's own pixels, which end
        // with the bitmap.
        srcW = std::min(std::fabs(w), bm.pixels.width() - xSrc);
        srcH = std::min(std::fabs(h), bm.pixels.height() - ySrc);
    }
    // The destination axes {w,0} and {0,h} place the source rectangle from (x,y).
    player_.drawBitmap(bm, {xSrc, ySrc, xSrc + srcW, ySrc + srcH}, {x, y}, {w, 0}, {0, h}, ropBlit(rop3));
}

// Parameters are read in stored order, which is usually the reverse of the call's argument order.
void WmfPlayer::play(std::uint16_t function, RecordReader& in)
{
    DeviceContext& dc = player_.dc();
    DcState& s = dc.state();
    switch (function) {
    case kSaveDc: dc.save(); break;
    case kRestoreDc: dc.restore(in.i16()); break;
    // Mode 2 gives an opaque background; any other value gives a transparent one.
    case kSetBkMode: s.opaqueBackground = in.u16() == 2; break;
    case kSetMapMode: break;  // the window always maps onto the picture
    // Any value outside the 16 binary raster operations is pulled to the nearest end.
    case kSetRop2: s.rop2 = std::clamp<int>(in.u16(), 1, 16); break;
    // Mode 2 gives the winding rule; any other value gives alternate.
    case kSetPolyFillMode: s.fillRule = in.u16() == 2 ? FillRule::Winding : FillRule::Alternate; break;
    case kSetTextCharExtra: s.charExtra = in.i16(); break;
    case kSetTextJustification:
        s.breakCount = in.i16();
        s.breakExtra = in.i16();
        break;
    case kSetTextAlign: s.textAlign = in.u16(); break;
    case kSetBkColor: s.backgroundColor = player_.color(in.u32()); break;
    case kSetTextColor: s.textColor = player_.color(in.u32()); break;
    case kSetWindowOrg: dc.setWindowOrg(point(in)); break;
    case kSetWindowExt: dc.setWindowExt(point(in)); break;
    case kOffsetWindowOrg: dc.offsetWindowOrg(point(in)); break;
    // The viewport belongs to the player: it is the picture. Records that
    // move or scale it relatively are followed, in picture pixels; records
    // that set it outright are not.
    case kOffsetViewportOrg: dc.offsetViewportOrg(point(in)); break;
    case kScaleWindowExt:
    case kScaleViewportExt: {
        // Stored in reverse: y denominator, y numerator, x denominator, x numerator.
        const double yDen = in.i16(), yNum = in.i16(), xDen = in.i16(), xNum = in.i16();
        if (function == kScaleWindowExt)
            dc.scaleWindowExt(xNum, xDen, yNum, yDen);
        else
            dc.scaleViewportExt(xNum, xDen, yNum, yDen);
        break;
    }
    case kMoveTo: player_.moveTo(point(in)); break;
    case kLineTo: player_.lineTo(point(in)); break;
    case kExcludeClipRect: player_.excludeClipRect(box(in)); break;
    case kIntersectClipRect: player_.intersectClipRect(box(in)); break;
    case kOffsetClipRegion: player_.offsetClip(point(in)); break;
    // An index that names no region selects null, with the Copy operation.
    case kSelectClipRegion: {
        const Region* r = regionAt(in.u16());
        if (r) {
            const Region placed = player_.logicalRegion(*r);
            player_.selectClipRegion(&placed, static_cast<int>(RegionOp::Copy));
        } else {
            player_.selectClipRegion(nullptr, static_cast<int>(RegionOp::Copy));
        }
        break;
    }
    case kEllipse: player_.ellipse(box(in)); break;
    case kRectangle: player_.rectangle(box(in)); break;
    case kRoundRect: {
        // The corner height and width come before the box.
        const double h = in.i16(), w = in.i16();
        player_.roundRect(box(in), w, h);
        break;
    }
    case kArc:
    case kPie:
    case kChord: {
        // The end point is stored before the start point, and both come before the box.
        const PointD end = point(in), start = point(in);
        const ArcKind kind = function == kArc   ? ArcKind::Arc
                             : function == kPie ? ArcKind::Pie
                                                : ArcKind::Chord;
        player_.arc(kind, box(in), start, end);
        break;
    }
    case kFloodFill:
    case kExtFloodFill: {
        // Only ExtFloodFill carries a mode word; FloodFill always passes surface false.
        const bool surface = function == kExtFloodFill && in.u16() == kFloodFillSurface;
        const std::uint32_t color = in.u32();
        player_.floodFill(point(in), color, surface);
        break;
    }
    case kSetPixel: {
        const std::uint32_t color = in.u32();
        player_.setPixel(point(in), color);
        break;
    }
    case kPolygon:
    case kPolyline: {
        // The count is read signed and then cast, so -1 becomes 65535, which points() rejects
        // unless the record holds that many points.
        const std::vector<PointD> pts = points(in, static_cast<std::uint16_t>(in.i16()));
        if (function == kPolygon)
            player_.polygon(pts);
        else
            player_.polyline(pts);
        break;
    }
    case kPolyPolygon: {
        // A polygon count, then every polygon's size, then all the points. The sizes are checked
        // against the record before being allocated.
        const std::uint16_t count = in.u16();
        if (!in.holds(count, 2))
            throw BadRecord();
        std::vector<std::uint16_t> sizes(count);
        for (auto& n : sizes)
            n = in.u16();
        std::vector<std::vector<PointD>> polys;
        for (std::uint16_t n : sizes)
            polys.push_back(points(in, n));
        player_.polyPolygon(polys);
        break;
    }
    case kPatBlt: {
        // The third byte of the raster operation is the ternary code: 0x00F00021 gives 0xF0.
        const unsigned rop3 = (in.u32() >> 16) & 0xFF;
        const double h = in.i16(), w = in.i16(), y = in.i16(), x = in.i16();
        player_.patBlt({x, y, x + w, y + h}, rop3);
        break;
    }
    case kTextOut: {
        // The string is padded to an even length, and the position follows it.
        const std::uint16_t count = in.u16();
        const auto bytes = in.bytes(count);
        if (count & 1)
            in.skip(1);
        const PointD at = point(in);
        text(at, bytes, {}, std::nullopt, std::nullopt);
        break;
    }
    case kExtTextOut: {
        const PointD at = point(in);
        const std::uint16_t count = in.u16();
        const std::uint16_t options = in.u16();
        std::optional<RectD> rect;
        // This rectangle's order is left, top, right, bottom, unlike box().
        if (options & (kTextOptionOpaque | kTextOptionClipped)) {
            RectD r;
            r.left = in.i16();
            r.top = in.i16();
            r.right = in.i16();
            r.bottom = in.i16();
            rect = r;
        }
        const auto bytes = in.bytes(count);
        // The pad byte is skipped only when bytes remain, since a record may end right after the
        // string.
        if (count & 1 && in.remaining() > 0)
            in.skip(1);
        std::vector<std::int16_t> dx;
        // dx is taken only when a full value per byte is present; otherwise the text is measured.
        if (in.holds(count, 2))
            for (std::uint16_t i = 0; i < count; ++i)
                dx.push_back(in.i16());
        text(at, bytes, dx, options & kTextOptionClipped ? rect : std::nullopt,
             options & kTextOptionOpaque ? rect : std::nullopt);
        break;
    }
    case kSelectObject: player_.selectObject(player_.objects().get(in.u16())); break;
    case kSelectPalette: player_.selectObject(player_.objects().get(in.u16())); break;
    // The freed slot is open to the next object created.
    case kDeleteObject: player_.objects().remove(in.u16()); break;
    case kCreatePenIndirect: {
        Pen p;
        p.style = in.u16();
        p.width = in.i16();
        // The pen width's second value is read and ignored.
        in.i16();
        p.color = in.u32();
        create(std::make_shared<const GdiObject>(p));
        break;
    }
    case kCreateBrushIndirect: {
        Brush b;
        const std::uint16_t style = in.u16();
        b.color = in.u32();
        b.hatch = in.u16();
        b.style = brushStyleOf(style);
        create(std::make_shared<const GdiObject>(b));
        break;
    }
    case kCreateFontIndirect: {
        Font f;
        f.height = in.i16();
        f.width = in.i16();
        f.escapement = in.i16();
        // The font orientation is read and ignored.
        in.i16();
        f.weight = in.i16();
        readFontFlags(in, f);
        // The face name takes at most 32 bytes. For charset 2 it is read in code page 1252, rather
        // than the code page codePageOfCharset gives.
        f.faceName = encodeUtf8(decodeAnsi(in.bytes(std::min<std::size_t>(in.remaining(), 32)),
                                           f.charset == 2 ? kCodePageAnsi : codePageOfCharset(f.charset)));
        create(std::make_shared<const GdiObject>(f));
        break;
    }
    case kCreatePalette: {
        // A leading word is skipped before the entry count.
        in.u16();
        const std::uint16_t count = in.u16();
        create(std::make_shared<const GdiObject>(readPaletteEntries(in, count)));
        break;
    }
    case kCreateRegion: create(readRegion(in)); break;
    case kCreatePatternBrush: create(readPatternBrush(in)); break;
    case kDibCreatePatternBrush: create(readDibPatternBrush(in)); break;
    case kFillRegion:
    case kFrameRegion: {
        const Region* r = regionAt(in.u16());
        const ObjectRef brush = player_.objects().get(in.u16());
        const Brush* b = brush ? std::get_if<Brush>(brush.get()) : nullptr;
        // With a missing region or brush nothing is drawn, and FrameRegion's size words stay
        // unread.
        if (!r || !b)
            break;
        const Region placed = player_.logicalRegion(*r);
        if (function == kFillRegion) {
            player_.fillRegion(placed, *b);
        } else {
            // The frame height is stored before the width.
            const double h = in.i16(), w = in.i16();
            player_.frameRegion(placed, *b, w, h);
        }
        break;
    }
    case kInvertRegion:
    case kPaintRegion: {
        const Region* r = regionAt(in.u16());
        if (!r)
            break;
        const Region placed = player_.logicalRegion(*r);
        if (function == kInvertRegion) {
            player_.invertRegion(placed);
        } else if (const Brush* b = std::get_if<Brush>(s.brush.get())) {
            player_.fillRegion(placed, *b);
        }
        break;
    }
    case kBitBlt:
    case kStretchBlt:
    case kDibBitBlt:
    case kDibStretchBlt: dibBlit(function, in); break;
    case kStretchDib: {
        const unsigned rop3 = (in.u32() >> 16) & 0xFF;
        const int usage = in.u16();
        const double srcH = in.i16(), srcW = in.i16(), ySrc = in.i16(), xSrc = in.i16();
        const double h = in.i16(), w = in.i16(), y = in.i16(), x = in.i16();
        const auto packed = in.bytes(in.remaining());
        const Bitmap bm = decodePackedDib(packed, usage, selectedPalette(), player_.budget());
        // The source rectangle counts rows from the bottom for bottom-up bitmaps.
        const double top = dibIsBottomUp(packed) ? bm.pixels.height() - ySrc - srcH : ySrc;
        player_.drawBitmap(bm, {xSrc, top, xSrc + srcW, top + srcH}, {x, y}, {w, 0}, {0, h}, ropBlit(rop3));
        break;
    }
    case kSetDibToDevice: {
        const int usage = in.u16();
        in.u16();  // scan count
        in.u16();  // start scan
        const double ySrc = in.i16(), xSrc = in.i16(), h = in.i16(), w = in.i16(), y = in.i16(), x = in.i16();
        const auto packed = in.bytes(in.remaining());
        const Bitmap bm = decodePackedDib(packed, usage, selectedPalette(), player_.budget());
        const double top = dibIsBottomUp(packed) ? bm.pixels.height() - ySrc - h : ySrc;
        // The destination takes the source's width and height, so the bitmap is copied without
        // scaling.
        player_.drawBitmap(bm, {xSrc, top, xSrc + w, top + h}, {x, y}, {w, 0}, {0, h}, BlitMode{});
        break;
    }
    default: break;  // escapes, palette animation and records without a drawing effect
    }
}

// Records that take an object slot; after a failure one of these still fills its slot with a
// placeholder.
bool createsObject(std::uint16_t function)
{
    switch (function) {
    case kCreatePenIndirect:
    case kCreateBrushIndirect:
    case kCreateFontIndirect:
    case kCreatePalette:
    case kCreateRegion:
    case kCreatePatternBrush:
    case kDibCreatePatternBrush: return true;
    default: return false;
    }
}

}  // namespace

void playWindowsMetafile(std::span<const std::uint8_t> file, const Header& header, Raster& picture,
                         WorkBudget& budget)
{
    constexpr std::uint64_t kRecordCost = 16;
    WmfPlayer player(header, picture, budget);
    std::size_t pos = header.recordsOffset;
    try {
        // pos is compared with the size first so that the subtraction cannot wrap; each record
        // needs a six-byte header.
        while (pos <= file.size() && file.size() - pos >= 6) {
            RecordReader head(file.subspan(pos, 6));
            // The size is counted in 16-bit words, so 5 words are 10 bytes. A size smaller than
            // the header or reaching past the file ends playback.
            const std::uint64_t bytes = static_cast<std::uint64_t>(head.u32()) * 2;
            const std::uint16_t function = head.u16();
            if (bytes < 6 || bytes > file.size() - pos || function == kEof)
                break;
            // Every record costs a fixed charge, including records that draw nothing.
            budget.charge(kRecordCost);
            // The reader is bounded to this record's parameters.
            RecordReader in(file.subspan(pos + 6, static_cast<std::size_t>(bytes) - 6));
            try {
                // A failure inside a record drops that record only; playback resumes at the next
                // one.
                player.play(function, in);
            } catch (const BadRecord&) {
                // A damaged object record still takes its slot, so that the
                // objects after it keep their numbers.
                if (createsObject(function))
                    player.createPlaceholder();
            } catch (const Error&) {
                if (createsObject(function))
                    player.createPlaceholder();
            }
            // The position advances by the declared size, however much of the record play read.
            pos += static_cast<std::size_t>(bytes);
        }
    } catch (const WorkExhausted&) {
        // The picture keeps what was drawn before the work ran out.
    }
}

}  // namespace qv::metafile
