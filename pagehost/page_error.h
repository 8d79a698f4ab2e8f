// The one error type of the page host: a failure of a page with the place it
// happened (page, line, the text of that line) and a description.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pagehost {

class PageError : public std::runtime_error {
public:
    // line 0 means that no line is known (the page could not be read, for example).
    PageError(std::string page, int line, std::string sourceLine, std::string description);

    const std::string& page() const { return page_; }
    int line() const { return line_; }
    const std::string& sourceLine() const { return sourceLine_; }
    const std::string& description() const { return description_; }

private:
    std::string page_;
    int line_;
    std::string sourceLine_;
    std::string description_;
};

// Line n (1-based) of a page, without its line terminator. Lines end where a
// script engine ends them: LF, CR LF, a lone CR, U+2028 and U+2029.
std::string sourceLineOf(std::string_view text, int line);

}  // namespace pagehost
