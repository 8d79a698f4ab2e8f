// Character sets of metafile text: 8-bit text in the Windows ANSI code page,
// 16-bit text in UTF-16, and UTF-8 for the font system.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::metafile {

// 8-bit text as Windows-1252 gives it; a NUL ends it.
std::u32string decodeAnsi(std::span<const std::uint8_t> bytes);
// UTF-16 little-endian text; an unpaired surrogate reads as U+FFFD.
std::u32string decodeUtf16(std::span<const std::uint8_t> bytes);
std::string encodeUtf8(std::u32string_view text);

// The character that the Symbol font draws for a code (Greek letters,
// mathematical signs); codes it does not define read as themselves.
char32_t symbolCharacter(std::uint8_t code);

}  // namespace qv::metafile
