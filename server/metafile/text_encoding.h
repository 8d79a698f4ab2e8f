// Character sets of metafile text: 8-bit text in the Windows code page of
// the font's character set, 16-bit text in UTF-16, UTF-8 for the font
// system, and the codes of symbol fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::metafile {

constexpr int kCodePageAnsi = 1252;
// The bytes are the font's own codes (symbol fonts): each stands for itself.
constexpr int kCodePageSymbol = 0;

// The Windows code page of a font character set: ANSI and default 1252,
// symbol kCodePageSymbol, Shift JIS 932, Hangul 949, GB2312 936, Big5 950,
// Johab 1361, Greek 1253, Turkish 1254, Vietnamese 1258, Hebrew 1255,
// Arabic 1256, Baltic 1257, Russian 1251, Thai 874, East European 1250,
// Mac 10000, OEM 437; others 1252.
int codePageOfCharset(int charset);

// 8-bit text in a Windows code page; a NUL ends it, bytes the code page does
// not define read as U+FFFD. The double-byte code pages (932, 936, 949, 950,
// 1361) take a lead byte and the byte after it as one character; widths,
// when given, receives the bytes of each character.
std::u32string decodeAnsi(std::span<const std::uint8_t> bytes, int codePage = kCodePageAnsi,
                          std::vector<std::size_t>* widths = nullptr);
// UTF-16 little-endian text; an unpaired surrogate reads as U+FFFD.
std::u32string decodeUtf16(std::span<const std::uint8_t> bytes);
std::string encodeUtf8(std::u32string_view text);

// Fonts whose codes stand for pictures and signs rather than letters.
enum class SymbolFont { Symbol, Wingdings, Webdings };

// The symbol font a face name (any letter case) names.
std::optional<SymbolFont> symbolFontNamed(std::string_view face);

// The character that a symbol font draws for a code: Symbol's Greek letters
// and mathematical signs, the pictographs of Wingdings and Webdings; codes
// the font does not
// define read as themselves.
char32_t symbolCharacter(std::uint8_t code, SymbolFont font = SymbolFont::Symbol);

}  // namespace qv::metafile
