// The records of enhanced metafiles.
#include "metafile/emf_play.h"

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

// Record type numbers, matched against the first 32-bit word of each record's head. Play ignores
// any type not listed here, and some listed ones, such as kSetPaletteEntries, have no case there
// either.
enum EmfRecord : std::uint32_t {
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kSetBrushOrgEx = 13,
    kEof = 14,
    kSetPixelV = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kOffsetClipRgn = 26,
    kMoveToEx = 27,
    kSetMetaRgn = 28,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kSelectPalette = 48,
    kCreatePalette = 49,
    kSetPaletteEntries = 50,
    kExtFloodFill = 53,
    kLineTo = 54,
    kArcTo = 55,
    kPolyDraw = 56,
    kSetArcDirection = 57,
    kSetMiterLimit = 58,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kWidenPath = 66,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kFillRgn = 71,
    kFrameRgn = 72,
    kInvertRgn = 73,
    kPaintRgn = 74,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kMaskBlt = 78,
    kPlgBlt = 79,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    // The five 16-bit point records from here sit exactly 83 above their 32-bit counterparts (85−2
    // through 89−6). Play relies on that distance to map them back onto one switch.
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
    kSmallTextOut = 108,
    kAlphaBlend = 114,
    kTransparentBlt = 116,
    kGradientFill = 118,
    kSetTextJustification = 120,
};

// Option bits of the text records, each tested alone with a bitwise AND, so any combination of
// them may be set.
constexpr std::uint32_t kTextOptionOpaque = 2, kTextOptionClipped = 4, kTextOptionGlyphIndices = 0x10,
                        kTextOptionNoRect = 0x100, kTextOptionSmallChars = 0x200, kTextOptionPairs = 0x2000;

// The flood-fill mode word is compared with this value alone: any other value gives false.
constexpr std::uint32_t kFloodFillSurface = 1;

// Wraps one Player for a whole metafile. Play decodes one record body and forwards the result to
// the Player, its device context or its object table, so state set by one record, such as the
// selected objects or the path, is seen by later ones.
class EmfPlayer {
public:
    // The Player draws into picture through the frame-to-picture transform, uses the header's
    // pixels per millimetre, and holds at most kMaxObjects table entries.
    EmfPlayer(const Header& header, Raster& picture, WorkBudget& budget)
        : player_(picture, budget, playbackFor(header, picture), header.pixelsPerMmX, header.pixelsPerMmY,
                  kMaxObjects)
    {
    }

    void play(std::uint32_t type, RecordReader& in);

private:
    // Scales and shifts the header's frame so that it fills the whole picture. Example: picture
    // width 500, frame width 250 and frame left 10 give m11 = 2 and dx = −20, so x = 10 lands on 0
    // and x = 260 lands on 500.
    static Affine playbackFor(const Header& h, const Raster& picture)
    {
        Affine a;
        a.m11 = picture.width() / h.frameWidth;
        a.m22 = picture.height() / h.frameHeight;
        a.dx = -h.frameLeft * a.m11;
        a.dy = -h.frameTop * a.m22;
        return a;
    }
    // Two signed 32-bit values, x first; they widen exactly into doubles.
    static PointD pointL(RecordReader& in)
    {
        const double x = in.i32();
        const double y = in.i32();
        return {x, y};
    }
    // Read in left, top, right, bottom order; reversed edges are kept as they are, not swapped.
    static RectD rectL(RecordReader& in)
    {
        RectD r;
        r.left = in.i32();
        r.top = in.i32();
        r.right = in.i32();
        r.bottom = in.i32();
        return r;
    }
    // Six 32-bit floats in the order m11, m12, m21, m22, dx, dy.
    static Affine xform(RecordReader& in)
    {
        Affine a;
        a.m11 = in.f32();
        a.m12 = in.f32();
        a.m21 = in.f32();
        a.m22 = in.f32();
        a.dx = in.f32();
        a.dy = in.f32();
        return a;
    }
    // The size check runs before the vector is sized, so a huge count throws BadRecord instead of
    // allocating. Small points take 4 bytes (two 16-bit values), the others 8.
    static std::vector<PointD> points(RecordReader& in, std::uint64_t count, bool small)
    {
        if (!in.holds(count, small ? 4 : 8))
            throw BadRecord();
        std::vector<PointD> pts(static_cast<std::size_t>(count));
        for (PointD& p : pts) {
            p.x = small ? in.i16() : in.i32();
            p.y = small ? in.i16() : in.i32();
        }
        return pts;
    }
    // Colour tables of palette indices resolve through the palette selected in the current state.
    // If the selected object is not a Palette, the default palette is used.
    const Palette& selectedPalette()
    {
        if (const Palette* p = std::get_if<Palette>(player_.dc().state().palette.get()))
            return *p;
        return std::get<Palette>(*defaultPalette());
    }
    // Indices with kStockFlag set name stock objects and never touch the table; all others are
    // looked up in the metafile's own object table.
    ObjectRef object(std::uint32_t index)
    {
        return (index & kStockFlag) ? stockObject(index) : player_.objects().get(index);
    }
    static Region regionData(RecordReader& in, std::uint32_t size);
    void polyPoly(std::uint32_t type, RecordReader& in);
    void text(std::uint32_t type, RecordReader& record, RecordReader& in);
    void smallText(RecordReader& in);
    Bitmap bitmapAt(RecordReader& in, std::uint32_t usage, std::uint32_t offBmi, std::uint32_t cbBmi,
                    std::uint32_t offBits, std::uint32_t cbBits, bool& bottomUp);
    void blit(std::uint32_t type, RecordReader& in);
    // Reads the mask bitmap that ends mask and parallelogram blits, if any,
    // into storage and points mode at it.
    void readMask(RecordReader& in, std::optional<Bitmap>& storage, BlitMode& mode);
    void stretchDiBits(std::uint32_t type, RecordReader& in);
    void patternBrush(std::uint32_t type, RecordReader& in);
    void extCreatePen(RecordReader& in);
    void gradientFill(RecordReader& in);

