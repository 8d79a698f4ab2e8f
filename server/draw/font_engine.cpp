// Font lookup through fontconfig, glyphs through FreeType, cached for every
// thread behind one lock (FreeType faces must not be used by two threads at
// once).
#include "draw/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "base/work_limits.h"

namespace qv::text_engine {

namespace {

constexpr int kDefaultEmPixels = 16;  // 12 points at 96 dpi
constexpr int kMaxEmPixels = 2048;
constexpr int kBoldWeight = 600;
// Cache bounds: pages choose names, sizes and texts freely, so every cache is
// emptied when it passes its bound.
constexpr std::size_t kMaxCachedGlyphBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxCachedAdvances = 65536;
constexpr std::size_t kMaxResolvedFonts = 256;
// The slant of a synthetic italic, as FreeType's oblique: x += 0.2126 y.
constexpr FT_Fixed kObliqueShear = 0x0366A;

// Subpixel positions of rotated glyphs are rounded to quarter pixels, so that
// a glyph is rendered at most 16 times per angle.
constexpr int kSubpixelSteps = 4;

// The font name mapping: QV_FONTCONFIG_FILE from the environment, else the
// installed file beside the library that holds this code, else the file of
// the source tree the library was built from.
std::string fontConfigFile()
{
    const char* overridden = std::getenv("QV_FONTCONFIG_FILE");
    if (overridden && *overridden)
        return overridden;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&fontConfigFile), &info) != 0 && info.dli_fname) {
        const std::filesystem::path installed = std::filesystem::path(info.dli_fname).parent_path() /
                                                QV_INSTALLED_FONTCONFIG_FILE;
        std::error_code ec;
        if (std::filesystem::is_regular_file(installed, ec))
            return installed.string();
    }
    return QV_FONTCONFIG_FILE;
}

// A face of a font file, opened once, with one FreeType size per pixel height.
struct Face {
    FT_Face face = nullptr;
    bool ownHinting = false;  // carries hinting programs of its own
    std::map<int, FT_Size> sizes;
};

bool hasHintingPrograms(FT_Face face)
{
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, TTAG_fpgm, 0, nullptr, &length) == 0 && length > 0;
}

// One face in a font's fallback order, with the styles it must simulate.
struct FaceChoice {
    std::string file;
    int index = 0;
    bool embolden = false;
    bool oblique = false;
    Face* face = nullptr;   // opened on first use
    bool unusable = false;  // FreeType could not open it
};

struct ResolvedFont {
    std::vector<FaceChoice> choices;
    // Character -> (choice, glyph index); a character no face has maps to
    // glyph 0 (the missing-glyph shape) of the first usable face.
    std::unordered_map<char32_t, std::pair<int, unsigned>> glyphs;
};

struct GlyphKey {
    const Face* face;
    int em;
    unsigned flags;  // kMono | kEmbolden | kOblique
    int escapement;  // tenths of a degree, 0..3599
    int phase;       // subpixel offset, x * kSubpixelSteps + y
    unsigned glyph;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const
    {
        std::size_t h = std::hash<const void*>()(k.face);
        for (std::size_t v : {std::size_t(k.em), std::size_t(k.flags), std::size_t(k.escapement),
                              std::size_t(k.phase), std::size_t(k.glyph)})
            h = h * 1000003u ^ v;
        return h;
    }
};

constexpr unsigned kMono = 1, kEmbolden = 2, kOblique = 4;

int scaleFontUnits(long value, int em, int unitsPerEm)
{
    const long long product = static_cast<long long>(value) * em;
    const long long half = unitsPerEm / 2;
    return static_cast<int>(product >= 0 ? (product + half) / unitsPerEm : -((-product + half) / unitsPerEm));
}

class FontEngine {
public:
    FontEngine()
    {
        if (FT_Init_FreeType(&library_) != 0)
            throw Error("The font system cannot be started");
        config_ = FcInitLoadConfig();
        if (config_) {
            const std::string file = fontConfigFile();
            FcConfigParseAndLoad(config_, reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse);
            FcConfigBuildFonts(config_);
        }
    }

    ~FontEngine()
    {
        for (auto& [key, face] : faces_)
            FT_Done_Face(face.face);  // releases its sizes too
        FT_Done_FreeType(library_);
        if (config_)
            FcConfigDestroy(config_);
    }

    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    LaidOutLine layOut(const FontDescription& description, std::u32string_view text,
                       const Placement& placement)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const bool bold = description.weight >= kBoldWeight;
        ResolvedFont& font = resolve(description.faceName, bold, description.italic, description.fixedPitch);
        Face* primary = faceOf(font, 0);
        if (!primary)
            throw Error("No font is installed");
        const int em = emPixels(*primary, description.height);
        const bool mono = description.quality == FontQuality::Default;

