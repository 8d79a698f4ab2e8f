// Type library registration keys and type information from description data.
#include <gtest/gtest.h>

#include "qvcom/cpp.h"
#include "temp_registry.h"

namespace {

// The four GUIDs differ only in their first field, which the registry keys below show in text
// form.
constexpr GUID kLibId = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr IID kFirstIid = {0x11111112, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr IID kSecondIid = {0x11111113, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr CLSID kClassId = {0x11111114, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

constexpr QvParamDesc kLineParams[] = {{"intX1", VT_I4}, {"intY1", VT_I4}, {"strColor", VT_BSTR}};
// Width appears twice under id 1, once as the getter and once as the putter. SetDrawLine has id 5
// and the three parameters above.
constexpr QvMemberDesc kMembers[] = {
    {1, QV_PROPGET, "Width", 7, nullptr, 0, VT_I4},
    {1, QV_PROPPUT, "Width", 8, nullptr, 0, VT_EMPTY},
    {5, QV_METHOD, "SetDrawLine", 9, kLineParams, 3, VT_EMPTY},
};
constexpr QvInterfaceDesc kFirst = {&kFirstIid, "IFirst", "First interface", 1, kMembers, 3};
constexpr QvInterfaceDesc kSecond = {&kSecondIid, "ISecond", nullptr, 1, nullptr, 0};
constexpr const QvInterfaceDesc* kInterfaces[] = {&kFirst, &kSecond};
constexpr QvCoclassDesc kClass = {&kClassId, "Thing", "Thing Object", &kFirst};
constexpr const QvCoclassDesc* kClasses[] = {&kClass};
constexpr QvTypeLibDesc kLibrary = {&kLibId,     "TestLib", "Test Library", 3, 3, 0x409,
                                    kInterfaces, 2,         kClasses,       1};

// Every failure becomes "(missing)" so that the same table can be checked before and after
// unregistration.
std::string get(const std::string& key, const char* name = nullptr)
{
    char* data = nullptr;
    if (FAILED(QvRegGetValue(key.c_str(), name, &data)))
        return "(missing)";
    std::string out = data;
    QvFreeUtf8(data);
    return out;
}

TEST(TypeLib, RegistrationWritesAndRemovesTheKeys)
{
    TempRegistry registry;
    // A 1.0 version of the same library exists beforehand; it must survive both registration and
    // unregistration.
    ASSERT_EQ(QvRegSetValue("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0", nullptr, "older"), S_OK);
    // The second argument is stored under 0\linux64 and the third under HELPDIR.
    ASSERT_EQ(RegisterTypeLib(&kLibrary, "/opt/lib/libtest.so", "/opt/lib"), S_OK);

    const std::string lib = "TypeLib\\{11111111-2222-3333-4444-555555555555}\\3.3";
    const std::string first = "Interface\\{11111112-2222-3333-4444-555555555555}";
    const std::string second = "Interface\\{11111113-2222-3333-4444-555555555555}";
    const struct {
        std::string key;
        const char* name;
        const char* data;
    } expected[] = {
        {lib, nullptr, "Test Library"},
        {lib + "\\0\\linux64", nullptr, "/opt/lib/libtest.so"},
        {lib + "\\FLAGS", nullptr, "0"},
        {lib + "\\HELPDIR", nullptr, "/opt/lib"},
        {first, nullptr, "IFirst"},
        {first + "\\ProxyStubClsid32", nullptr, "{00020424-0000-0000-C000-000000000046}"},
        {first + "\\TypeLib", nullptr, "{11111111-2222-3333-4444-555555555555}"},
        {first + "\\TypeLib", "Version", "3.3"},
        {second, nullptr, "ISecond"},
        {second + "\\TypeLib", "Version", "3.3"},
    };
    // Each interface key holds its name and points back to the library GUID and version; IFirst
    // also names the proxy-stub class.
    for (const auto& e : expected)
        EXPECT_EQ(get(e.key, e.name), e.data) << e.key;

    // Unregistration removes every listed key, including the interface keys, which then report
    // REGDB_E_KEYMISSING.
    ASSERT_EQ(UnRegisterTypeLib(&kLibrary), S_OK);
    for (const auto& e : expected)
        EXPECT_EQ(get(e.key, e.name), "(missing)") << e.key;
    char* unused = nullptr;
    EXPECT_EQ(QvRegGetValue(first.c_str(), nullptr, &unused), REGDB_E_KEYMISSING);
    // Another version of the library is not touched, nor the library key above it.
    EXPECT_EQ(get("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0"), "older");
    // Unregistering keys that are already gone still returns S_OK.
    EXPECT_EQ(UnRegisterTypeLib(&kLibrary), S_OK);  // twice is no failure
}

TEST(TypeInfo, NamesIdsAndDocumentation)
{
    qvcom::ComPtr<ITypeInfo> info;
    ASSERT_EQ(QvCreateTypeInfo(&kFirst, nullptr, info.put()), S_OK);
    GUID guid;
    ASSERT_EQ(info->GetGuid(&guid), S_OK);
    EXPECT_TRUE(guid == kFirstIid);

    const struct {
        std::vector<std::u16string> names;
        HRESULT hr;
        std::vector<MEMBERID> ids;
    } cases[] = {
        {{u"width"}, S_OK, {1}},
        {{u"SETDRAWLINE", u"strcolor", u"intX1"}, S_OK, {5, 2, 0}},
        {{u"SetDrawLine", u"nothing"}, DISP_E_UNKNOWNNAME, {5, -1}},
        {{u"Height"}, DISP_E_UNKNOWNNAME, {-1}},
    };
    // The first name is matched case-insensitively against members. Later names are that member's
    // parameters, whose ids are their 0-based positions (strColor 2, intX1 0). An unknown name
    // gets −1 and DISP_E_UNKNOWNNAME, while the known names still get their ids.
    for (const auto& c : cases) {
        std::vector<LPOLESTR> names;
        // The table is const while LPOLESTR is non-const, so each set of names is copied into
        // writable storage.
        std::vector<std::u16string> storage = c.names;
        for (auto& n : storage)
            names.push_back(n.data());
        // Prefilling with 77 shows that every slot is written, including those for unknown names.
        std::vector<MEMBERID> ids(names.size(), 77);
        EXPECT_EQ(info->GetIDsOfNames(names.data(), static_cast<UINT>(names.size()), ids.data()), c.hr);
        EXPECT_EQ(ids, c.ids);
    }

    qvcom::Bstr name, doc;
    ASSERT_EQ(info->GetDocumentation(5, name.put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "SetDrawLine");
    // DISPID_UNKNOWN asks for the interface's own name and doc string rather than a member's.
    ASSERT_EQ(info->GetDocumentation(DISPID_UNKNOWN, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "IFirst");
    EXPECT_EQ(doc.utf8(), "First interface");
    EXPECT_NE(info->GetDocumentation(99, name.put(), nullptr, nullptr, nullptr), S_OK);

    qvcom::ComPtr<ITypeInfo> classInfo;
    // A type info made from only a coclass reports no interface. described starts non-null so the
    // test sees it cleared.
    ASSERT_EQ(QvCreateTypeInfo(nullptr, &kClass, classInfo.put()), S_OK);
    const QvInterfaceDesc* described = &kSecond;
    const QvCoclassDesc* coclass = nullptr;
    ASSERT_EQ(classInfo->GetDescription(&described, &coclass), S_OK);
    EXPECT_EQ(described, nullptr);
    EXPECT_EQ(coclass, &kClass);
    // Passing both an interface and a coclass is refused.
    EXPECT_EQ(QvCreateTypeInfo(&kFirst, &kClass, classInfo.put()), E_INVALIDARG);
}

}  // namespace
