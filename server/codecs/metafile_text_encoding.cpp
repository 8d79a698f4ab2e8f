// Text decoding for metafile records.
#include "codecs/metafile_text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

namespace qv::metafile {

namespace {

// Windows-1252 characters 0x80..0x9F; 0 where the code page has none.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Symbol font's codes 0x20..0xFF as Unicode characters.
constexpr char16_t kSymbolCodes[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x007F,
    // 0x80..0x9F are not defined.
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D,
    0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099, 0x009A, 0x009B,
    0x009C, 0x009D, 0x009E, 0x009F,
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283,
    0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211,
    0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x00F0, 0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x00FF};

// The Wingdings codes 0x20..0xFF as Unicode characters; 0x7F and 0xFF are
// not defined.
constexpr char32_t kWingdingsCodes[224] = {
    0x0020,  0x1F589, 0x2702,  0x2701,  0x1F453, 0x1F56D, 0x1F56E, 0x1F56F, 0x1F57F, 0x2706,  0x1F582, 0x1F583,
    0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED, 0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B,  0x1F5AE,
    0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707,  0x270D,  0x1F58E, 0x270C,  0x1F44C, 0x1F44D,
    0x1F44E, 0x261C,  0x261E,  0x261D,  0x261F,  0x1F590, 0x263A,  0x1F610, 0x2639,  0x1F4A3, 0x2620,  0x1F3F3,
    0x1F3F1, 0x2708,  0x263C,  0x1F4A7, 0x2744,  0x1F546, 0x271E,  0x1F548, 0x2720,  0x2721,  0x262A,  0x262F,
    0x0950,  0x2638,  0x2648,  0x2649,  0x264A,  0x264B,  0x264C,  0x264D,  0x264E,  0x264F,  0x2650,  0x2651,
    0x2652,  0x2653,  0x1F670, 0x1F675, 0x25CF,  0x1F53E, 0x25A0,  0x25A1,  0x1F790, 0x2751,  0x2752,  0x2B27,
    0x29EB,  0x25C6,  0x2756,  0x2B25,  0x2327,  0x2BB9,  0x2318,  0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677, 0x007F,
    0x24EA,  0x2460,  0x2461,  0x2462,  0x2463,  0x2464,  0x2465,  0x2466,  0x2467,  0x2468,  0x2469,  0x24FF,
    0x2776,  0x2777,  0x2778,  0x2779,  0x277A,  0x277B,  0x277C,  0x277D,  0x277E,  0x277F,  0x1F662, 0x1F660,
    0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7,  0x2022,  0x25AA,  0x26AA,  0x1F786, 0x1F788,
    0x25C9,  0x25CE,  0x1F53F, 0x25AA,  0x25FB,  0x1F7C2, 0x2726,  0x2605,  0x2736,  0x2734,  0x2739,  0x2735,
    0x2BD0,  0x2316,  0x27E1,  0x2311,  0x2BD1,  0x272A,  0x2730,  0x1F550, 0x1F551, 0x1F552, 0x1F553, 0x1F554,
    0x1F555, 0x1F556, 0x1F557, 0x1F558, 0x1F559, 0x1F55A, 0x1F55B, 0x2BB0,  0x2BB1,  0x2BB2,  0x2BB3,  0x2BB4,
    0x2BB5,  0x2BB6,  0x2BB7,  0x1F66A, 0x1F66B, 0x1F655, 0x1F654, 0x1F657, 0x1F656, 0x1F650, 0x1F651, 0x1F652,
    0x1F653, 0x232B,  0x2326,  0x2B98,  0x2B9A,  0x2B99,  0x2B9B,  0x2B88,  0x2B8A,  0x2B89,  0x2B8B,  0x1F868,
    0x1F86A, 0x1F869, 0x1F86B, 0x1F86C, 0x1F86D, 0x1F86F, 0x1F86E, 0x1F878, 0x1F87A, 0x1F879, 0x1F87B, 0x1F87C,
    0x1F87D, 0x1F87F, 0x1F87E, 0x21E6,  0x21E8,  0x21E7,  0x21E9,  0x2B04,  0x21F3,  0x2B00,  0x2B01,  0x2B03,
    0x2B02,  0x1F8AC, 0x1F8AD, 0x1F5F6, 0x2714,  0x1F5F7, 0x1F5F9, 0x00FF};

// A byte that returns true starts a two-byte character in the listed double-byte code pages; in
// every other code page each byte is read alone.
bool isLeadByte(int codePage, std::uint8_t b)
{
    switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default: return false;
    }
}

// Gives the encoding name passed to iconv_open; nullptr sends decodeAnsi to ansiCharacter instead.
const char* iconvName(int codePage)
{
    switch (codePage) {
    case 437: return "CP437";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "CP1361";
    case 10000: return "MACINTOSH";
    default: return nullptr;
    }
}

// A converter from one code page to UTF-32, closed with the object.
class Converter {
public:
    // iconv_open reports failure as (iconv_t)-1, which ok() tests. The output is UTF-32
    // little-endian, which character() puts back together byte by byte.
    explicit Converter(const char* from) : cd_(iconv_open("UTF-32LE", from)) {}
    // Copying is deleted so that the descriptor is closed exactly once.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // One character of one or two bytes; U+FFFD when the bytes are not one.
    char32_t character(std::span<const std::uint8_t> bytes)
    {
        // decodeAnsi passes at most 2 bytes, which in[2] holds.
        char in[2];
        std::copy(bytes.begin(), bytes.end(), in);
        unsigned char out[8];
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = bytes.size(), outLeft = sizeof out;
        // Resets the shift state so that an earlier call cannot change how these bytes convert.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Code pages with combining marks hold a character back until the
        // flush at the end.
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
            iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            sizeof out - outLeft != 4)
            return 0xFFFD;
        // Reached only when all input was used, the flush succeeded and exactly 4 bytes came out.
        // A bad pair, a lone lead byte or two output characters all return U+FFFD above.
        return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    }

private:
    iconv_t cd_;
};

