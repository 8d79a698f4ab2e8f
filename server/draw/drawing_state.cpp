// The rules of the drawing state.
#include <cstddef>

#include "base/muldiv.h"
#include "draw/picture.h"

namespace qv {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The byte length of the first `characters` UTF-8 characters of text.
// Continuation bytes (10xxxxxx) never start a character, so a cut never
// splits one.
std::size_t prefixBytes(std::string_view text, int characters)
{
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            if (seen == characters)
                return i;
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

void Pen::setWidth(int pixels)
{
    if (pixels >= 0)
        width = pixels;
}

void Brush::setSolid(bool on)
{
    solid = on;
    if (!on)
        color = kWhite;
}

void Font::setName(std::string_view utf8Name)
{
    if (utf8Name.empty())
        return;
    if (equalsIgnoringAsciiCase(utf8Name, "Default")) {
        name.assign(kDefaultFontName);
        return;
    }
    name.assign(utf8Name.substr(0, prefixBytes(utf8Name, kMaxFontNameLength)));
}

int Font::emHeightPixels() const
{
    return MulDiv(size, kScreenDpi, 72);
}

}  // namespace qv
