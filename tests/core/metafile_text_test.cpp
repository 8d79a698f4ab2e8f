// Character sets of metafile text: Windows-1252 bytes, UTF-16 with
// surrogates, and the Symbol font's codes.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/metafile_text_encoding.h"

namespace qv::metafile {
namespace {

TEST(MetafileTextTest, AnsiBytesAreWindows1252)
{
    const std::vector<std::uint8_t> bytes{'A', 0x80, 0x93, 0xE9, 0x81, 0, 'B'};
    EXPECT_EQ(decodeAnsi(bytes), (std::u32string{U'A', U'\u20AC', U'\u201C', U'\u00E9', U'\uFFFD'}));
}

TEST(MetafileTextTest, Utf16PairsAndLoneSurrogates)
{
    const std::vector<std::uint8_t> bytes{0x41, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 0x42, 0, 0x14, 0x04};
    EXPECT_EQ(decodeUtf16(bytes), (std::u32string{U'A', U'\U0001F600', U'\uFFFD', U'B', U'\u0414'}));
    EXPECT_EQ(encodeUtf8(U"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(MetafileTextTest, SymbolCodesAreGreekLettersAndSigns)
{
    const struct {
        std::uint8_t code;
        char32_t character;
    } cases[] = {{'a', U'\u03B1'}, {'D', U'\u0394'}, {'W', U'\u03A9'}, {'p', U'\u03C0'}, {'"', U'\u2200'},
                 {'5', U'5'},      {0xA5, U'\u221E'}, {0xD6, U'\u221A'}, {0xE5, U'\u2211'}, {0xFE, U'\u23AD'}};
    for (const auto& c : cases)
        EXPECT_EQ(symbolCharacter(c.code), c.character) << int(c.code);
}

}  // namespace
}  // namespace qv::metafile
