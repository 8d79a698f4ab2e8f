// BSTR layout and the UTF-8 bridges, including characters beyond the BMP and
// input that cannot be converted.
#include <cstring>
#include <gtest/gtest.h>

#include "qvcom/cpp.h"

namespace {

// Copies the converted text into a std::string and frees the C buffer. This relies on
// QvUtf8FromBstr returning a non-null string even for a null BSTR, which NullIsEmpty checks.
std::string utf8Of(BSTR s)
{
    char* text = QvUtf8FromBstr(s);
    std::string out = text;
    QvFreeUtf8(text);
    return out;
}

// Three UTF-16 units with a zero in the middle. The 4 bytes before the pointer hold the byte
// length, 3 × 2 = 6, not the unit count, and a zero unit follows at index 3.
TEST(Bstr, LayoutHasByteLengthPrefixAndTerminator)
{
    const char16_t units[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(units, 3);
    ASSERT_NE(s, nullptr);
    std::uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[1], 0);  // embedded zero kept
    EXPECT_EQ(s[3], 0);  // terminator
    SysFreeString(s);
}

// A null BSTR counts as empty for both length and conversion, and freeing it is allowed.
// Converting a null UTF-8 pointer of length 0 still yields a real, empty BSTR.
TEST(Bstr, NullIsEmpty)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(utf8Of(nullptr), "");
    SysFreeString(nullptr);
    BSTR empty = QvBstrFromUtf8(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

// back differs from utf8 only when the input held undecodable bytes, each of which returns as the
// replacement character's three UTF-8 bytes.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    std::string back;  // UTF-8 after the round trip
};

class Utf8ToBstr : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToBstr, ConvertsAndRoundTrips)
{
    const Utf8Case& c = GetParam();
    qvcom::Bstr s = qvcom::Bstr::adopt(QvBstrFromUtf8(c.utf8.data(), c.utf8.size()));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(std::u16string(s.view()), c.utf16);
    EXPECT_EQ(utf8Of(s.get()), c.back);
}

// The last argument names each instance after its case. In the invalid cases, the expected values
// fix how many replacement characters appear: a cut-off sequence yields one for the whole prefix,
// while the overlong, surrogate and out-of-range forms yield one per byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToBstr,
    testing::Values(Utf8Case{"Ascii", "abc", u"abc", "abc"},
                    Utf8Case{"Latin",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e",
                             u"Gr\u00FC\u00DFe",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e"},
                    Utf8Case{"Chinese", "\xE5\xAE\x8B\xE4\xBD\x93", u"\u5B8B\u4F53",
                             "\xE5\xAE\x8B\xE4\xBD\x93"},
                    Utf8Case{"BeyondBmp", "x\xF0\x9F\x98\x80y", u"x\xD83D\xDE00y", "x\xF0\x9F\x98\x80y"},
                    Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
                    Utf8Case{"StrayByte", "a\xFFz", u"a\uFFFDz", "a\xEF\xBF\xBDz"},
                    Utf8Case{"TruncatedAtEnd", "a\xE5\xAE", u"a\uFFFD", "a\xEF\xBF\xBD"},
                    Utf8Case{"TruncatedFourBytes",
                             "\xF0\x9F\x98"
                             "b",
                             u"\uFFFDb",
                             "\xEF\xBF\xBD"
                             "b"},
                    Utf8Case{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD",
                             "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD",
                             "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// Each lone high or lone low surrogate, including a low-then-high pair, becomes one replacement
// character. The BSTR path and qvcom::utf16ToUtf8 must agree on this.
TEST(Bstr, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"a\xDC00", "a\xEF\xBF\xBD"},
        {u"\xD83Dz", "\xEF\xBF\xBDz"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
    };
    for (const auto& c : cases) {
        qvcom::Bstr s(c.utf16);
        EXPECT_EQ(utf8Of(s.get()), c.utf8);
        EXPECT_EQ(qvcom::utf16ToUtf8(c.utf16), c.utf8);
    }
}

}  // namespace
