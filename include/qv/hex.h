// Hexadecimal digits as numbers, shared by every reader of hexadecimal text:
// colour strings, GUIDs, the registry file's escapes and URL escapes. A
// header of its own so that the runtime, the page host and the image code
// can all use it without depending on one another.
#pragma once

namespace qv {

// The value of one hexadecimal digit of either case, or -1 for any other
// character; Char is char or a UTF-16 code unit.
template <class Char>
constexpr int hexDigitValue(Char c)
{
    if (c >= Char('0') && c <= Char('9'))
        return c - Char('0');
    if (c >= Char('a') && c <= Char('f'))
        return c - Char('a') + 10;
    if (c >= Char('A') && c <= Char('F'))
        return c - Char('A') + 10;
    return -1;
}

}  // namespace qv
