// Strings between the script engine and the rest of the host. The engine keeps
// text as UTF-16 code units in extended UTF-8 (a character beyond U+FFFF is two
// three-byte surrogates), so its strings are converted on the way in and out.
#pragma once

#include <string>
#include <string_view>

#include <duktape.h>

namespace pagehost {

// The value at idx converted to a string by the script's rules, as UTF-8;
// an unpaired surrogate becomes U+FFFD.
std::string scriptStringToUtf8(duk_context* ctx, duk_idx_t idx);
std::u16string scriptStringToUtf16(duk_context* ctx, duk_idx_t idx);

// Pushes text given as UTF-8 (invalid bytes become U+FFFD) or UTF-16.
void pushUtf8(duk_context* ctx, std::string_view utf8);
void pushUtf16(duk_context* ctx, std::u16string_view utf16);

}  // namespace pagehost
