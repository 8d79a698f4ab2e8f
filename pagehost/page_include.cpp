// Expansion of include directives before a page is translated or parsed.
// Line numbers of errors then count lines of the expanded page.
#include "page_include.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "page_error.h"
#include "page_objects.h"

namespace pagehost {

namespace {

// Maximum length of the include chain, the page itself counted.
constexpr int kMaxDepth = 16;

// 1 plus the LF characters before at; a lone CR does not start a line here.
int lineOf(const std::string& text, std::size_t at)
{
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// word must be lowercase, since only text is folded; at must not exceed text.size().
bool startsWithIgnoringCase(const std::string& text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

std::size_t skipBlanks(const std::string& text, std::size_t at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

struct Directive {
    std::size_t end = 0;  // just after "-->"
    bool isVirtual = false;
    std::string path;
};

// Reads "<!-- #include file="x" -->" at `at` (just after "<!--"); false when it is another comment.
bool readDirective(const std::string& text, std::size_t at, Directive& d)
{
    // Any mismatch returns false, and expand then keeps the comment as ordinary text; the 8 skips
    // "#include".
    at = skipBlanks(text, at);
    if (!startsWithIgnoringCase(text, at, "#include"))
        return false;
    at = skipBlanks(text, at + 8);
    if (startsWithIgnoringCase(text, at, "file"))
        at += 4;
    else if (startsWithIgnoringCase(text, at, "virtual"))
        at += 7, d.isVirtual = true;
    else
        return false;
    at = skipBlanks(text, at);
    if (at >= text.size() || text[at] != '=')
        return false;
    at = skipBlanks(text, at + 1);
    if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
        return false;
    const char quote = text[at];
    const std::size_t close = text.find(quote, at + 1);
    if (close == std::string::npos)
        return false;
    d.path = text.substr(at + 1, close - at - 1);
    const std::size_t end = text.find("-->", close + 1);
    // Only whitespace may stand between the closing quote and "-->", so any other text there makes
    // it an ordinary comment.
    if (end == std::string::npos || text.find_first_not_of(" \t\r\n", close + 1) != end)
        return false;
    d.end = end + 3;
    return true;
}

std::string expand(const std::string& text, const std::filesystem::path& file,
                   const std::optional<std::filesystem::path>& siteRoot, const std::string& pageName,
                   std::vector<IncludedFile>& included, std::vector<std::filesystem::path>& chain)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comment = text.find("<!--", at);
        const std::size_t block = text.find("<%", at);
        // Whichever of "<%" or "<!--" comes first decides; an unterminated script block copies the
        // rest of the text unchanged.
        if (block != std::string::npos && (comment == std::string::npos || block < comment)) {
            // Script blocks are left alone: a directive inside one is code.
            const std::size_t close = text.find("%>", block + 2);
            const std::size_t stop = close == std::string::npos ? text.size() : close + 2;
            out.append(text, at, stop - at);
            at = stop;
            continue;
        }
        if (comment == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        Directive d;
        if (!readDirective(text, comment + 4, d)) {
            // Copies only through "<!--", so the comment's body is scanned again and a "<%" inside
            // it still counts as script.
            out.append(text, at, comment + 4 - at);
            at = comment + 4;
            continue;
        }
        // The directive itself, from "<!--" to "-->", is dropped and replaced by the expanded
        // file.
        out.append(text, at, comment - at);
        at = d.end;
        const int line = lineOf(text, comment);
        const auto fail = [&](const std::string& why) {
            throw PageError(pageName, line, sourceLineOf(text, line), why);
        };
        std::filesystem::path target;
        try {
            std::string path = d.path;
            // file="/inc/a.inc" becomes "./inc/a.inc" and so resolves from the including file's
            // folder, not from the site root.
            if (!d.isVirtual && !path.empty() && (path.front() == '/' || path.front() == '\\'))
                path.insert(path.begin(), '.');  // file= is always relative to its file
            target = mapPath(path, file.parent_path(), siteRoot);
        } catch (const std::exception&) {
            fail("The included file \"" + d.path + "\" is outside the site's folder");
        }
        // chain holds only the files being expanded at this moment, so one file included twice
        // side by side is allowed; a repeat within the nesting, or a chain already 16 files long,
        // fails.
        if (chain.size() >= kMaxDepth || std::find(chain.begin(), chain.end(), target) != chain.end())
            fail("The included file \"" + d.path + "\" includes itself or is nested too deep");
        std::ifstream in(target, std::ios::binary);
        std::ostringstream content;
        if (in)
            content << in.rdbuf();
        if (!in || in.bad())
            fail("The included file \"" + d.path + "\" cannot be read");
        std::error_code error;
        // The time read here is what includesUnchanged later compares against.
        included.push_back({target, std::filesystem::last_write_time(target, error)});
        std::string includedText = std::move(content).str();
        // Three leading marker bytes of the included file are removed so they do not land in the
        // middle of the page.
        if (includedText.compare(0, 3, "\xEF\xBB\xBF") == 0)
            includedText.erase(0, 3);
        chain.push_back(target);
        // The included text is expanded with its own path, so its file= paths resolve from its own
        // folder.
        out += expand(includedText, target, siteRoot, pageName, included, chain);
        chain.pop_back();
    }
    return out;
}

}  // namespace

std::string expandIncludes(const std::string& text, const std::filesystem::path& pageFile,
                           const std::optional<std::filesystem::path>& siteRoot, const std::string& pageName,
                           std::vector<IncludedFile>& included)
{
    // Without any "<!--" the text is returned as is and included is left untouched.
    if (text.find("<!--") == std::string::npos)
        return text;
    // Normalised absolute paths let the chain comparison match a file however it was named.
    const std::filesystem::path page = std::filesystem::absolute(pageFile).lexically_normal();
    std::vector<std::filesystem::path> chain{page};
    return expand(text, page, siteRoot, pageName, included, chain);
}

}  // namespace pagehost
