// Page to script. Blocks are found by their delimiters alone: a "%>" inside a
// string of a code block ends the block, as page authors know from ASP.
#include "asp_translate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "page_error.h"

namespace pagehost {

namespace {

// Folds ASCII letters only, since tolower runs in the C locale. The unsigned char cast keeps bytes
// of 0x80 and above valid for tolower. Strings of different byte length never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// 1-based line of byte offset `at`, counted as the script engine counts lines.
int lineAt(std::string_view text, std::size_t at)
{
    int line = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9))
            ++line;
    }
    return line;
}

// Offset of the first byte that does not start a valid UTF-8 sequence, or npos.
std::size_t firstInvalidUtf8(std::string_view s)
{
    // Lead bytes C0, C1 and F5 upward are rejected outright. Overlong three- and four-byte forms,
    // surrogates and code points above U+10FFFF are rejected after decoding. For example, E0 80 80
    // decodes to 0, which is below 0x800, so its offset is returned.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is invalid at its lead byte.
        if (i + length > s.size())
            return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

// Literal page text as a JavaScript string literal body. Each line terminator
// is written as its escape followed by a line continuation and the terminator
// itself, so that the literal spans as many script lines as the text.
void appendStringLiteral(std::string& out, std::string_view text)
{
    // For example, "a\nb" becomes a\n, then a backslash and a real newline, then b. The string
    // keeps its value while the script gains the same line break the page had. Other control bytes
    // become \x escapes, and other bytes of 0x80 and above pass through as they are.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n\\\n"; break;
        // A CR LF pair becomes a single continuation, so it adds one script line, just as lineAt
        // counts it.
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "\\r\\n\\\r\n";
                ++i;
            } else {
                out += "\\r\\\r";
            }
            break;
        default:
            if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                 static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028\\" : "\\u2029\\";
                out.append(text.substr(i, 3));
                i += 2;
            } else if (c < 0x20 || c == 0x7F) {
                static const char hex[] = "0123456789abcdef";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// What the end of a code block looks like to the code that follows it.
struct CodeTail {
    // Where a line comment that runs to the end of the block starts (npos if
    // none): it would swallow the code emitted after the block on that line.
    std::size_t openLineComment = std::string_view::npos;
    // The block ends in a statement head whose body follows in the page
    // ("if (x)", "else", "for (...)"), so no ';' may separate them.
    bool awaitsStatement = false;
    // True when the block holds only whitespace and comments. Such a block gets no ';' after it.
    bool empty = true;
};

// Bytes of 0x80 and above count as identifier bytes, so a UTF-8 identifier, or a keyword or number
// followed by one, stays a single token.
bool isIdentifierByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// A small scanner that knows strings, comments and regular expression literals
// well enough to find the last token of a block and the opener of a final ')'.
CodeTail scanCodeTail(std::string_view code)
{
    CodeTail tail;
    enum class Kind { None, Identifier, Number, Punctuator, String, Regex };
    Kind lastKind = Kind::None;
    std::string_view lastText;
    // For every open '(' the identifier before it ("if", "while", "foo" ...).
    std::vector<std::string_view> parenOwners;
    std::string_view lastClosedOwner;

    // A '/' after a value (a number, string, regex, ')', ']' or '}', or an identifier that is not
    // one of these keywords) is division; anywhere else it starts a regular expression. For
    // example, in "a / b" it divides, and in "return /x/" it opens a regex.
    auto regexMayStart = [&] {
        if (lastKind == Kind::Number || lastKind == Kind::String || lastKind == Kind::Regex)
            return false;
        if (lastKind == Kind::Identifier) {
            static const std::string_view keywords[] = {"return", "typeof", "instanceof", "in",
                                                        "of",     "new",    "delete",     "void",
                                                        "throw",  "case",   "do",         "else"};
            return std::find(std::begin(keywords), std::end(keywords), lastText) != std::end(keywords);
        }
        if (lastKind == Kind::Punctuator)
            return lastText != ")" && lastText != "]" && lastText != "}";
        return true;
    };

    std::size_t i = 0;
    while (i < code.size()) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        // Only a line comment that reaches the end of the block is recorded. One that ends at a
        // line terminator, including U+2028 or U+2029, is skipped as whitespace.
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            std::size_t end = i;
            while (end < code.size() && code[end] != '\r' && code[end] != '\n' &&
                   !(code.compare(end, 3, "\xE2\x80\xA8") == 0 || code.compare(end, 3, "\xE2\x80\xA9") == 0))
                ++end;
            if (end == code.size()) {
                tail.openLineComment = i;
                break;
            }
            i = end;
            continue;
        }
        // An unclosed block comment runs to the end of the block and leaves the last token as it
        // was.
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            const std::size_t end = code.find("*/", i + 2);
            i = end == std::string_view::npos ? code.size() : end + 2;
            continue;
        }
        const std::size_t start = i;
        // An unclosed string runs to the end of the block. The std::min keeps i within the code
        // after the closing quote.
        if (c == '"' || c == '\'') {
            for (++i; i < code.size() && code[i] != static_cast<char>(c); ++i)
                if (code[i] == '\\')
                    ++i;
            i = std::min(i + 1, code.size());
            lastKind = Kind::String;
        } else if (c == '/' && regexMayStart()) {
            bool inClass = false;
            for (++i; i < code.size(); ++i) {
                if (code[i] == '\\')
                    ++i;
                else if (code[i] == '[')
                    inClass = true;
                else if (code[i] == ']')
                    inClass = false;
                else if (code[i] == '/' && !inClass)
                    break;
                else if (code[i] == '\n')
                    break;
            }
            ++i;
            while (i < code.size() && isIdentifierByte(static_cast<unsigned char>(code[i])))
                ++i;
            i = std::min(i, code.size());
            lastKind = Kind::Regex;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < code.size() &&
                                       std::isdigit(static_cast<unsigned char>(code[i + 1])))) {
            while (i < code.size() &&
                   (isIdentifierByte(static_cast<unsigned char>(code[i])) || code[i] == '.'))
                ++i;
            lastKind = Kind::Number;
        } else if (isIdentifierByte(c)) {
            while (i < code.size() && isIdentifierByte(static_cast<unsigned char>(code[i])))
                ++i;
            lastKind = Kind::Identifier;
        } else {
            ++i;
            // Each '(' records the identifier before it, so the final ')' can tell "if (x)" from
            // "foo(x)". A ')' with no open '(' leaves an empty owner.
            if (c == '(') {
                parenOwners.push_back(lastKind == Kind::Identifier ? lastText : std::string_view());
            } else if (c == ')') {
                lastClosedOwner = parenOwners.empty() ? std::string_view() : parenOwners.back();
                if (!parenOwners.empty())
                    parenOwners.pop_back();
            }
            lastKind = Kind::Punctuator;
        }
        lastText = code.substr(start, i - start);
        tail.empty = false;
    }

    // For example, "if (x)" ends in ')' owned by "if" and awaits its statement, while "foo(x)"
    // does not. A block ending in "else" or "do" also awaits one.
    if (lastKind == Kind::Identifier)
        tail.awaitsStatement = lastText == "else" || lastText == "do";
    else if (lastKind == Kind::Punctuator && lastText == ")")
        tail.awaitsStatement = lastClosedOwner == "if" || lastClosedOwner == "while" ||
                               lastClosedOwner == "for" || lastClosedOwner == "with";
    return tail;
}

