// Tokens of a VBScript page: the code of its <% %> blocks and, between them,
// the page's literal text, each with its line and column in the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vbscript/value.h"

namespace vbscript {

enum class TokenKind {
    Identifier,
    Literal,         // number, string or date; the value is in `value`
    Symbol,          // ( ) , . = < > <= >= <> + - * / \ ^ & :=
    EndOfStatement,  // a line break, ':' or the end of a script block
    PageText,        // literal page text (UTF-8 in `text`)
    PageWrite,       // the start of <%= ... %>
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::u16string text;   // identifier or symbol as written; page text as UTF-16 is not kept
    std::string pageText;  // PageText only
    Value value;
    int line = 1;
    int column = 1;
    bool spaceBefore = false;  // white space separates it from the token before
};

// Splits a page into tokens. Literal text becomes PageText, <%= expr %> a
// PageWrite followed by the expression's tokens, an <%@ %> directive nothing
// (with the blank rest of its line); white space after the last block is not
// page text. With wholeScript, the text is all code (no <% %>).
// Throws SyntaxError for a block without its %>, a string without its closing
// quote, a malformed number or date and a character that starts no token.
std::vector<Token> tokenizePage(std::string_view page, bool wholeScript = false);

}  // namespace vbscript
