// Translation of an .asp page into one JavaScript program.
#pragma once

#include <string>
#include <string_view>

namespace pagehost {

// The global function that the translated script calls for literal text and
// <%= %> expressions; the page objects define it.
inline constexpr const char* kPageWriteFunction = "__pageWrite";

enum class ScriptLanguage { JScript, VBScript };

// The language a page is written in: the LANGUAGE of its <%@ %> directive
// (JScript, JavaScript or VBScript, in any case), else `fallback`. Throws
// PageError for any other language.
ScriptLanguage pageLanguage(std::string_view page, ScriptLanguage fallback, const std::string& pageName);

// Turns a page into a script: literal text becomes calls of kPageWriteFunction,
// <% code %> stays as it is, <%= expression %> writes the expression's value.
// Every line of the page stays on the same line of the script, so that the
// script engine's line numbers are page line numbers. A leading UTF-8 byte
// order mark is dropped, and so are the blank rest of a directive's line and
// white space after the last block: a stray line break would corrupt a
// picture that the page sends. Throws PageError for a block without its %>, text
// that is not UTF-8, or an <%@ %> directive that asks for a language other
// than JScript or JavaScript.
std::string translatePage(std::string_view page, const std::string& pageName);

}  // namespace pagehost
