// Character sets of metafile text: Windows-1252 and the other code pages
// that font character sets choose, UTF-16 with surrogates, and the codes of
// the Symbol and Wingdings fonts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "metafile/text_encoding.h"

namespace qv::metafile {
namespace {

TEST(MetafileTextTest, AnsiBytesAreWindows1252)
{
    // The 0x81 byte has no character in Windows-1252 and decodes to U+FFFD, while the NUL ends the
    // text, so the trailing 'B' never appears in the result.
    const std::vector<std::uint8_t> bytes{'A', 0x80, 0x93, 0xE9, 0x81, 0, 'B'};
    EXPECT_EQ(decodeAnsi(bytes), (std::u32string{U'A', U'\u20AC', U'\u201C', U'\u00E9', U'\uFFFD'}));
}

TEST(MetafileTextTest, Utf16PairsAndLoneSurrogates)
{
    // Little-endian UTF-16: 0x3D 0xD8 0x00 0xDE form the pair D83D DE00, giving U+1F600. The high
    // surrogate D800 is followed by 'A'... rather by 0x0042, not a low surrogate, so it becomes
    // U+FFFD and the 'B' after it is still decoded.
    const std::vector<std::uint8_t> bytes{0x41, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 0x42, 0, 0x14, 0x04};
    EXPECT_EQ(decodeUtf16(bytes), (std::u32string{U'A', U'\U0001F600', U'\uFFFD', U'B', U'\u0414'}));
    // The four characters need one, two, three and four UTF-8 bytes in turn.
    EXPECT_EQ(encodeUtf8(U"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(MetafileTextTest, SymbolCodesAreGreekLettersAndSigns)
{
    const struct {
        std::uint8_t code;
        char32_t character;
    } cases[] = {{'a', U'\u03B1'},  {'D', U'\u0394'}, {'W', U'\u03A9'},  {'p', U'\u03C0'},
                 {'"', U'\u2200'},  {'5', U'5'},      {0xA5, U'\u221E'}, {0xD6, U'\u221A'},
                 {0xE5, U'\u2211'}, {0xFE, U'\u23AD'}};
    // The code is streamed through int because a uint8_t would print as a raw character, which is
    // unreadable for codes such as 0xA5.
    for (const auto& c : cases)
        EXPECT_EQ(symbolCharacter(c.code), c.character) << int(c.code);
}

TEST(MetafileTextTest, PictureFontCodesArePictographs)
{
    const struct {
        SymbolFont font;
        std::uint8_t code;
        char32_t character;
    } cases[] = {
        {SymbolFont::Wingdings, ' ', U' '},           {SymbolFont::Wingdings, '"', U'\u2702'},
        {SymbolFont::Wingdings, 'J', U'\u263A'},      {SymbolFont::Wingdings, 'l', U'\u25CF'},
        {SymbolFont::Wingdings, 0x80, U'\u24EA'},     {SymbolFont::Wingdings, 0x8C, U'\u2776'},
        {SymbolFont::Wingdings, 0x9F, U'\u2022'},     {SymbolFont::Wingdings, 0xB7, U'\U0001F550'},
        {SymbolFont::Wingdings, 0xE8, U'\U0001F87A'}, {SymbolFont::Wingdings, 0xFC, U'\u2714'},
        {SymbolFont::Wingdings, 0xFE, U'\U0001F5F9'}, {SymbolFont::Wingdings, 0x10, U'\u0010'},
        {SymbolFont::Webdings, '!', U'\U0001F577'},   {SymbolFont::Webdings, '3', U'\u23F4'},
        {SymbolFont::Webdings, 'a', U'\u2714'},       {SymbolFont::Webdings, 0x7C, U'|'},
        {SymbolFont::Webdings, 0xD9, U'\u2601'},      {SymbolFont::Webdings, 0xFF, U'\U0001F54A'},
    };
    // Expectations are char32_t because several pictographs lie above U+FFFF. A control code such
    // as Wingdings 0x10, and Webdings 0x7C, come back as themselves.
    for (const auto& c : cases)
        EXPECT_EQ(symbolCharacter(c.code, c.font), c.character) << int(c.code);
    // Font names match whatever their case, as "WingDings" and "symbol" show. A name without a
    // symbol mapping, such as "Arial", gives nullopt.
    EXPECT_EQ(symbolFontNamed("WingDings"), SymbolFont::Wingdings);
    EXPECT_EQ(symbolFontNamed("Webdings"), SymbolFont::Webdings);
    EXPECT_EQ(symbolFontNamed("symbol"), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontNamed("Arial"), std::nullopt);
}

TEST(MetafileTextTest, CharacterSetsChooseTheCodePage)
{
    const struct {
        int charset;
        std::vector<std::uint8_t> bytes;
        std::u32string text;
        // There is one entry per decoded character, holding the count of input bytes it used. For
        // Shift-JIS 'a' 93FA 967B this gives {1, 2, 2}.
        std::vector<std::size_t> widths;
    } cases[] = {
        {0, {0xC0, 0x80}, U"\u00C0\u20AC", {1, 1}},
        {1, {0xC0}, U"\u00C0", {1}},
        {2, {0x80, 0xC0}, U"\u0080\u00C0", {1, 1}},
        {204, {'A', 0xC0, 0xFF}, U"A\u0410\u044F", {1, 1, 1}},
        {161, {0xC1}, U"\u0391", {1}},
        {162, {0xDD}, U"\u0130", {1}},
        {163, {0xD0}, U"\u0110", {1}},
        {177, {0xE0}, U"\u05D0", {1}},
        {178, {0xC7}, U"\u0627", {1}},
        {186, {0xC0}, U"\u0104", {1}},
        {222, {0xA1}, U"\u0E01", {1}},
        {238, {0x8A}, U"\u0160", {1}},
        {255, {0x82}, U"\u00E9", {1}},
        {128, {'a', 0x93, 0xFA, 0x96, 0x7B}, U"a\u65E5\u672C", {1, 2, 2}},
        {134, {0xC4, 0xE3}, U"\u4F60", {2}},
        {136, {0xA4, 0xA4}, U"\u4E2D", {2}},
        {129, {0xC7, 0xD1}, U"\uD55C", {2}},
        {130, {0xD0, 0x65}, U"\uD55C", {2}},
        {128, {0x93}, U"\uFFFD", {1}},                 // a lead byte without its trail byte
        {204, {0x98}, U"\uFFFD", {1}},                 // not in the code page
        {128, {0x93, 0xFA, 0, 0x41}, U"\u65E5", {2}},  // a NUL ends the text
    };
    for (const auto& c : cases) {
        // The vector is declared inside the loop so each case compares only the widths its own
        // decode reported.
        std::vector<std::size_t> widths;
        EXPECT_EQ(decodeAnsi(c.bytes, codePageOfCharset(c.charset), &widths), c.text) << c.charset;
        EXPECT_EQ(widths, c.widths) << c.charset;
    }
}

}  // namespace
}  // namespace qv::metafile
