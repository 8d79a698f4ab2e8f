// Conversions between the engine's extended UTF-8, UTF-8 and UTF-16.
#include "script_strings.h"

#include <cstdint>

namespace pagehost {

namespace {

// Stands for each undecodable sequence and, in plain UTF-8 output, each unpaired surrogate.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence of up to four bytes, surrogates included (the engine
// writes them as three-byte sequences); a malformed byte gives U+FFFD.
char32_t decodeOne(std::string_view s, std::size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    std::size_t more;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        cp = c & 0x07;
    } else {
        return kReplacement;
    }
    // A sequence cut off by the end gives U+FFFD with only its lead consumed; each leftover byte
    // then gives U+FFFD too.
    if (i + more > s.size())
        return kReplacement;
    for (std::size_t k = 0; k < more; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        // The stray byte is not consumed, so it starts the next character.
        if ((d & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (d & 0x3F);
    }
    i += more;
    // Over-long forms and values past U+10FFFF are rejected with their bytes consumed. Surrogates
    // pass, as the engine's three-byte form needs.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return kReplacement;
    return cp;
}

// UTF-16 code units of extended UTF-8 text.
std::u16string unitsOf(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = decodeOne(s, i);
        // E.g. U+1F600: 0xF600 gives the units 0xD83D and 0xDE00. Surrogates read from the
        // engine's form are below 0x10000 and stay single units.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 code units as UTF-8, or (keepSurrogates) as the engine's extended form.
std::string encodeUnits(std::u16string_view units, bool keepSurrogates)
{
    std::string out;
    out.reserve(units.size() * 3 / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        // With keepSurrogates every unit, paired or not, goes out alone, surrogates as three-byte
        // sequences.
        if (cp >= 0xD800 && cp <= 0xDFFF && !keepSurrogates) {
            // A high unit followed by a low unit joins into one four-byte character; any other
            // surrogate becomes U+FFFD.
            if (cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string_view stringAt(duk_context* ctx, duk_idx_t idx)
{
    duk_size_t length = 0;
    // Converts the value at idx in place by the script's rules without throwing. The view borrows
    // the engine's string and is valid only while that string stays on the stack.
    const char* text = duk_safe_to_lstring(ctx, idx, &length);
    return {text, length};
}

}  // namespace

std::string scriptStringToUtf8(duk_context* ctx, duk_idx_t idx)
{
    const std::string_view text = stringAt(ctx, idx);
    // Text with no 0xED byte holds no surrogate and is returned as it is. 0xED also leads U+D000
    // to U+D7FF, which then takes the full path and comes out the same.
    bool plain = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) == 0xED) {  // the lead byte of every surrogate
            plain = false;
            break;
        }
    if (plain)
        return std::string(text);
    return encodeUnits(unitsOf(text), false);
}

std::u16string scriptStringToUtf16(duk_context* ctx, duk_idx_t idx)
{
    return unitsOf(stringAt(ctx, idx));
}

void pushUtf8(duk_context* ctx, std::string_view utf8)
{
    // The round trip through units turns invalid bytes into U+FFFD and characters past U+FFFF into
    // the surrogate pairs the engine stores.
    const std::string text = encodeUnits(unitsOf(utf8), true);
    duk_push_lstring(ctx, text.data(), text.size());
}

void pushUtf16(duk_context* ctx, std::u16string_view utf16)
{
    const std::string text = encodeUnits(utf16, true);
    duk_push_lstring(ctx, text.data(), text.size());
}

}  // namespace pagehost