// The code of a block without a line comment that would run into what follows;
// the comment's bytes become spaces so that columns stay where they were.
std::string withoutOpenLineComment(std::string_view code, const CodeTail& tail)
{
    // For example, in "x = 1 // note" the comment becomes spaces, so a ';' or ")" added after the
    // block is not commented out.
    std::string text(code);
    if (tail.openLineComment != std::string_view::npos)
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(tail.openLineComment), text.end(), ' ');
    return text;
}

// Line terminators of `text` (and nothing else), to keep a block's lines.
std::string lineBreaksOf(std::string_view text)
{
    // A block whose content is dropped still adds these line breaks, so the script's line numbers
    // stay equal to the page's.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (c == '\r') {
            out += "\r ";  // the space keeps a later LF from joining it
        } else if (c == '\n') {
            out += '\n';
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out.append(text.substr(i, 3));
            i += 2;
        }
    }
    return out;
}

// Appends a piece of script. A CR that ends the script and an LF that starts
// the piece would join into one CR LF line break, so a space keeps them apart.
void appendPiece(std::string& script, std::string_view piece)
{
    // For example, a script ending "\r" followed by a piece starting "\n" becomes "\r \n", which
    // is two lines as on the page, not one.
    if (!script.empty() && script.back() == '\r' && !piece.empty() && piece.front() == '\n')
        script += ' ';
    script += piece;
}

