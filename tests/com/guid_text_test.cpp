// GUIDs in their registry text form.
#include <gtest/gtest.h>

#include "qvcom/cpp.h"

namespace {

constexpr GUID kSample = {0x6F1C2A43, 0x93D7, 0x4E5B, {0x8A, 0x21, 0x3C, 0x7E, 0x5D, 0x9B, 0x0F, 0x10}};

// StringFromGUID2 returns the count it wrote including the terminator. The text is 38 characters
// (two braces, 32 hex digits and four hyphens), so 39 slots succeed and 38 must fail with 0.
TEST(GuidText, FormatsInRegistryForm)
{
    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(qvcom::utf16ToUtf8(text), "{6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10}");
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);  // no room for the terminator
}

// Every string goes through both CLSIDFromString and IIDFromString, and both must give the same
// result. Lowercase hex is accepted. These all give CO_E_CLASSSTRING: missing braces, a trailing
// space, a missing hyphen, a non-hex digit, a dotted name and empty text.
TEST(GuidText, ParsesOnlyTheStrictForm)
{
    const struct {
        const char16_t* text;
        HRESULT hr;
    } cases[] = {
        {u"{6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10}", S_OK},
        {u"{6f1c2a43-93d7-4e5b-8a21-3c7e5d9b0f10}", S_OK},
        {u"6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10", CO_E_CLASSSTRING},
        {u"{6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10", CO_E_CLASSSTRING},
        {u"{6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10} ", CO_E_CLASSSTRING},
        {u"{6F1C2A43-93D7-4E5B-8A213C7E5D9B0F10}", CO_E_CLASSSTRING},
        {u"{6F1C2A4G-93D7-4E5B-8A21-3C7E5D9B0F10}", CO_E_CLASSSTRING},
        {u"qvImage.qvImageObject", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvcom::utf16ToUtf8(c.text));
        // Both start at GUID_NULL, so a later match with kSample shows that the parse wrote its
        // output.
        CLSID clsid = GUID_NULL;
        IID iid = GUID_NULL;
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.hr);
        EXPECT_EQ(IIDFromString(c.text, &iid), c.hr);
        if (c.hr == S_OK) {
            EXPECT_TRUE(clsid == kSample);
            EXPECT_TRUE(iid == kSample);
        }
    }
    CLSID unused;
    // A null string is reported as E_INVALIDARG, apart from the malformed-text error.
    EXPECT_EQ(CLSIDFromString(nullptr, &unused), E_INVALIDARG);
}

}  // namespace