    Player player_;
};

// A separate reader over exactly size bytes keeps the rectangle reads inside the region block,
// whatever the count says.
Region EmfPlayer::regionData(RecordReader& in, std::uint32_t size)
{
    RecordReader data(in.bytes(size));
    data.u32();  // header size
    data.u32();  // type
    const std::uint32_t count = data.u32();
    // Passes over the rest of the block's header: one 4-byte word and a 16-byte bounding
    // rectangle.
    data.skip(4 + 16);
    // Checked before reserving, so a large count cannot cause a large allocation.
    if (!data.holds(count, 16))
        throw BadRecord();
    std::vector<Region::Band> rectangles;
    rectangles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const int l = data.i32(), t = data.i32(), r = data.i32(), b = data.i32();
        // Each rectangle becomes a band from its top to its bottom, with the single span
        // left..right. The union then merges bands that overlap or touch.
        rectangles.push_back({t, b, {{l, r}}});
    }
    return Region::unionOf(rectangles);
}

// After 16 bytes of bounds come the polygon count, the total point count, the per-polygon counts
// and then all points, packed one polygon after another.
void EmfPlayer::polyPoly(std::uint32_t type, RecordReader& in)
{
    const bool small = type == kPolyPolyline16 || type == kPolyPolygon16;
    in.skip(16);
    const std::uint32_t polyCount = in.u32();
    const std::uint32_t total = in.u32();
    if (!in.holds(polyCount, 4))
        throw BadRecord();
    std::vector<std::uint32_t> counts(polyCount);
    // A 64-bit sum cannot wrap however many 32-bit counts are added. Example: counts 3 and 4 with
    // total 7 pass; with total 6 the record is rejected. A total larger than the sum is allowed.
    std::uint64_t sum = 0;
    for (auto& c : counts) {
        c = in.u32();
        sum += c;
    }
    if (sum > total)
        throw BadRecord();
    std::vector<std::vector<PointD>> polys;
    for (std::uint32_t c : counts)
        polys.push_back(points(in, c, small));
    if (type == kPolyPolygon || type == kPolyPolygon16)
        player_.polyPolygon(polys);
    else
        player_.polyPolyline(polys);
}