// The value of a directive attribute such as LANGUAGE="JScript", or "" if absent.
std::string directiveAttribute(std::string_view directive, std::string_view name)
{
    // Reads name=value pairs, with the value quoted or bare and spaces allowed around '='. A word
    // without '=' is skipped, and an unclosed quote runs to the end. For `Foo=bar LANGUAGE =
    // "JScript"` with name LANGUAGE, the result is "JScript"; the first matching name wins.
    std::size_t i = 0;
    while (i < directive.size()) {
        while (i < directive.size() && std::isspace(static_cast<unsigned char>(directive[i])))
            ++i;
        const std::size_t nameStart = i;
        while (i < directive.size() && directive[i] != '=' &&
               !std::isspace(static_cast<unsigned char>(directive[i])))
            ++i;
        const std::string_view attribute = directive.substr(nameStart, i - nameStart);
        while (i < directive.size() && std::isspace(static_cast<unsigned char>(directive[i])))
            ++i;
        if (i >= directive.size() || directive[i] != '=')
            continue;
        ++i;
        while (i < directive.size() && std::isspace(static_cast<unsigned char>(directive[i])))
            ++i;
        std::string value;
        if (i < directive.size() && (directive[i] == '"' || directive[i] == '\'')) {
            const char quote = directive[i++];
            const std::size_t end = directive.find(quote, i);
            const std::size_t stop = end == std::string_view::npos ? directive.size() : end;
            value = directive.substr(i, stop - i);
            i = stop + 1;
        } else {
            const std::size_t valueStart = i;
            while (i < directive.size() && !std::isspace(static_cast<unsigned char>(directive[i])))
                ++i;
            value = directive.substr(valueStart, i - valueStart);
        }
        if (equalsIgnoringCase(attribute, name))
            return value;
    }
    return {};
}

}  // namespace

// Scans every "<%@ ... %>" directive from the top, and the first one with a LANGUAGE attribute
// decides. A directive without one is passed over, and a value other than VBScript, JScript or
// JavaScript throws with the directive's line. The fallback is returned when no directive names a
// language or a directive has no closing "%>".
ScriptLanguage pageLanguage(std::string_view page, ScriptLanguage fallback, const std::string& pageName)
{
    for (std::size_t open = page.find("<%@"); open != std::string_view::npos;
         open = page.find("<%@", open + 3)) {
        const std::size_t close = page.find("%>", open + 3);
        if (close == std::string_view::npos)
            break;
        const std::string language = directiveAttribute(page.substr(open + 3, close - open - 3), "LANGUAGE");
        if (language.empty())
            continue;
        if (equalsIgnoringCase(language, "VBScript"))
            return ScriptLanguage::VBScript;
        if (equalsIgnoringCase(language, "JScript") || equalsIgnoringCase(language, "JavaScript"))
            return ScriptLanguage::JScript;
        const int line = lineAt(page, open);
        throw PageError(pageName, line, sourceLineOf(page, line),
                        "The page asks for the scripting language \"" + language +
                            "\"; this host runs pages in JScript (JavaScript) and VBScript");
    }
    return fallback;
}