        LaidOutLine line;
        line.metrics = metricsOf(*primary, em);

        const int escapement = ((description.escapement % 3600) + 3600) % 3600;
        const bool upright = escapement == 0;
        // A glyph's ink stays within two ems of its origin.
        const std::int64_t reach = 2 * static_cast<std::int64_t>(em) + 4;
        const double ascent = line.metrics.ascent;

        for (char32_t c : text) {
            const auto [choiceIndex, glyph] = glyphFor(font, c);
            FaceChoice& choice = font.choices[static_cast<std::size_t>(choiceIndex)];
            const unsigned flags = (mono ? kMono : 0) | (choice.embolden ? kEmbolden : 0) |
                                   (choice.oblique ? kOblique : 0);
            const double pen = static_cast<double>(line.advance);
            const double x = placement.anchorX + pen * placement.cosine + ascent * placement.sine;
            const double y = placement.anchorY - pen * placement.sine + ascent * placement.cosine;
            line.advance += advanceOf(*choice.face, em, flags, glyph);

            // Quarter pixels; exact for upright text, whose positions are whole.
            const std::int64_t qx = std::llround(x * kSubpixelSteps);
            const std::int64_t qy = std::llround(y * kSubpixelSteps);
            const std::int64_t originX = floorDivide(qx, kSubpixelSteps);
            const std::int64_t originY = floorDivide(qy, kSubpixelSteps);
            if (originX + reach < 0 || originX - reach >= placement.clipWidth || originY + reach < 0 ||
                originY - reach >= placement.clipHeight)
                continue;
            const int phase = upright ? 0
                                      : static_cast<int>((qx - originX * kSubpixelSteps) * kSubpixelSteps +
                                                         (qy - originY * kSubpixelSteps));
            auto image = glyphImage(*choice.face, GlyphKey{choice.face, em, flags, escapement, phase, glyph},
                                    placement);
            line.glyphs.push_back({std::move(image), originX, originY});
        }
        return line;
    }