// record reads from the start of the body and serves offset lookups; in reads the fixed fields in
// order. PolyTextOut calls this once per string with the same record.
void EmfPlayer::text(std::uint32_t type, RecordReader& record, RecordReader& in)
{
    const PointD reference = pointL(in);
    const std::uint32_t count = in.u32();
    const std::uint32_t offString = in.u32();
    const std::uint32_t options = in.u32();
    const RectD rect = rectL(in);
    const std::uint32_t offDx = in.u32();
    const bool wide = type == kExtTextOutW || type == kPolyTextOutW;
    // Offsets count from the record's start, whose 8-byte type and size the
    // reader does not hold.
    if (offString < 8 || count > kMaxTextLength)
        throw BadRecord();
    // The kMaxTextLength check above keeps count × 2 small.
    const auto bytes = record.bytesAt(offString - 8, static_cast<std::uint64_t>(count) * (wide ? 2 : 1));
    // How many code units (and so advances) each character takes.
    std::vector<std::size_t> widths;
    // For narrow text, decodeText reports how many bytes each decoded character took. For UTF-16,
    // only characters above U+FFFF (surrogate pairs) take two units.
    std::u32string chars = wide ? decodeUtf16(bytes) : player_.decodeText(bytes, &widths);
    if (wide)
        for (char32_t c : chars)
            widths.push_back(c >= 0x10000 ? 2 : 1);
    // Glyph numbers of the writer's font say nothing about characters: only
    // the record's rectangle is drawn.
    if (options & kTextOptionGlyphIndices) {
        chars.clear();
        widths.clear();
    }
    std::vector<PointD> advances;
    // An advance offset below 8, zero included, means the record carries no advances.
    if (offDx >= 8 && count > 0) {
        // Each code unit has one advance, or two (x and y) with the option
        // that says so.
        const bool pairs = (options & kTextOptionPairs) != 0;
        const std::uint64_t itemSize = pairs ? 8 : 4;
        // available is the number of bytes from the advance offset to the record's end, or 0 if
        // the offset lies past it. Example: record 100 bytes, offDx 60 gives offset 52 and
        // available 48; 20 single advances would need 80, so only 48 bytes (12 advances) are read.
        const std::uint64_t available = record.size() - std::min<std::uint64_t>(record.size(), offDx - 8);
        RecordReader dx(record.bytesAt(offDx - 8, std::min<std::uint64_t>(available, count * itemSize)));
        for (std::size_t width : widths) {
            // Stops at the first character whose units' advances are not all present. That leaves
            // fewer advances than characters, and then none are used.
            if (!dx.holds(width, itemSize))
                break;
            PointD a;
            // A character made of two units gets the sum of both units' advances. Example: "a"
            // followed by a surrogate pair uses three entries and yields two advances.
            for (std::size_t k = 0; k < width; ++k) {
                a.x += dx.i32();
                if (pairs)
                    a.y += dx.i32();
            }
            advances.push_back(a);
        }
    }
    const bool hasRect = !(options & kTextOptionNoRect);
    // Advances are passed only when every character has one; otherwise the span is empty. Clip and
    // opaque rectangles apply only when the rectangle is present and its option bit is set.
    player_.textOut(reference, chars,
                    advances.size() >= chars.size() ? std::span<const PointD>(advances).first(chars.size())
                                                    : std::span<const PointD>(),
                    hasRect && (options & kTextOptionClipped) ? std::optional<RectD>(rect) : std::nullopt,
                    hasRect && (options & kTextOptionOpaque) ? std::optional<RectD>(rect) : std::nullopt);
}

// Unlike the extended text records, there are no offsets: the characters follow the fields
// directly. When kTextOptionNoRect is set, the 16-byte rectangle is absent and the string starts
// that much earlier.
void EmfPlayer::smallText(RecordReader& in)
{
    const PointD reference = pointL(in);
    const std::uint32_t count = in.u32();
    const std::uint32_t options = in.u32();
    in.skip(12);  // graphics mode, scales
    std::optional<RectD> rect;
    if (!(options & kTextOptionNoRect))
        rect = rectL(in);
    if (count > kMaxTextLength)
        throw BadRecord();
    // With kTextOptionSmallChars, each character is one byte decoded by the Player; otherwise it
    // is UTF-16. No advances are read, so spacing is left to textOut.
    const bool small = options & kTextOptionSmallChars;
    const auto bytes = in.bytes(static_cast<std::uint64_t>(count) * (small ? 1 : 2));
    std::u32string chars = small ? player_.decodeText(bytes) : decodeUtf16(bytes);
    if (options & kTextOptionGlyphIndices)
        chars.clear();
    player_.textOut(reference, chars, {}, options & kTextOptionClipped ? rect : std::nullopt,
                    options & kTextOptionOpaque ? rect : std::nullopt);
}

// The offsets count from the record's start, as in text, so 8 is subtracted and values below 8 are
// rejected. The row order is reported to the caller because source rectangles of bottom-up bitmaps
// need flipping.
Bitmap EmfPlayer::bitmapAt(RecordReader& in, std::uint32_t usage, std::uint32_t offBmi, std::uint32_t cbBmi,
                           std::uint32_t offBits, std::uint32_t cbBits, bool& bottomUp)
{
    if (offBmi < 8 || offBits < 8)
        throw BadRecord();
    const auto info = in.bytesAt(offBmi - 8, cbBmi);
    const auto bits = in.bytesAt(offBits - 8, cbBits);
    bottomUp = dibIsBottomUp(info);
    return decodeDib(info, bits, static_cast<int>(usage), selectedPalette(), player_.budget());
}

