// Colour strings, blank colour arguments and MulDiv.
#include <gtest/gtest.h>

#include <string>

#include "base/color_string.h"
#include "base/muldiv.h"

namespace qv {
namespace {

// Checks three helpers through tables of inputs and expected results: ParseColorString turning hex
// text into a colour, isBlankColorArgument deciding whether a colour argument is empty, and
// MulDiv's rounded 32-bit a * b / c. Each failure report names its input.
struct ColorCase {
    std::string text;
    Color expected;
};

TEST(ParseColorString, GivesTheColourOfEveryForm)
{
    // Text that is not hex within its first six characters gives white, as does empty text, and
    // only the first six digits count. After '#', missing digits are zero and a lone final digit
    // is its own value, so #ABC is AB 0C 00. Without '#', the gap is filled with F, so 1 is 1F FF
    // FF and 12 is 12 FF FF.
    const ColorCase cases[] = {
        {"FF0000", makeColor(0xFF, 0, 0)},
        {"#FF0000", makeColor(0xFF, 0, 0)},
        {"#ff0000", makeColor(0xFF, 0, 0)},
        {"#0000FF", makeColor(0, 0, 0xFF)},
        {"00FF00", makeColor(0, 0xFF, 0)},
        {"94B7EB", makeColor(0x94, 0xB7, 0xEB)},
        {"#aBcDeF", makeColor(0xAB, 0xCD, 0xEF)},
        {"", kWhite},
        {"#", kBlack},
        {"#ABCD", makeColor(0xAB, 0xCD, 0)},
        {"#ABC", makeColor(0xAB, 0x0C, 0)},
        {"#A", makeColor(0x0A, 0, 0)},
        {"12", makeColor(0x12, 0xFF, 0xFF)},
        {"1", makeColor(0x1F, 0xFF, 0xFF)},
        {"1234", makeColor(0x12, 0x34, 0xFF)},
        {"ZZ0000", kWhite},
        {" FF0000", kWhite},
        {"#FF000", makeColor(0xFF, 0, 0)},
        // Characters after the sixth are ignored, whatever they are.
        {"#123456ZZ", makeColor(0x12, 0x34, 0x56)},
        {"123456 trailing", makeColor(0x12, 0x34, 0x56)},
        // Malformed pieces: signs, spaces, "0x", non-ASCII.
        {"-12345", kWhite},
        {"0x1234", kWhite},
        {"#12 456", kWhite},
        {"红色", kWhite},
        {"#\xFF\xFE", kWhite},
        {std::string("#12\0"
                     "456",
                     7),
         kWhite},
        {"transparence", kWhite},
        {"Transparence", kWhite},
        {std::string(500, 'A'), makeColor(0xAA, 0xAA, 0xAA)},
        {"#" + std::string(500, 'Z'), kWhite},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(ParseColorString(c.text), c.expected) << "text \"" << c.text << "\"";
}

TEST(ParseColorString, TopByteIsAlwaysZero)
{
    // Even an eight-digit input leaves bits 24 to 31 clear.
    for (const char* text : {"FFFFFF", "#FFFFFF", "", "ZZ", "#FFFFFFFF"})
        EXPECT_EQ(ParseColorString(text) >> 24, 0u) << text;
}

TEST(IsBlankColorArgument, TrimsCodesUpToSpace)
{
    // Blank means nothing but codes 0 to 32; 0x7F and any non-ASCII byte count as content.
    EXPECT_TRUE(isBlankColorArgument(""));
    EXPECT_TRUE(isBlankColorArgument("   "));
    EXPECT_TRUE(isBlankColorArgument(std::string("\0\t\r\n \x1F", 6)));
    EXPECT_FALSE(isBlankColorArgument(" # "));
    EXPECT_FALSE(isBlankColorArgument("\x7F"));
    EXPECT_FALSE(isBlankColorArgument("\xC2\xA0"));  // U+00A0 is not trimmed
    EXPECT_FALSE(isBlankColorArgument("Transparence"));
}

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    };
    // Halves round away from zero, so 1 x 1 / 2 is 1 and -1 x 1 / 2 is -1. 8 x 96 / 72 is 768 / 72
    // = 10.67, which gives 11. A zero divisor gives -1, as does a result outside 32 bits, such as
    // 4000000000.
    const Case cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {-1, -1, 2, 1},
        {3, 1, 2, 2},
        {5, 1, 4, 1},
        {6, 1, 4, 2},
        {-6, 1, 4, -2},
        {2, 1, 3, 1},
        {1, 1, 3, 0},
        {12, 96, 72, 16},
        {8, 96, 72, 11},
        {10, 96, 72, 13},
        {0, 96, 72, 0},
        {7, 5, 0, -1},
        {0, 0, 0, -1},
        {1, 1, -2, -1},
        {-1, 1, -2, 1},
        // The product needs 64 bits.
        {2000000000, 2000000000, 2000000000, 2000000000},
        {2147483647, 2147483647, 2147483647, 2147483647},
        {-2147483647 - 1, 1, 1, -2147483647 - 1},
        // A result beyond 32 bits is -1.
        {2000000000, 2, 1, -1},
        {-2147483647 - 1, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

}  // namespace
}  // namespace qv
