// The parts of the object records that both kinds of metafile store alike:
// the brush style, the flag bytes of a font and the entries of a palette.
#pragma once

#include <cstdint>

#include "metafile/objects.h"
#include "metafile/record.h"

namespace qv::metafile {

// A brush record's style: 1 is the null brush, 2 a hatched one, any other a
// solid one.
inline BrushStyle brushStyleOf(std::uint32_t style)
{
    return style == 1 ? BrushStyle::Null : style == 2 ? BrushStyle::Hatched : BrushStyle::Solid;
}

// The bytes after a font's weight: italic, underline, strike-out and the
// character set, then four of precision and pitch that are not used.
inline void readFontFlags(RecordReader& in, Font& font)
{
    font.italic = in.u8() != 0;
    font.underline = in.u8() != 0;
    font.strikeOut = in.u8() != 0;
    font.charset = in.u8();
    in.skip(4);
}

// Up to count entries of red, green, blue and a flags byte, as many as the
// record holds.
inline Palette readPaletteEntries(RecordReader& in, std::uint16_t count)
{
    Palette palette;
    for (std::uint16_t i = 0; i < count && in.remaining() >= 4; ++i) {
        const std::uint8_t r = in.u8(), g = in.u8(), b = in.u8();
        in.u8();
        palette.colors.push_back(makeColor(r, g, b));
    }
    return palette;
}

}  // namespace qv::metafile