void EmfPlayer::blit(std::uint32_t type, RecordReader& in)
{
    in.skip(16);  // bounds
    // The parallelogram blit gives three destination points: p0 is a corner, and p1 − p0 and p2 −
    // p0 are the edge vectors passed to drawBitmap.
    if (type == kPlgBlt) {
        const PointD p0 = pointL(in), p1 = pointL(in), p2 = pointL(in);
        const double xSrc = in.i32(), ySrc = in.i32(), cxSrc = in.i32(), cySrc = in.i32();
        in.skip(24 + 4);  // source transform and background colour
        const std::uint32_t usage = in.u32(), offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(),
                            cbBits = in.u32();
        bool bottomUp = false;
        const Bitmap bm = bitmapAt(in, usage, offBmi, cbBmi, offBits, cbBits, bottomUp);
        BlitMode mode;
        std::optional<Bitmap> mask;
        readMask(in, mask, mode);
        player_.drawBitmap(bm, {xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc}, p0, {p1.x - p0.x, p1.y - p0.y},
                           {p2.x - p0.x, p2.y - p0.y}, mode);
        return;
    }
    // The other blits give a destination rectangle, drawn as the origin (x, y) with the edges (cx,
    // 0) and (0, cy).
    const double x = in.i32(), y = in.i32(), cx = in.i32(), cy = in.i32();
    const std::uint32_t rop = in.u32();
    const double xSrc = in.i32(), ySrc = in.i32();
    in.skip(24 + 4);  // source transform and background colour
    const std::uint32_t usage = in.u32(), offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(),
                        cbBits = in.u32();
    // BitBlt and MaskBlt carry no source size, so the source is as large as the destination.
    // StretchBlt, AlphaBlend and TransparentBlt read it after the bitmap fields.
    double cxSrc = cx, cySrc = cy;
    if (type != kBitBlt && type != kMaskBlt) {
        cxSrc = in.i32();
        cySrc = in.i32();
    }
    BlitMode mode;
    // The rop word holds the blend settings: bits 16–23 are the constant alpha and bit 24 selects
    // per-pixel source alpha. Example: 0x01FF0000 gives 255 and true.
    if (type == kAlphaBlend) {
        mode.blend = true;
        mode.constantAlpha = static_cast<int>((rop >> 16) & 0xFF);
        mode.sourceAlpha = ((rop >> 24) & 1) != 0;
    } else if (type == kTransparentBlt) {
        // The low 24 bits are taken as the colour to leave out.
        mode.transparent = rop & 0xFFFFFF;
    } else {
        // Bits 16–23 are the ternary operation. Example: 0x00CC0020 gives 0xCC.
        mode.rop3 = (rop >> 16) & 0xFF;
    }
    std::optional<Bitmap> mask;
    // The mask fields follow the source fields, and the top byte of rop is kept as a second
    // ternary operation in maskedRop3.
    if (type == kMaskBlt) {
        readMask(in, mask, mode);
        mode.maskedRop3 = (rop >> 24) & 0xFF;
    }
    // Without a bitmap header, BitBlt and StretchBlt become a pattern fill of the destination
    // rectangle; the other types draw nothing. The mask of a MaskBlt has already been read by
    // then.
    if (cbBmi == 0) {
        if (type == kBitBlt || type == kStretchBlt)
            player_.patBlt({x, y, x + cx, y + cy}, mode.rop3);
        return;
    }
    bool bottomUp = false;
    const Bitmap bm = bitmapAt(in, usage, offBmi, cbBmi, offBits, cbBits, bottomUp);
    player_.drawBitmap(bm, {xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc}, {x, y}, {cx, 0}, {0, cy}, mode);
}

// The mask origin comes first; the mask is always decoded as RGB colours. mode.mask points into
// storage, so storage must stay alive and unassigned until the mode has been used. When cbBmi is
// 0, mode is left without a mask.
void EmfPlayer::readMask(RecordReader& in, std::optional<Bitmap>& storage, BlitMode& mode)
{
    const double x = in.i32(), y = in.i32();
    in.u32();  // colour usage: masks are monochrome
    const std::uint32_t offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(), cbBits = in.u32();
    if (cbBmi == 0)
        return;
    bool bottomUp = false;
    storage = bitmapAt(in, kDibRgbColors, offBmi, cbBmi, offBits, cbBits, bottomUp);
    mode.mask = &*storage;
    mode.maskOrigin = {x, y};
}

// The field order differs from the blits: the offsets come before the colour usage.
// SetDIBitsToDevice has no rop and no destination size, so the destination matches the source
// size; StretchDIBits adds both.
void EmfPlayer::stretchDiBits(std::uint32_t type, RecordReader& in)
{
    in.skip(16);
    const double x = in.i32(), y = in.i32(), xSrc = in.i32(), ySrc = in.i32(), cxSrc = in.i32(),
                 cySrc = in.i32();
    const std::uint32_t offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(), cbBits = in.u32(),
                        usage = in.u32();
    double cx = cxSrc, cy = cySrc;
    BlitMode mode;
    if (type == kStretchDiBits) {
        mode.rop3 = (in.u32() >> 16) & 0xFF;
        cx = in.i32();
        cy = in.i32();
    }
    bool bottomUp = false;
    const Bitmap bm = bitmapAt(in, usage, offBmi, cbBmi, offBits, cbBits, bottomUp);
    // The source rectangle counts rows from the bottom for bottom-up bitmaps.
    const double top = bottomUp ? bm.pixels.height() - ySrc - cySrc : ySrc;
    player_.drawBitmap(bm, {xSrc, top, xSrc + cxSrc, top + cySrc}, {x, y}, {cx, 0}, {0, cy}, mode);
}