private:
    static std::int64_t floorDivide(std::int64_t a, std::int64_t b)
    {
        std::int64_t q = a / b;
        if (a % b != 0 && (a < 0) != (b < 0))
            --q;
        return q;
    }

    // The fallback order for a face name and style, as fontconfig sorts the
    // installed faces (best match first, only faces that add characters).
    ResolvedFont& resolve(const std::string& name, bool bold, bool italic, bool fixedPitch)
    {
        const auto key = std::make_tuple(name, bold, italic, fixedPitch);
        const auto found = fonts_.find(key);
        if (found != fonts_.end())
            return found->second;
        // Only the caller holds a reference into the map, and only until it
        // lets go of the lock, so dropping the entries here is safe.
        if (fonts_.size() >= kMaxResolvedFonts)
            fonts_.clear();
        ResolvedFont& font = fonts_[key];
        if (!config_)
            return font;

        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (fixedPitch)
            FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* sorted = FcFontSort(config_, pattern, FcTrue, nullptr, &result);
        if (sorted) {
            for (int i = 0; i < sorted->nfont; ++i) {
                FcPattern* candidate = sorted->fonts[i];
                FcChar8* file = nullptr;
                int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
                FcBool scalable = FcFalse;
                if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
                    continue;
                if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
                    continue;
                FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
                FcPatternGetInteger(candidate, FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(candidate, FC_SLANT, 0, &slant);
                FaceChoice choice;
                choice.file = reinterpret_cast<const char*>(file);
                choice.index = index;
                choice.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
                choice.oblique = italic && slant == FC_SLANT_ROMAN;
                font.choices.push_back(std::move(choice));
            }
            FcFontSetDestroy(sorted);
        }
        FcPatternDestroy(pattern);
        return font;
    }

    // The face of a choice, opened on first use; null when it cannot be used.
    Face* faceOf(ResolvedFont& font, std::size_t i)
    {
        if (i >= font.choices.size())
            return nullptr;
        FaceChoice& choice = font.choices[i];
        if (choice.face || choice.unusable)
            return choice.face;
        const auto key = std::make_pair(choice.file, choice.index);
        auto found = faces_.find(key);
        if (found == faces_.end()) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, choice.file.c_str(), choice.index, &face) != 0 ||
                !FT_IS_SCALABLE(face)) {
                if (face)
                    FT_Done_Face(face);
                choice.unusable = true;
                return nullptr;
            }
            found = faces_.emplace(key, Face{face, hasHintingPrograms(face), {}}).first;
        }
        choice.face = &found->second;
        return choice.face;
    }

    std::pair<int, unsigned> glyphFor(ResolvedFont& font, char32_t c)
    {
        const auto found = font.glyphs.find(c);
        if (found != font.glyphs.end())
            return found->second;
        std::pair<int, unsigned> chosen{0, 0};
        for (std::size_t i = 0; i < font.choices.size(); ++i) {
            Face* face = faceOf(font, i);
            if (!face)
                continue;
            const unsigned glyph = FT_Get_Char_Index(face->face, c);
            if (glyph != 0) {
                chosen = {static_cast<int>(i), glyph};
                break;
            }
        }
        // The first face may itself be unusable; fall to the first usable one.
        if (chosen.second == 0) {
            for (std::size_t i = 0; i < font.choices.size(); ++i) {
                if (faceOf(font, i)) {
                    chosen.first = static_cast<int>(i);
                    break;
                }
            }
        }
        font.glyphs.emplace(c, chosen);
        return chosen;
    }

    static void os2Metrics(FT_Face face, long& ascent, long& descent)
    {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        } else {
            ascent = face->ascender;
            descent = -face->descender;
        }
    }

    static int emPixels(const Face& face, int height)
    {
        int em = kDefaultEmPixels;
        if (height < 0) {
            em = height == std::numeric_limits<int>::min() ? kMaxEmPixels : -height;
        } else if (height > 0) {
            long ascent = 0, descent = 0;
            os2Metrics(face.face, ascent, descent);
            const long cell = std::max(1L, ascent + descent);
            em = static_cast<int>(std::min<long long>(
                kMaxEmPixels, (static_cast<long long>(height) * face.face->units_per_EM + cell / 2) / cell));
        }
        return std::clamp(em, 1, kMaxEmPixels);
    }

    static LineMetrics metricsOf(const Face& face, int em)
    {
        const FT_Face f = face.face;
        const int units = std::max<int>(1, f->units_per_EM);
        long ascent = 0, descent = 0;
        os2Metrics(f, ascent, descent);
        LineMetrics m;
        m.ascent = scaleFontUnits(ascent, em, units);
        m.descent = scaleFontUnits(descent, em, units);
        m.underlineThickness = std::max(1, scaleFontUnits(f->underline_thickness, em, units));
        // FreeType gives the middle of the underline; the line hangs below it.
        m.underlineTop = std::max(1, scaleFontUnits(-f->underline_position, em, units)) -
                         m.underlineThickness / 2;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            m.strikeOutThickness = std::max(1, scaleFontUnits(os2->yStrikeoutSize, em, units));
            m.strikeOutTop = -scaleFontUnits(os2->yStrikeoutPosition, em, units);
        } else {
            m.strikeOutThickness = m.underlineThickness;
            m.strikeOutTop = -scaleFontUnits(units / 4, em, units);
        }
        return m;
    }

    // Makes the face's size for em pixels current; false when FreeType
    // refuses the size.
    bool activateSize(Face& face, int em)
    {
        auto found = face.sizes.find(em);
        if (found == face.sizes.end()) {
            FT_Size size = nullptr;
            if (FT_New_Size(face.face, &size) != 0)
                return false;
            FT_Activate_Size(size);
            if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(em)) != 0) {
                FT_Done_Size(size);
                return false;
            }
            found = face.sizes.emplace(em, size).first;
        }
        return FT_Activate_Size(found->second) == 0;
    }

    // Monochrome glyphs are hinted for crisp stems: by the face's own programs
    // where it has them, else by FreeType's autohinter, and an upright one uses
    // the face's embedded bitmap for its size where there is one. Smoothed
    // glyphs get light hinting, which keeps their shapes.
    static FT_Int32 loadFlags(const Face& face, unsigned flags, bool rotated)
    {
        if (!(flags & kMono))
            return FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;
        FT_Int32 load = FT_LOAD_TARGET_MONO;
        if (!face.ownHinting)
            load |= FT_LOAD_FORCE_AUTOHINT;
        if (rotated || (flags & kOblique))
            load |= FT_LOAD_NO_BITMAP;
        return load;
    }

    static FT_Pos emboldenStrength(int em) { return std::max<FT_Pos>(64, static_cast<FT_Pos>(em) * 64 / 32); }

    // The advance in whole pixels, as the unrotated glyph has it.
    int advanceOf(Face& face, int em, unsigned flags, unsigned glyph)
    {
        const GlyphKey key{&face, em, flags, 0, 0, glyph};
        const auto found = advances_.find(key);
        if (found != advances_.end())
            return found->second;
        int advance = 0;
        if (activateSize(face, em) && FT_Load_Glyph(face.face, glyph, loadFlags(face, flags, false)) == 0) {
            FT_Pos units = face.face->glyph->advance.x;
            if (flags & kEmbolden)
                units += emboldenStrength(em);
            advance = static_cast<int>((units + 32) >> 6);
        }
        if (advances_.size() >= kMaxCachedAdvances)
            advances_.clear();
        advances_.emplace(key, advance);
        return advance;
    }

    std::shared_ptr<const GlyphImage> glyphImage(Face& face, const GlyphKey& key, const Placement& placement)
    {
        const auto found = glyphs_.find(key);
        if (found != glyphs_.end())
            return found->second;
        auto image = std::make_shared<GlyphImage>();
        render(face, key, placement, *image);
        const std::size_t bytes = sizeof(GlyphImage) + image->coverage.size();
        if (glyphBytes_ + bytes > kMaxCachedGlyphBytes) {
            glyphs_.clear();
            glyphBytes_ = 0;
        }
        glyphs_.emplace(key, image);
        glyphBytes_ += bytes;
        return image;
    }

    void render(Face& face, const GlyphKey& key, const Placement& placement, GlyphImage& image)
    {
        checkDeadline();
        const bool rotated = key.escapement != 0;
        if (!activateSize(face, key.em) ||
            FT_Load_Glyph(face.face, key.glyph, loadFlags(face, key.flags, rotated)) != 0)
            return;
        FT_GlyphSlot slot = face.face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            transformOutline(&slot->outline, key, placement);
            const bool mono = key.flags & kMono;
            if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
                return;
        } else if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
            return;
        }
        copyBitmap(slot, image);
        // Embedded bitmaps are only taken upright and unslanted; a synthetic
        // bold one is struck twice, one pixel apart.
        if (slot->format == FT_GLYPH_FORMAT_BITMAP && (key.flags & kEmbolden))
            smearRight(image, static_cast<int>((emboldenStrength(key.em) + 32) >> 6));
    }

    static void transformOutline(FT_Outline* outline, const GlyphKey& key, const Placement& placement)
    {
        if (key.flags & kOblique) {
            FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
            FT_Outline_Transform(outline, &shear);
        }
        if (key.flags & kEmbolden) {
            // Widens to the right only, as the advance grows to the right.
            const FT_Pos strength = emboldenStrength(key.em);
            FT_Outline_EmboldenXY(outline, strength, 0);
            FT_Outline_Translate(outline, strength / 2, 0);
        }
        if (key.escapement != 0) {
            const FT_Fixed c = static_cast<FT_Fixed>(std::lround(placement.cosine * 65536.0));
            const FT_Fixed s = static_cast<FT_Fixed>(std::lround(placement.sine * 65536.0));
            FT_Matrix rotation{c, -s, s, c};
            FT_Outline_Transform(outline, &rotation);
            // The origin's subpixel offset; FreeType's y axis points up.
            const int steps = kSubpixelSteps;
            FT_Outline_Translate(outline, (key.phase / steps) * 64 / steps,
                                 -(key.phase % steps) * 64 / steps);
        }
    }

    static void copyBitmap(FT_GlyphSlot slot, GlyphImage& image)
    {
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return;
        image.left = slot->bitmap_left;
        image.top = slot->bitmap_top;
        image.width = static_cast<int>(bitmap.width);
        image.rows = static_cast<int>(bitmap.rows);
        image.coverage.assign(static_cast<std::size_t>(image.width) * image.rows, 0);
        for (int y = 0; y < image.rows; ++y) {
            const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::uint8_t* dst = image.coverage.data() + static_cast<std::size_t>(y) * image.width;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                for (int x = 0; x < image.width; ++x)
                    dst[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
            } else {
                std::copy(src, src + image.width, dst);
            }
        }
    }

    // Widens every row by `pixels`, each pixel taking the strongest coverage
    // of itself and the pixels to its left.
    static void smearRight(GlyphImage& image, int pixels)
    {
        if (image.width == 0 || pixels <= 0)
            return;
        const int width = image.width + pixels;
        std::vector<std::uint8_t> wider(static_cast<std::size_t>(width) * image.rows, 0);
        for (int y = 0; y < image.rows; ++y) {
            const std::uint8_t* src = image.coverage.data() + static_cast<std::size_t>(y) * image.width;
            std::uint8_t* dst = wider.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < image.width; ++x) {
                for (int k = 0; k <= pixels; ++k)
                    dst[x + k] = std::max(dst[x + k], src[x]);
            }
        }
        image.coverage = std::move(wider);
        image.width = width;
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::pair<std::string, int>, Face> faces_;
    std::map<std::tuple<std::string, bool, bool, bool>, ResolvedFont> fonts_;
    std::unordered_map<GlyphKey, int, GlyphKeyHash> advances_;
    std::unordered_map<GlyphKey, std::shared_ptr<const GlyphImage>, GlyphKeyHash> glyphs_;
    std::size_t glyphBytes_ = 0;
};

FontEngine& engine()
{
    static FontEngine instance;
    return instance;
}

}  // namespace

LaidOutLine layOutLine(const FontDescription& font, std::u32string_view text, const Placement& placement)
{
    return engine().layOut(font, text, placement);
}

}  // namespace qv::text_engine
