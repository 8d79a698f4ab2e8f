// The page and code scanner. Blocks are found by their delimiters alone, so a
// "%>" inside a string ends the block, as in every ASP page.
#include "vbscript/lexer.h"

#include <cctype>
#include <cmath>

namespace vbscript {

namespace {

bool isLetter(unsigned char c)
{
    // Any byte of 0x80 or above counts as a letter, so every UTF-8 byte of a non-ASCII character
    // can be part of an identifier.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

class Scanner {
public:
    Scanner(std::string_view page, std::vector<Token>& out) : s_(page), out_(out) {}

    // Moves the position to `to`, counting lines and columns on the way.
    void advanceTo(std::size_t to)
    {
        // Every move goes through step, so line and column stay right even when whole blocks are
        // skipped. The position never passes the end of the page.
        while (at_ < to && at_ < s_.size())
            step();
    }

    std::size_t position() const { return at_; }

    void emitHere(TokenKind kind) { emit(kind, line_, column_); }

    void emit(TokenKind kind, int line, int column, std::u16string text = {})
    {
        Token t;
        t.kind = kind;
        t.line = line;
        t.column = column;
        t.text = std::move(text);
        t.spaceBefore = spaceBefore_;
        spaceBefore_ = false;
        out_.push_back(std::move(t));
    }

    void emitPageText(std::string_view text)
    {
        Token t;
        t.kind = TokenKind::PageText;
        t.line = line_;
        t.column = column_;
        t.pageText = std::string(text);
        out_.push_back(std::move(t));
        // Each run of page text is followed by its own end of statement, so the parser sees it as
        // a statement on its own.
        emit(TokenKind::EndOfStatement, line_, column_);
    }

    // Scans code from the position up to `end` (exclusive).
    void scanCode(std::size_t end)
    {
        while (at_ < end) {
            const auto c = static_cast<unsigned char>(s_[at_]);
            const int line = line_;
            const int column = column_;
            // Spaces make no token; they only set spaceBefore_ on the next token emitted.
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                spaceBefore_ = true;
                step();
            } else if (c == '\r' || c == '\n') {
                endStatement(line, column, false);
                // A CR LF pair is one line break. The CR is stepped over here and the LF below.
                if (c == '\r' && at_ + 1 < end && s_[at_ + 1] == '\n')
                    step();
                step();
            } else if (c == ':') {
                endStatement(line, column, true);
                step();
            } else if (c == '\'') {
                skipComment(end);
            } else if (c == '_' && continuesLine(end)) {
                spaceBefore_ = true;
                continue;
            } else if (c == '"') {
                scanString(end);
            } else if (c == '#') {
                scanDate(end);
            } else if (isDigit(c) ||
                       (c == '.' && at_ + 1 < end && isDigit(s_[at_ + 1]) && !followsOperand())) {
                scanNumber(end);
            } else if (c == '&' && at_ + 1 < end &&
                       (s_[at_ + 1] == 'h' || s_[at_ + 1] == 'H' || s_[at_ + 1] == 'o' ||
                        s_[at_ + 1] == 'O' || isDigit(s_[at_ + 1]))) {
                scanRadixNumber(end);
            } else if (isLetter(c) || c == '_' || c == '[') {
                scanIdentifier(end);
            } else {
                scanSymbol(end);
            }
        }
    }

    [[noreturn]] void fail(const std::string& message, int line, int column) const
    {
        throw SyntaxError(line, column, message);
    }
    [[noreturn]] void fail(const std::string& message) const { fail(message, line_, column_); }

private:
    void step()
    {
        const auto c = static_cast<unsigned char>(s_[at_]);
        // A line is counted on LF, or on a CR that no LF follows, so CR LF counts once. UTF-8
        // continuation bytes (10xxxxxx) and CR do not move the column.
        if (c == '\n' || (c == '\r' && (at_ + 1 >= s_.size() || s_[at_ + 1] != '\n'))) {
            ++line_;
            column_ = 1;
        } else if (c != '\r' && (c & 0xC0) != 0x80) {
            ++column_;  // columns count characters, not the bytes of UTF-8
        }
        ++at_;
    }

    // A ':' is kept apart from a line break: a single-line If ends at the line's end.
    void endStatement(int line, int column, bool colon)
    {
        // Runs of line breaks and colons make a single end-of-statement token. When a line break
        // follows a colon, the token's text is cleared, so it records that the line ended; "a:"
        // then a line break ends as a line end.
        if (!out_.empty() && out_.back().kind == TokenKind::EndOfStatement) {
            if (!colon)
                out_.back().text.clear();
            return;
        }
        emit(TokenKind::EndOfStatement, line, column, colon ? u":" : u"");
    }

    void skipComment(std::size_t end)
    {
        while (at_ < end && s_[at_] != '\r' && s_[at_] != '\n')
            step();
    }

    // "_" at the end of a line (spaces may follow) joins the next line to this one.
    bool continuesLine(std::size_t end)
    {
        std::size_t k = at_ + 1;
        while (k < end && (s_[k] == ' ' || s_[k] == '\t'))
            ++k;
        // Only spaces or tabs may sit between the "_" and the line break. A "_" at the very end of
        // the scanned range does not continue a line, so a continuation cannot reach across the
        // end of a block.
        if (k < end && s_[k] != '\r' && s_[k] != '\n')
            return false;
        if (k >= end)
            return false;
        // The "_" must follow a space or tab, or stand at the start of the page. This way "a_"
        // stays part of a name.
        if (at_ > 0 && s_[at_ - 1] != ' ' && s_[at_ - 1] != '\t')
            return false;
        advanceTo(k);
        if (s_[at_] == '\r' && at_ + 1 < end && s_[at_ + 1] == '\n')
            step();
        step();
        return true;
    }

    // Whether the previous token is an operand, so that ".5" would be a member.
    bool followsOperand() const
    {
        if (out_.empty())
            return false;
        const Token& t = out_.back();
        if (t.kind == TokenKind::Identifier || t.kind == TokenKind::Literal)
            return true;
        return t.kind == TokenKind::Symbol && t.text == u")";
    }

    void scanString(std::size_t end)
    {
        const int line = line_;
        const int column = column_;
        step();
        std::string text;
        for (;;) {
            // Strings cannot span lines. The error points at the opening quote.
            if (at_ >= end || s_[at_] == '\r' || s_[at_] == '\n')
                fail("Unterminated string constant", line, column);
            if (s_[at_] == '"') {
                // A doubled quote inside a string stands for one quote character: "say ""hi"""
                // holds say "hi".
                if (at_ + 1 < end && s_[at_ + 1] == '"') {
                    text += '"';
                    step();
                    step();
                    continue;
                }
                step();
                break;
            }
            text += s_[at_];
            step();
        }
        emit(TokenKind::Literal, line, column);
        out_.back().value = Value::utf8(text);
    }

    void scanDate(std::size_t end)
    {
        const int line = line_;
        const int column = column_;
        step();
        std::string text;
        while (at_ < end && s_[at_] != '#' && s_[at_] != '\r' && s_[at_] != '\n') {
            text += s_[at_];
            step();
        }
        if (at_ >= end || s_[at_] != '#')
            fail("Invalid date literal", line, column);
        step();
        double date;
        // parseDate decides what the text between the # signs means. If it cannot read it, the
        // literal is invalid.
        if (!parseDate(qvcom::utf8ToUtf16(text), date))
            fail("Invalid date literal", line, column);
        emit(TokenKind::Literal, line, column);
        out_.back().value = Value::date(date);
    }

    void scanNumber(std::size_t end)
    {
        const int line = line_;
        const int column = column_;
        std::string text;
        bool real = false;
        while (at_ < end && isDigit(s_[at_])) {
            text += s_[at_];
            step();
        }
        if (at_ < end && s_[at_] == '.') {
            real = true;
            text += '.';
            step();
            while (at_ < end && isDigit(s_[at_])) {
                text += s_[at_];
                step();
            }
        }
        if (at_ < end && (s_[at_] == 'e' || s_[at_] == 'E')) {
            std::size_t k = at_ + 1;
            if (k < end && (s_[k] == '+' || s_[k] == '-'))
                ++k;
            // The "e" joins the number only when a digit follows, with an optional sign in
            // between. In "1e+x" it does not, and the "e" then fails the letter check below.
            if (k < end && isDigit(s_[k])) {
                real = true;
                while (at_ < k) {
                    text += s_[at_];
                    step();
                }
                while (at_ < end && isDigit(s_[at_])) {
                    text += s_[at_];
                    step();
                }
            }
        }
        // A letter or "_" right after the digits, as in "12abc", makes the number invalid. The
        // error points at that letter rather than at the number's start.
        if (at_ < end && (isLetter(s_[at_]) || s_[at_] == '_'))
            fail("Invalid number", line_, column_);
        const double value = std::strtod(text.c_str(), nullptr);
        // Only a value too large for a double is rejected. A literal with no "." or exponent
        // becomes a whole number through Value::whole.
        if (std::isinf(value))
            fail("Invalid number", line, column);
        emit(TokenKind::Literal, line, column);
        out_.back().value = real ? Value::real(value) : Value::whole(value);
    }

    // &Hxxxx (hexadecimal) and &Oxxx or &xxx (octal); four digits or fewer make an Integer.
    void scanRadixNumber(std::size_t end)
    {
        const int line = line_;
        const int column = column_;
        step();
        // With no H or O after "&", the digits are octal: "&17" is 15. A digit of 8 or 9 in an
        // octal number fails at that digit.
        int radix = 8;
        if (s_[at_] == 'h' || s_[at_] == 'H') {
            radix = 16;
            step();
        } else if (s_[at_] == 'o' || s_[at_] == 'O') {
            step();
        }
        std::uint64_t value = 0;
        int digits = 0;
        while (at_ < end) {
            const auto c = static_cast<unsigned char>(s_[at_]);
            int d;
            if (isDigit(c))
                d = c - '0';
            else if (radix == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (radix == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            if (d >= radix)
                fail("Invalid number", line_, column_);
            value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
            // The value may not pass 32 bits. The cast to std::int32_t below wraps it, so
            // &HFFFFFFFF is the Long -1.
            if (value > 0xFFFFFFFFu)
                fail("Invalid number", line, column);
            ++digits;
            step();
        }
        // A trailing "&" (the Long type suffix) is consumed without changing the type chosen
        // below.
        if (at_ < end && s_[at_] == '&')
            step();
        if (digits == 0)
            fail("Invalid number", line, column);
        emit(TokenKind::Literal, line, column);
        // A hex literal of at most four digits is an Integer, so &HFFFF wraps to the Integer -1,
        // while &H0FFFF has five digits and is the Long 65535. An octal literal is an Integer when
        // its value fits in 16 bits.
        if (value <= 0xFFFF && (radix == 16 ? digits <= 4 : value <= 0xFFFF))
            out_.back().value = Value::integer(static_cast<std::int16_t>(value));
        else
            out_.back().value = Value::longInt(static_cast<std::int32_t>(value));
    }

    void scanIdentifier(std::size_t end)
    {
        const int line = line_;
        const int column = column_;
        std::string name;
        // A bracketed name takes every character up to "]" on the same line, spaces included.
        if (s_[at_] == '[') {
            step();
            while (at_ < end && s_[at_] != ']' && s_[at_] != '\r' && s_[at_] != '\n') {
                name += s_[at_];
                step();
            }
            if (at_ >= end || s_[at_] != ']')
                fail("Expected ']'", line, column);
            step();
        } else {
            while (at_ < end && (isLetter(s_[at_]) || isDigit(s_[at_]) || s_[at_] == '_')) {
                name += s_[at_];
                step();
            }
        }
        // The limit counts the UTF-8 bytes of the name, not its characters.
        if (name.size() > 255)
            fail("Identifier too long", line, column);
        std::u16string wide = qvcom::utf8ToUtf16(name);
        // "Rem", in any case, starts a comment that runs to the end of the line and makes no
        // token.
        if (sameName(wide, u"rem")) {
            skipComment(end);
            return;
        }
        emit(TokenKind::Identifier, line, column, std::move(wide));
    }

    void scanSymbol(std::size_t end)
    {
        const int line = line_;
        const int column = column_;
        const char c = s_[at_];
        const char next = at_ + 1 < end ? s_[at_ + 1] : '\0';
        std::u16string text(1, static_cast<char16_t>(c));
        // Only <=, <> and >= are two-character symbols. Every other symbol is one character from
        // the list below, and any other character is a syntax error at its position.
        if ((c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=')) {
            text += static_cast<char16_t>(next);
            step();
        } else if (std::u16string_view(u"(),.=<>+-*/\\^&").find(static_cast<char16_t>(c)) ==
                   std::u16string_view::npos) {
            fail("Invalid character");
        }
        step();
        emit(TokenKind::Symbol, line, column, std::move(text));
    }

    std::string_view s_;
    std::vector<Token>& out_;
    std::size_t at_ = 0;
    bool spaceBefore_ = false;
    int line_ = 1;
    int column_ = 1;
};

std::size_t findIgnoringCase(std::string_view text, std::string_view lower, std::size_t from)
{
    // `lower` must already be lower case, since only the text's characters are lowered before
    // comparing.
    for (std::size_t i = from; i + lower.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < lower.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == lower[k])
            ++k;
        if (k == lower.size())
            return i;
    }
    return std::string_view::npos;
}

// The value of attribute `name` (lower case) in the text of a tag, or "".
std::string tagAttribute(std::string_view tag, std::string_view name)
{
    std::size_t at = 0;
    while ((at = findIgnoringCase(tag, name, at)) != std::string_view::npos) {
        // A match counts only when whitespace comes before it and an "=" comes after it, with
        // optional spaces between. So "datarunat=x" does not give runat, and a match at the very
        // start of the tag text is never taken.
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        std::size_t k = at + name.size();
        while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k])))
            ++k;
        if (!starts || k >= tag.size() || tag[k] != '=') {
            at += name.size();
            continue;
        }
        ++k;
        while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k])))
            ++k;
        // A quoted value runs to the same quote character, or to the end of the tag text if that
        // quote never closes. An unquoted value stops at whitespace or ">".
        if (k < tag.size() && (tag[k] == '"' || tag[k] == '\'')) {
            const std::size_t close = tag.find(tag[k], k + 1);
            return std::string(
                tag.substr(k + 1, close == std::string_view::npos ? std::string_view::npos : close - k - 1));
        }
        std::size_t end = k;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>')
            ++end;
        return std::string(tag.substr(k, end - k));
    }
    return {};
}