// The table slot is filled even when decoding fails or exceeds the limits: it then holds a brush
// of null style.
void EmfPlayer::patternBrush(std::uint32_t type, RecordReader& in)
{
    const std::uint32_t index = in.u32();
    const std::uint32_t usage = in.u32(), offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(),
                        cbBits = in.u32();
    Brush b;
    b.style = BrushStyle::Pattern;
    try {
        bool bottomUp = false;
        // Monochrome brushes ignore the record's usage field and decode their colour table as RGB
        // colours.
        Bitmap bm = bitmapAt(in, type == kCreateMonoBrush ? kDibRgbColors : usage, offBmi, cbBmi, offBits,
                             cbBits, bottomUp);
        const std::uint64_t pixels = static_cast<std::uint64_t>(bm.pixels.width()) *
                                     static_cast<std::uint64_t>(bm.pixels.height());
        // Both the fixed cap and the running budget apply. Either refusal turns the brush into the
        // null one through the catch below.
        if (pixels > kMaxPatternPixels || !player_.budget().takePatternPixels(pixels))
            throw BadRecord();
        if (type == kCreateMonoBrush) {
            // Monochrome patterns paint their 0 bits in the text colour and
            // their 1 bits in the background colour.
            auto mono = std::make_shared<std::vector<std::uint8_t>>();
            mono->reserve(static_cast<std::size_t>(pixels));
            for (int y = 0; y < bm.pixels.height(); ++y)
                for (int x = 0; x < bm.pixels.width(); ++x)
                    mono->push_back(bm.pixels.pixel(x, y) != kBlack ? 1 : 0);
            b.monochromeBits = std::move(mono);
        }
        b.pattern = std::make_shared<const Raster>(std::move(bm.pixels));
    } catch (const BadRecord&) {
        b.style = BrushStyle::Null;
    }
    player_.objects().put(index, std::make_shared<const GdiObject>(std::move(b)));
}

// The pen fields are style, width, brush style, colour and hatch, then the count of user dash
// entries.
void EmfPlayer::extCreatePen(RecordReader& in)
{
    const std::uint32_t index = in.u32();
    in.skip(16);  // the bitmap of a pattern pen
    Pen p;
    p.style = in.u32();
    p.width = in.u32();
    const std::uint32_t brushStyle = in.u32();
    p.color = in.u32();
    in.u32();  // hatch
    const std::uint32_t entries = in.u32();
    // Dash entries are read only for the user style, and then at most 64 of them; the other styles
    // skip the count.
    if ((p.style & kPenStyleMask) == kPenUserStyle) {
        if (!in.holds(entries, 4) || entries > 64)
            throw BadRecord();
        for (std::uint32_t i = 0; i < entries; ++i)
            p.userDashes.push_back(in.u32());
    }
    p.cosmetic = !(p.style & kPenGeometric);
    // Only the style bits are replaced by the null style, so the other flag bits of the style
    // survive.
    if (brushStyle == 1)  // a hollow brush draws nothing
        p.style = (p.style & ~kPenStyleMask) | kPenNull;
    player_.objects().put(index, std::make_shared<const GdiObject>(std::move(p)));
}

// Each vertex takes 16 bytes: x and y as 32-bit values, then four 16-bit colour channels.
void EmfPlayer::gradientFill(RecordReader& in)
{
    in.skip(16);
    const std::uint32_t vertexCount = in.u32(), shapeCount = in.u32(), mode = in.u32();
    if (!in.holds(vertexCount, 16))
        throw BadRecord();
    std::vector<GradientVertex> vertices(vertexCount);
    for (GradientVertex& v : vertices) {
        v.point = pointL(in);
        // Only the top 8 bits of each channel are kept. Example: 0xFF00 gives 255 and 0x8000 gives
        // 128. The fourth channel is read and dropped.
        const int r = in.u16() >> 8, g = in.u16() >> 8, b = in.u16() >> 8;
        in.u16();
        v.color = makeColor(r, g, b);
    }
    // Mode 2 shapes are triangles of three vertex indices; any other mode uses two indices and
    // passes mode == 1 as the rectangle flag.
    const std::uint32_t indices = mode == 2 ? 3 : 2;
    if (!in.holds(shapeCount, indices * 4))
        throw BadRecord();
    for (std::uint32_t i = 0; i < shapeCount; ++i) {
        std::uint32_t k[3] = {0, 0, 0};
        for (std::uint32_t j = 0; j < indices; ++j)
            k[j] = in.u32();
        // A shape naming a vertex out of range is skipped, not the whole record. For rectangles,
        // k[2] stays 0 and passes whenever there is at least one vertex.
        if (k[0] >= vertexCount || k[1] >= vertexCount || k[2] >= vertexCount)
            continue;
        if (mode == 2)
            player_.gradientTriangle(vertices[k[0]], vertices[k[1]], vertices[k[2]]);
        else
            player_.gradientRectangle(vertices[k[0]], vertices[k[1]], mode == 1);
    }
}