char32_t ansiCharacter(std::uint8_t b)
{
    // Outside 0x80..0x9F the byte is its own code point, since Windows-1252 matches Unicode's
    // first 256 there; a 0 in the table reads as U+FFFD.
    if (b >= 0x80 && b < 0xA0)
        return kHighControls[b - 0x80] ? kHighControls[b - 0x80] : 0xFFFD;
    return b;
}

}  // namespace

// Any charset not listed falls back to kCodePageAnsi.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 2: return kCodePageSymbol;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return kCodePageAnsi;
    }
}

std::optional<SymbolFont> symbolFontNamed(std::string_view face)
{
    // Only ASCII letters are lowered, and the match is otherwise exact: "SYMBOL" matches, but a
    // name with a trailing space does not.
    std::string lower(face);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "symbol")
        return SymbolFont::Symbol;
    if (lower == "wingdings")
        return SymbolFont::Wingdings;
    return std::nullopt;
}

char32_t symbolCharacter(std::uint8_t code, SymbolFont font)
{
    // Codes from 0x20 index the 224-entry tables from their start, so 0xFF reads the last entry.
    if (code < 0x20)
        return code;
    return font == SymbolFont::Wingdings ? kWingdingsCodes[code - 0x20] : kSymbolCodes[code - 0x20];
}

std::u32string decodeAnsi(std::span<const std::uint8_t> bytes, int codePage, std::vector<std::size_t>* widths)
{
    std::u32string out;
    out.reserve(bytes.size());
    // widths gets one entry per output character, the bytes it took, so the entries add up to the
    // bytes read before the NUL or the end.
    if (widths)
        widths->clear();
    const char* name = iconvName(codePage);
    std::optional<Converter> converter;
    // With no iconv name, or when iconv_open fails, no converter is kept and each byte goes
    // through ansiCharacter.
    if (name) {
        converter.emplace(name);
        if (!converter->ok())
            converter.reset();
    }
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0;) {
        // A lead byte pairs with the next byte only when that byte exists and is not NUL. In code
        // page 932, bytes 41 82 A0 00 42 decode as 0x41 alone and then the pair 82 A0; the NUL
        // stops the loop, leaving 2 characters and widths {1, 2}.
        const std::size_t width = isLeadByte(codePage, bytes[i]) && i + 1 < bytes.size() && bytes[i + 1] != 0 ? 2 : 1;
        // Symbol text keeps the raw byte as its character.
        if (codePage == kCodePageSymbol)
            out.push_back(bytes[i]);
        else if (converter)
            out.push_back(bytes[i] < 0x80 && width == 1 ? bytes[i] : converter->character(bytes.subspan(i, width)));
        else
            out.push_back(ansiCharacter(bytes[i]));
        if (widths)
            widths->push_back(width);
        i += width;
    }
    return out;
}

std::u32string decodeUtf16(std::span<const std::uint8_t> bytes)
{
    std::u32string out;
    out.reserve(bytes.size() / 2);
    // An odd final byte is ignored, and unlike decodeAnsi, a zero unit does not end the text.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = bytes[i] | (bytes[i + 1] << 8);
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and i skips both units.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate outside a pair becomes U+FFFD.
        out.push_back(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Values above 0x10FFFF and surrogates have no UTF-8 form, so they become U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace qv::metafile