// A <script runat="server"> element: where its code starts and ends, and where
// the element ends.
struct ServerScript {
    std::size_t open = std::string_view::npos;
    std::size_t codeStart = 0;
    std::size_t codeEnd = 0;
    std::size_t end = 0;
    std::string language;
};

ServerScript findServerScript(std::string_view page, std::size_t from)
{
    ServerScript found;
    for (std::size_t at = findIgnoringCase(page, "<script", from); at != std::string_view::npos;
         at = findIgnoringCase(page, "<script", at + 7)) {
        // The tag ends at its first ">". Without one, the search stops and no script is found.
        const std::size_t tagEnd = page.find('>', at);
        if (tagEnd == std::string_view::npos)
            break;
        const std::string_view tag = page.substr(at + 7, tagEnd - at - 7);
        std::string runat = tagAttribute(tag, "runat");
        // Only elements with runat="server" count. Other script elements are page text.
        if (!sameName(qvcom::utf8ToUtf16(runat), u"server"))
            continue;
        found.open = at;
        found.codeStart = tagEnd + 1;
        const std::size_t close = findIgnoringCase(page, "</script", found.codeStart);
        found.codeEnd = close == std::string_view::npos ? page.size() : close;
        // The element ends at the ">" after "</script", or at the page's end if that ">" is
        // missing.
        const std::size_t closeEnd = close == std::string_view::npos ? close : page.find('>', close);
        found.end = closeEnd == std::string_view::npos ? page.size() : closeEnd + 1;
        // With no closing tag, end is npos; tokenizePage reports that as an error.
        if (close == std::string_view::npos)
            found.end = std::string_view::npos;
        found.language = tagAttribute(tag, "language");
        return found;
    }
    return found;
}

}  // namespace