void EmfPlayer::play(std::uint32_t type, RecordReader& in)
{
    DeviceContext& dc = player_.dc();
    DcState& s = dc.state();
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16: {
        // The 16 bytes of bounds precede the point count. small is meaningful here only because
        // this case is reached by the ten listed types alone.
        in.skip(16);
        const bool small = type >= kPolyBezier16;
        const std::vector<PointD> pts = points(in, in.u32(), small);
        // Example: kPolygon16 (86) − 85 + 2 gives 3, kPolygon. The default branch covers both
        // PolylineTo forms.
        switch (small ? type - kPolyBezier16 + kPolyBezier : type) {
        case kPolyBezier: player_.polyBezier(pts); break;
        case kPolygon: player_.polygon(pts); break;
        case kPolyline: player_.polyline(pts); break;
        case kPolyBezierTo: player_.polyBezierTo(pts); break;
        default: player_.polylineTo(pts); break;
        }
        break;
    }
    case kPolyPolyline:
    case kPolyPolygon:
    case kPolyPolyline16:
    case kPolyPolygon16: polyPoly(type, in); break;
    case kPolyDraw:
    case kPolyDraw16: {
        in.skip(16);
        const std::uint32_t count = in.u32();
        const std::vector<PointD> pts = points(in, count, type == kPolyDraw16);
        // The type bytes follow the points, one per point, and are passed unchanged with them.
        const auto types = in.bytes(count);
        player_.polyDraw(pts, types);
        break;
    }
    case kSetWindowExtEx: dc.setWindowExt(pointL(in)); break;
    case kSetWindowOrgEx: dc.setWindowOrg(pointL(in)); break;
    case kSetViewportExtEx: dc.setViewportExt(pointL(in)); break;
    case kSetViewportOrgEx: dc.setViewportOrg(pointL(in)); break;
    // The brush origin is stored after the playback transform is applied, not in logical units.
    case kSetBrushOrgEx: s.brushOrigin = dc.playback().apply(pointL(in)); break;
    case kSetPixelV: {
        const PointD p = pointL(in);
        player_.setPixel(p, in.u32());
        break;
    }
    case kSetMapMode: dc.setMapMode(static_cast<int>(in.u32())); break;
    // Only 2 selects an opaque background; any other value gives a transparent one. The fill mode
    // below treats 2 the same way for winding.
    case kSetBkMode: s.opaqueBackground = in.u32() == 2; break;
    case kSetPolyFillMode: s.fillRule = in.u32() == 2 ? FillRule::Winding : FillRule::Alternate; break;
    // Out-of-range values are clamped. Example: 0 becomes 1 and 40 becomes 16.
    case kSetRop2: s.rop2 = static_cast<int>(std::clamp<std::uint32_t>(in.u32(), 1, 16)); break;
    case kSetTextAlign: s.textAlign = in.u32(); break;
    case kSetTextColor: s.textColor = player_.color(in.u32()); break;
    case kSetBkColor: s.backgroundColor = player_.color(in.u32()); break;
    case kOffsetClipRgn: player_.offsetClip(pointL(in)); break;
    case kMoveToEx: player_.moveTo(pointL(in)); break;
    case kSetMetaRgn: player_.setMetaRegion(); break;
    case kExcludeClipRect: player_.excludeClipRect(rectL(in)); break;
    case kIntersectClipRect: player_.intersectClipRect(rectL(in)); break;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx: {
        const double xNum = in.i32(), xDen = in.i32(), yNum = in.i32(), yDen = in.i32();
        if (type == kScaleViewportExtEx)
            dc.scaleViewportExt(xNum, xDen, yNum, yDen);
        else
            dc.scaleWindowExt(xNum, xDen, yNum, yDen);
        break;
    }
    case kSaveDc: dc.save(); break;
    // The signed argument is passed unchanged; the device context interprets it.
    case kRestoreDc: dc.restore(in.i32()); break;
    case kSetWorldTransform: dc.setWorldTransform(xform(in)); break;
    case kModifyWorldTransform: {
        const Affine a = xform(in);
        dc.modifyWorldTransform(a, static_cast<int>(in.u32()));
        break;
    }
    case kSelectObject:
    // Palettes are selected through the same object lookup as pens, brushes and fonts.
    case kSelectPalette: player_.selectObject(object(in.u32())); break;
    case kDeleteObject: player_.objects().remove(in.u32()); break;
    case kCreatePen: {
        const std::uint32_t index = in.u32();
        Pen p;
        p.style = in.u32();
        p.width = in.i32();
        // The second value of the width field is read and ignored.
        in.i32();
        p.color = in.u32();
        player_.objects().put(index, std::make_shared<const GdiObject>(p));
        break;
    }
    case kExtCreatePen: extCreatePen(in); break;
    case kCreateBrushIndirect: {
        const std::uint32_t index = in.u32();
        Brush b;
        const std::uint32_t style = in.u32();
        b.color = in.u32();
        b.hatch = static_cast<int>(in.u32());
        b.style = brushStyleOf(style);
        player_.objects().put(index, std::make_shared<const GdiObject>(b));
        break;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt: patternBrush(type, in); break;
    case kExtCreateFontIndirectW: {
        const std::uint32_t index = in.u32();
        Font f;
        f.height = in.i32();
        f.width = in.i32();
        f.escapement = in.i32();
        // One 32-bit field between escapement and weight is not kept.
        in.i32();
        f.weight = in.i32();
        readFontFlags(in, f);
        // At most 64 bytes (32 UTF-16 units) of face name, cut at the first NUL. If there is no
        // NUL, find returns npos and the whole name is kept.
        std::u32string face = decodeUtf16(in.bytes(std::min<std::size_t>(in.remaining(), 64)));
        face = face.substr(0, face.find(U'\0'));
        f.faceName = encodeUtf8(face);
        player_.objects().put(index, std::make_shared<const GdiObject>(std::move(f)));
        break;
    }
    case kCreatePalette: {
        const std::uint32_t index = in.u32();
        // The first 16-bit word is skipped; the second gives the entry count.
        in.u16();
        const std::uint16_t count = in.u16();
        player_.objects().put(index, std::make_shared<const GdiObject>(readPaletteEntries(in, count)));
        break;
    }
    case kAngleArc: {
        const PointD centre = pointL(in);
        // The radius is unsigned; the start and sweep angles are 32-bit floats.
        const double radius = in.u32();
        const double start = in.f32(), sweep = in.f32();
        player_.angleArc(centre, radius, start, sweep);
        break;
    }
    case kEllipse: player_.ellipse(rectL(in)); break;
    case kRectangle: player_.rectangle(rectL(in)); break;
    case kRoundRect: {
        const RectD box = rectL(in);
        const PointD corner = pointL(in);
        player_.roundRect(box, corner.x, corner.y);
        break;
    }
    case kArc:
    case kChord:
    case kPie:
    case kArcTo: {
        const RectD box = rectL(in);
        const PointD start = pointL(in), end = pointL(in);
        const ArcKind kind = type == kArc     ? ArcKind::Arc
                             : type == kChord ? ArcKind::Chord
                             : type == kPie   ? ArcKind::Pie
                                              : ArcKind::ArcTo;
        player_.arc(kind, box, start, end);
        break;
    }
    case kLineTo: player_.lineTo(pointL(in)); break;
    case kExtFloodFill: {
        const PointD start = pointL(in);
        const std::uint32_t color = in.u32();
        player_.floodFill(start, color, in.u32() == kFloodFillSurface);
        break;
    }
    case kSetTextJustification:
        s.breakExtra = in.i32();
        s.breakCount = in.i32();
        break;
    case kSetArcDirection: s.clockwiseArcs = in.u32() == 2; break;
    // Read as an unsigned integer, then held within 1..1000.
    case kSetMiterLimit: s.miterLimit = std::clamp<double>(in.u32(), 1, 1000); break;
    case kBeginPath: player_.beginPath(); break;
    case kEndPath: player_.endPath(); break;
    case kCloseFigure: player_.closeFigure(); break;
    case kFillPath: player_.fillPath(); break;
    case kStrokeAndFillPath: player_.strokeAndFillPath(); break;
    case kStrokePath: player_.strokePath(); break;
    case kWidenPath: player_.widenPath(); break;
    case kSelectClipPath: player_.selectClipPath(static_cast<int>(in.u32())); break;
    case kAbortPath: player_.abortPath(); break;
    // After the bounds come the region data size and the brush index; FrameRgn adds the frame
    // width and height.
    case kFillRgn:
    case kFrameRgn: {
        in.skip(16);
        const std::uint32_t size = in.u32();
        const ObjectRef brushObject = object(in.u32());
        double w = 1, h = 1;
        if (type == kFrameRgn) {
            w = in.i32();
            h = in.i32();
        }
        // The region is parsed before the brush check, so bad region data still rejects the
        // record. If the index names no Brush, nothing is drawn.
        const Region placed = player_.logicalRegion(regionData(in, size));
        const Brush* b = brushObject ? std::get_if<Brush>(brushObject.get()) : nullptr;
        if (!b)
            break;
        if (type == kFillRgn)
            player_.fillRegion(placed, *b);
        else
            player_.frameRegion(placed, *b, w, h);
        break;
    }
    case kInvertRgn:
    case kPaintRgn: {
        in.skip(16);
        const std::uint32_t size = in.u32();
        const Region placed = player_.logicalRegion(regionData(in, size));
        // PaintRgn uses the brush selected in the current state, and draws nothing if that object
        // is not a Brush.
        if (type == kInvertRgn)
            player_.invertRegion(placed);
        else if (const Brush* b = std::get_if<Brush>(s.brush.get()))
            player_.fillRegion(placed, *b);
        break;
    }
    // There are no bounds here. A size of 0 hands a null region to selectClipRegion together with
    // the mode. Otherwise the region is placed in device coordinates, unlike the fill records, and
    // the pointer to it is valid only during the call.
    case kExtSelectClipRgn: {
        const std::uint32_t size = in.u32();
        const int mode = static_cast<int>(in.u32());
        if (size == 0) {
            player_.selectClipRegion(nullptr, mode);
            break;
        }
        const Region placed = player_.deviceRegion(regionData(in, size));
        player_.selectClipRegion(&placed, mode);
        break;
    }
    case kBitBlt:
    case kStretchBlt:
    case kMaskBlt:
    case kPlgBlt:
    case kAlphaBlend:
    case kTransparentBlt: blit(type, in); break;
    case kSetDiBitsToDevice:
    case kStretchDiBits: stretchDiBits(type, in); break;
    case kExtTextOutA:
    case kExtTextOutW: {
        // body keeps its place at the start of the record body, so text can resolve the string and
        // advance offsets; in moves on to the fixed fields.
        RecordReader body = in;
        in.skip(16 + 12);  // bounds, graphics mode, scales
        text(type, body, in);
        break;
    }
    case kPolyTextOutA:
    case kPolyTextOutW: {
        RecordReader body = in;
        in.skip(16 + 12);
        const std::uint32_t strings = in.u32();
        // Each string's fixed fields take 40 bytes (reference 8, count 4, string offset 4, options
        // 4, rectangle 16, advance offset 4). The loop stops early when less than that remains.
        for (std::uint32_t i = 0; i < strings && in.remaining() >= 40; ++i)
            text(type == kPolyTextOutA ? kExtTextOutA : kExtTextOutW, body, in);
        break;
    }
    case kSmallTextOut: smallText(in); break;
    case kGradientFill: gradientFill(in); break;
    default: break;  // comments, escapes, colour management and records without a drawing effect
    }
}

}  // namespace

