// UTF-8 decoding.
#include "base/utf8.h"

#include <cstddef>

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at text[i]; returns its length, or 0 when it is not
// well formed.
std::size_t decodeOne(std::string_view text, std::size_t i, char32_t& out)
{
    // Bytes are read unsigned so that comparisons with 0x80 and the masks never see a negative
    // char.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // The low bits of the lead byte start the value, and the minimum rejects overlong forms: C0 80
    // decodes to 0, below 0x80, and fails.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes (10xxxxxx) and F8 to FF cannot begin a sequence.
        return 0;
    }
    // Callers keep i below the size, so this cannot wrap; a sequence cut off by the end of the
    // text fails.
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // F4 90 80 80 decodes to 0x110000 and fails here, as do the surrogates ED A0 80 (0xD800) and
    // following.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return length;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeOne(text, i, c);
        // Only the offending byte is skipped, so E2 41 gives U+FFFD and then 'A'.
        out.push_back(length ? c : kReplacement);
        i += length ? length : 1;
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeOne(text, i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace qv