std::vector<Token> tokenizePage(std::string_view page, bool wholeScript)
{
    std::vector<Token> tokens;
    Scanner scanner(page, tokens);
    // A UTF-8 byte order mark is skipped before anything is scanned.
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        scanner.advanceTo(3);
    if (wholeScript) {
        scanner.scanCode(page.size());
    } else {
        std::size_t at = scanner.position();
        ServerScript script = findServerScript(page, at);
        while (at < page.size()) {
            const std::size_t open = page.find("<%", at);
            // A script element that lies before the current position was swallowed by a <% %>
            // block, so the search starts again from here.
            if (script.open != std::string_view::npos && script.open < at)
                script = findServerScript(page, at);  // the one found lay inside a <% %> block
            // The server script comes first when it starts before the next "<%", or when there is
            // no "<%" left. npos compares above every position, so a missing script never wins.
            if (script.open < open) {
                // <script runat="server" language="VBScript"> ... </script>: code.
                if (!script.language.empty() && !sameName(qvcom::utf8ToUtf16(script.language), u"vbscript")) {
                    scanner.advanceTo(script.open);
                    scanner.fail("This page runs VBScript; a server script block in \"" + script.language +
                                 "\" cannot run in it");
                }
                if (script.end == std::string_view::npos) {
                    scanner.advanceTo(script.open);
                    scanner.fail("The server script block opened here has no closing </script>");
                }
                if (script.open > at)
                    scanner.emitPageText(page.substr(at, script.open - at));
                scanner.advanceTo(script.codeStart);
                scanner.scanCode(script.codeEnd);
                scanner.emitHere(TokenKind::EndOfStatement);
                scanner.advanceTo(script.end);
                at = script.end;
                script = findServerScript(page, at);
                continue;
            }
            const std::string_view literal = page.substr(
                at, open == std::string_view::npos ? std::string_view::npos : open - at);
            // Text left after the last block that is only whitespace produces no output, unless it
            // is all the page holds.
            if (open == std::string_view::npos && at > 0 &&
                literal.find_first_not_of(" \t\r\n") == std::string_view::npos)
                break;
            if (!literal.empty())
                scanner.emitPageText(literal);
            if (open == std::string_view::npos)
                break;
            scanner.advanceTo(open);
            const std::size_t close = page.find("%>", open + 2);
            if (close == std::string_view::npos)
                scanner.fail("The script block opened here has no closing %>");
            // The first character after "<%" picks the block's kind: "@" is a directive, "="
            // writes a value, and anything else is code. An empty "<%%>" gets '\0' and counts as
            // code.
            const char kind = open + 2 < close ? page[open + 2] : '\0';
            at = close + 2;
            if (kind == '@') {
                scanner.advanceTo(at);
                // The rest of a directive's line, when blank, is not page output.
                const std::size_t lineEnd = page.find_first_not_of(" \t", at);
                if (lineEnd != std::string_view::npos && (page[lineEnd] == '\n' || page[lineEnd] == '\r'))
                    at = page.compare(lineEnd, 2, "\r\n") == 0 ? lineEnd + 2 : lineEnd + 1;
            } else if (kind == '=') {
                // The PageWrite token comes before the expression, so the parser reads "<%= x %>"
                // as a write of x.
                scanner.emitHere(TokenKind::PageWrite);
                scanner.advanceTo(open + 3);
                scanner.scanCode(close);
                scanner.emitHere(TokenKind::EndOfStatement);
            } else {
                scanner.advanceTo(open + 2);
                scanner.scanCode(close);
                scanner.emitHere(TokenKind::EndOfStatement);
            }
            scanner.advanceTo(at);
        }
    }
    // Every token list ends with an end of statement and then End, whatever the page holds.
    scanner.advanceTo(page.size());
    scanner.emitHere(TokenKind::EndOfStatement);
    scanner.emitHere(TokenKind::End);
    return tokens;
}

}  // namespace vbscript