// Walks the file record by record, each record starting with an 8-byte type and size. Every record
// played is charged kRecordCost against the budget first. A failing record is passed over and the
// walk continues at the next one.
void playEnhancedMetafile(std::span<const std::uint8_t> file, const Header& header, Raster& picture,
                          WorkBudget& budget)
{
    constexpr std::uint64_t kRecordCost = 16;
    EmfPlayer player(header, picture, budget);
    std::size_t pos = 0;
    try {
        // Checking pos first keeps the subtraction from wrapping. Example: with a 100-byte file
        // and pos 96, only 4 bytes remain and the walk ends.
        while (pos <= file.size() && file.size() - pos >= 8) {
            RecordReader head(file.subspan(pos, 8));
            const std::uint32_t type = head.u32();
            const std::uint32_t size = head.u32();
            // A record must be at least its own head, a multiple of 4 bytes long and fit entirely
            // in the file. A record that breaks any of these rules, or the end record, stops
            // playback.
            if (size < 8 || size % 4 != 0 || size > file.size() - pos || type == kEof)
                break;
            budget.charge(kRecordCost);
            RecordReader in(file.subspan(pos + 8, size - 8));
            try {
                // The record at offset 0 is counted and charged but never played.
                if (pos > 0)
                    player.play(type, in);
            } catch (const BadRecord&) {
                // The record is passed over.
            } catch (const Error&) {
                // A bitmap too large for the pixel ceiling: passed over.
            }
            pos += size;
        }
    } catch (const WorkExhausted&) {
        // The picture keeps what was drawn before the work ran out.
    }
}

}  // namespace qv::metafile
