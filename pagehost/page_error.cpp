// Page errors and the text they show.
#include "page_error.h"

#include <utility>

namespace pagehost {

namespace {

std::string describe(const std::string& page, int line, const std::string& sourceLine,
                     const std::string& description)
{
    std::string text = "Script error in " + page;
    if (line > 0)
        text += ", line " + std::to_string(line);
    text += ":\n";
    if (!sourceLine.empty())
        text += "    " + sourceLine + "\n";
    text += description;
    return text;
}

// Length of the line terminator at text[i], 0 when there is none.
std::size_t terminatorLength(std::string_view text, std::size_t i)
{
    // The three-byte case is the UTF-8 form of U+2028 or U+2029, tested only when all three bytes
    // lie inside the text.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n')
        return 1;
    if (c == '\r')
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3;
    return 0;
}

}  // namespace

PageError::PageError(std::string page, int line, std::string sourceLine, std::string description)
    : std::runtime_error(describe(page, line, sourceLine, description)),
      page_(std::move(page)),
      line_(line),
      sourceLine_(std::move(sourceLine)),
      description_(std::move(description))
{
}

std::string sourceLineOf(std::string_view text, int line)
{
    if (line < 1)
        return {};
    int current = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = terminatorLength(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (current == line)
            return std::string(text.substr(start, i - start));
        ++current;
        i += n;
        start = i;
    }
    // A line past the end gives an empty string, as does the empty line after a final terminator.
    return current == line ? std::string(text.substr(start)) : std::string();
}

}  // namespace pagehost
