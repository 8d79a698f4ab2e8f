// The font engine behind text drawing: finds faces through fontconfig, keeps
// FreeType faces, sizes, advances and rendered glyphs in caches shared by all
// threads behind one lock, and lays out a line of text. Private to draw/.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "draw/text.h"

namespace qv::text_engine {

// A rendered glyph: coverage 0..255 per pixel (0 or 255 for monochrome
// glyphs), placed relative to the glyph's origin pixel.
struct GlyphImage {
    int left = 0;  // columns right of the origin
    int top = 0;   // rows above the origin
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;  // width * rows, row by row
};

// Distances in pixels, downward from the baseline (negative: above it).
struct LineMetrics {
    int ascent = 0;
    int descent = 0;
    int underlineTop = 0;
    int underlineThickness = 1;
    int strikeOutTop = 0;
    int strikeOutThickness = 1;
};

struct PlacedGlyph {
    std::shared_ptr<const GlyphImage> image;
    std::int64_t originX = 0;
    std::int64_t originY = 0;
};

struct LaidOutLine {
    LineMetrics metrics;
    std::int64_t advance = 0;         // the sum of the glyph advances
    std::vector<PlacedGlyph> glyphs;  // only glyphs that can touch the clip area
};

// Where the line goes: the top-left corner of its cell, the direction of the
// baseline (cosine and sine of the escapement, counter-clockwise), and the
// area whose glyphs are rendered (0 x 0 renders none: measuring only).
struct Placement {
    double anchorX = 0;
    double anchorY = 0;
    double cosine = 1;
    double sine = 0;
    int clipWidth = 0;
    int clipHeight = 0;
};

// Throws Error when no font at all is installed.
LaidOutLine layOutLine(const FontDescription& font, std::u32string_view text, const Placement& placement);

}  // namespace qv::text_engine