// The script keeps the page's line structure, so a script error on line N points at page line N.
std::string translatePage(std::string_view page, const std::string& pageName)
{
    // A leading UTF-8 byte order mark is dropped before validation, so it neither fails the check
    // nor becomes page output.
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        page.remove_prefix(3);
    if (const std::size_t bad = firstInvalidUtf8(page); bad != std::string_view::npos) {
        const int line = lineAt(page, bad);
        // No source line is given because the page is not valid text. Offsets here are counted
        // after any byte order mark was removed.
        throw PageError(pageName, line, "",
                        "The page is not valid UTF-8 text (byte " + std::to_string(bad + 1) +
                            " of the file)");
    }

    std::string script;
    script.reserve(page.size() + page.size() / 4 + 64);
    std::size_t at = 0;
    while (at < page.size()) {
        const std::size_t open = page.find("<%", at);
        const std::string_view literal = page.substr(
            at, open == std::string_view::npos ? std::string_view::npos : open - at);
        // Whitespace after the last block is not written as output; only its line breaks are kept.
        // For example, a page ending "%>\r\n" writes nothing more. The at > 0 test means a page
        // made only of whitespace is still written out.
        if (open == std::string_view::npos && at > 0 &&
            literal.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            appendPiece(script, lineBreaksOf(literal));
            break;
        }
        if (!literal.empty()) {
            script += kPageWriteFunction;
            script += "(\"";
            appendStringLiteral(script, literal);
            script += "\");";
        }
        if (open == std::string_view::npos)
            break;

        // The first "%>" ends the block even when it sits inside a string or comment of the code.
        const std::size_t close = page.find("%>", open + 2);
        if (close == std::string_view::npos) {
            const int line = lineAt(page, open);
            throw PageError(pageName, line, sourceLineOf(page, line),
                            "The script block opened here has no closing %>");
        }
        std::string_view block = page.substr(open + 2, close - open - 2);
        at = close + 2;

        // A directive adds no code, only its line breaks, so the lines that follow keep their
        // numbers.
        if (!block.empty() && block.front() == '@') {
            const std::string language = directiveAttribute(block.substr(1), "LANGUAGE");
            if (!language.empty() && !equalsIgnoringCase(language, "JScript") &&
                !equalsIgnoringCase(language, "JavaScript")) {
                const int line = lineAt(page, open);
                throw PageError(pageName, line, sourceLineOf(page, line),
                                "The page asks for the scripting language \"" + language +
                                    "\"; this host runs pages in JScript (JavaScript) only");
            }
            appendPiece(script, lineBreaksOf(block));
            // The rest of a directive's line, when blank, is not page output.
            const std::size_t lineEnd = page.find_first_not_of(" \t", at);
            if (lineEnd != std::string_view::npos && (page[lineEnd] == '\n' || page[lineEnd] == '\r')) {
                const std::size_t next = page.compare(lineEnd, 2, "\r\n") == 0 ? lineEnd + 2 : lineEnd + 1;
                appendPiece(script, page.substr(lineEnd, next - lineEnd));
                at = next;
            }
        } else if (!block.empty() && block.front() == '=') {
            // The expression becomes the argument of the write call. A trailing line comment is
            // blanked first, or it would comment out the closing ");".
            block.remove_prefix(1);
            const CodeTail tail = scanCodeTail(block);
            script += kPageWriteFunction;
            script += "(";
            script += withoutOpenLineComment(block, tail);
            script += ");";
        } else {
            // A ';' is added after a non-empty block so that a following write call cannot
            // continue its last statement. For example, "x = 1" followed by text gives "x = 1;"
            // and then the call. After "if (x)" or "else" no ';' is added, so the next piece
            // becomes the statement's body.
            const CodeTail tail = scanCodeTail(block);
            appendPiece(script, withoutOpenLineComment(block, tail));
            // An empty or comment-only block adds nothing, which keeps "<% %>" from producing a
            // stray empty statement.
            if (!tail.empty && !tail.awaitsStatement)
                script += ';';
        }
    }
    return script;
}

}  // namespace pagehost
