// Colour strings.
#include "base/color_string.h"

#include <cstdint>
#include <string>

#include "qv/hex.h"

namespace qv {

Color ParseColorString(std::string_view text)
{
    std::string digits;
    if (!text.empty() && text.front() == '#')
        digits.assign(text.substr(1));
    else
        digits.assign(text).append("FFFFFF");

    // Pieces of two characters each; a piece is shorter or empty where the
    // text ends early, and whatever follows the sixth character is ignored.
    auto piece = [&digits](std::size_t start) -> std::string_view {
        if (start >= digits.size())
            return {};
        return std::string_view(digits).substr(start, 2);
    };
    const std::string_view red = piece(0);
    const std::string_view green = piece(2);
    const std::string_view blue = piece(4);

    // The pieces are read as one hexadecimal number in the order blue, green,
    // red, so a short piece shifts the ones before it: "#ABC" gives 0x0CAB.
    std::uint32_t n = 0;
    for (std::string_view part : {blue, green, red}) {
        for (char c : part) {
            const int v = hexDigitValue(c);
            if (v < 0)
                return kWhite;
            n = (n << 4) | static_cast<std::uint32_t>(v);
        }
    }
    return makeColor(static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                     static_cast<int>((n >> 16) & 0xFF));
}

bool isBlankColorArgument(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 32)
            return false;
    }
    return true;
}

}  // namespace qv
