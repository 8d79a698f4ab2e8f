// UTF-8 decoding for text drawing.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The characters of a UTF-8 text. A byte that does not begin a well-formed
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) reads as U+FFFD
// and decoding goes on with the next byte.
std::u32string decodeUtf8(std::string_view text);

// Whether the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace qv
