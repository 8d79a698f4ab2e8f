// The interface's layout (slots and DISPIDs) and late binding's answers to
// clients that get a name, a count or a type wrong.
#include "object/server_fixture.h"
#include "qvcom/typedesc.h"

namespace qvtest {
namespace {

using DispatchTest = ServerTest;

// One expected member of the interface: its name, whether it is a method, a property getter or a
// property putter, its virtual table slot and its DISPID. A getter and putter pair, such as Width,
// shares one DISPID across two consecutive slots.
struct Slot {
    const char* name;
    QvMemberKind kind;
    // Index into the object's virtual table. The first member sits at 7, after the three IUnknown
    // and four IDispatch entries every dispatch interface starts with.
    int slot;
    // DISPIDs do not follow slot order: SetDrawRectangle at slot 44 carries 212, and 242 and 246
    // are absent.
    DISPID dispid;
};

// The published layout of IqvImageObject.
const Slot kLayout[] = {
    {"OnStartPage", QV_METHOD, 7, 201},      {"OnEndPage", QV_METHOD, 8, 202},
    {"Software", QV_PROPGET, 9, 203},        {"Author", QV_PROPGET, 10, 204},
    {"Version", QV_PROPGET, 11, 205},        {"Website", QV_PROPGET, 12, 206},
    {"Width", QV_PROPGET, 13, 207},          {"Width", QV_PROPPUT, 14, 207},
    {"Height", QV_PROPGET, 15, 208},         {"Height", QV_PROPPUT, 16, 208},
    {"SetBgStyle", QV_METHOD, 17, 209},      {"SetGradientStyle", QV_METHOD, 18, 210},
    {"SetDrawLine", QV_METHOD, 19, 211},     {"SetDrawText", QV_METHOD, 20, 213},
    {"SetLoadImage", QV_METHOD, 21, 214},    {"Close", QV_METHOD, 22, 215},
    {"SetHue", QV_METHOD, 23, 216},          {"SetSaturation", QV_METHOD, 24, 217},
    {"SetContrast", QV_METHOD, 25, 218},     {"SetGray", QV_METHOD, 26, 219},
    {"SetResizeTo", QV_METHOD, 27, 220},     {"CreateObject", QV_METHOD, 28, 221},
    {"SetBrightness", QV_METHOD, 29, 222},   {"SetDrawEllipse", QV_METHOD, 30, 223},
    {"SaveBmpToPage", QV_METHOD, 31, 224},   {"SavePngToPage", QV_METHOD, 32, 225},
    {"SaveGifToPage", QV_METHOD, 33, 226},   {"SaveJpgToPage", QV_METHOD, 34, 227},
    {"SaveBmpToFile", QV_PROPGET, 35, 228},  {"SavePngToFile", QV_PROPGET, 36, 229},
    {"SaveGifToFile", QV_PROPGET, 37, 230},  {"SaveJpgToFile", QV_PROPGET, 38, 231},
    {"SetFlipHorz", QV_METHOD, 39, 232},     {"SetFlipVert", QV_METHOD, 40, 233},
    {"SetRotate", QV_METHOD, 41, 234},       {"SetDarkness", QV_METHOD, 42, 235},
    {"SetDrawImage", QV_METHOD, 43, 236},    {"SetDrawRectangle", QV_METHOD, 44, 212},
    {"SetCutRectangle", QV_METHOD, 45, 237}, {"SetImageQuality", QV_METHOD, 46, 238},
    {"qvInvertColor", QV_METHOD, 47, 239},   {"qvAddColorNoise", QV_METHOD, 48, 240},
    {"qvAddMonoNoise", QV_METHOD, 49, 241},  {"qvSplitBlur", QV_METHOD, 50, 243},
    {"qvGaussianBlur", QV_METHOD, 51, 244},  {"qvMosaic", QV_METHOD, 52, 245},
    {"qvSplitlight", QV_METHOD, 53, 247},    {"qvTile", QV_METHOD, 54, 248},
    {"qvEmboss", QV_METHOD, 55, 249},        {"qvSolorize", QV_METHOD, 56, 250},
    {"qvPosterize", QV_METHOD, 57, 251},     {"qvTrace", QV_METHOD, 58, 252},
};

// Reads the layout back from the type information the object hands out and compares it entry by
// entry with kLayout. The members must therefore appear in the table's order, not merely as the
// same set.
TEST_F(DispatchTest, TypeDescriptionHasThePublishedLayout)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    qvcom::ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
    const QvInterfaceDesc* iface = nullptr;
    const QvCoclassDesc* coclass = nullptr;
    ASSERT_EQ(info->GetDescription(&iface, &coclass), S_OK);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(*iface->iid == IID_IqvImageObject);
    // The count is checked fatally first, so the loop can run to iface->memberCount without
    // indexing past either array.
    ASSERT_EQ(iface->memberCount, static_cast<int>(std::size(kLayout)));
    for (int i = 0; i < iface->memberCount; ++i) {
        const QvMemberDesc& m = iface->members[i];
        // Each mismatch is tagged with the member name, because Width and Height each appear twice
        // and an index alone is hard to read.
        EXPECT_STREQ(m.name, kLayout[i].name);
        EXPECT_EQ(m.kind, kLayout[i].kind) << m.name;
        EXPECT_EQ(m.vtableSlot, kLayout[i].slot) << m.name;
        EXPECT_EQ(m.dispid, kLayout[i].dispid) << m.name;
    }
}

// Lower-cases every name in kLayout and resolves it with GetIDsOfNames. Every name has at least
// one capital, so a lookup that matched only exact case would fail on each entry. Both Width
// entries must resolve to the shared 207.
TEST_F(DispatchTest, NamesResolveWithoutRegardToCase)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    for (const Slot& s : kLayout) {
        std::string lower = s.name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        qvcom::Bstr name{std::string_view(lower)};
        LPOLESTR names[] = {name.get()};
        DISPID id = 0;
        // Resolves one name with no parameter names and locale 0. GUID_NULL is the riid value
        // IDispatch requires for this call.
        EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << lower;
        EXPECT_EQ(id, s.dispid) << lower;
    }
}

// Calls members through raw virtual table slots, as a client compiled against the published layout
// would. A member moved to another slot fails here even if name lookup still finds it.
TEST_F(DispatchTest, VirtualTableSlotsReachTheirMembers)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    // The first pointer-sized word of a COM object is its virtual table pointer, so table[n] is
    // slot n of kLayout.
    void** table = *reinterpret_cast<void***>(object.get());
    using CreateFn = HRESULT (*)(IqvImageObject*);
    using PutLongFn = HRESULT (*)(IqvImageObject*, LONG);
    using GetLongFn = HRESULT (*)(IqvImageObject*, LONG*);
    using GetVariantFn = HRESULT (*)(IqvImageObject*, VARIANT*);

    // Slot 28 is CreateObject, and it must run first: the size members answer E_UNEXPECTED while
    // there is no picture, as the last assertion shows.
    ASSERT_EQ(reinterpret_cast<CreateFn>(table[28])(object.get()), S_OK);
    // Slots 14 and 16 are the Width and Height putters. Reading 123 and 45 back through slots 13
    // and 15 shows each getter and its putter reach the same value.
    ASSERT_EQ(reinterpret_cast<PutLongFn>(table[14])(object.get(), 123), S_OK);
    ASSERT_EQ(reinterpret_cast<PutLongFn>(table[16])(object.get(), 45), S_OK);
    LONG width = 0, height = 0;
    ASSERT_EQ(reinterpret_cast<GetLongFn>(table[13])(object.get(), &width), S_OK);
    ASSERT_EQ(reinterpret_cast<GetLongFn>(table[15])(object.get(), &height), S_OK);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 45);
    qvcom::Variant version;
    // Slot 11 is the Version getter, which returns its text as a BSTR inside a VARIANT.
    ASSERT_EQ(reinterpret_cast<GetVariantFn>(table[11])(object.get(), version.get()), S_OK);
    EXPECT_EQ(qvcom::utf16ToUtf8(version->bstrVal), "v3.3 ( build 20100315 )");
    // Slot 22 is Close. After it, the Width getter at slot 13 fails with E_UNEXPECTED because the
    // picture is gone.
    ASSERT_EQ(reinterpret_cast<CreateFn>(table[22])(object.get()), S_OK);
    EXPECT_EQ(reinterpret_cast<GetLongFn>(table[13])(object.get(), &width), E_UNEXPECTED);
}

// Sends deliberate client mistakes through IDispatch::Invoke by name. Each must get the specific
// DISP_E code a script host expects rather than a generic failure.
TEST_F(DispatchTest, WrongNamesCountsAndTypes)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    // A picture must exist so that the valid Width put succeeds and the remaining errors come from
    // dispatch, not from the missing picture.
    ASSERT_EQ(object->CreateObject(), S_OK);
    IDispatch* d = object.get();
    struct Case {
        const char* name;
        WORD flags;
        std::vector<Arg> args;
        HRESULT want;
    };
    // The cases cover: an unknown name; too many arguments (CreateObject takes none) and too few
    // (SetImageQuality takes one); a string that is not a number next to the numeric string "400",
    // which is accepted; a property get on a method and a put on a read-only property, both
    // DISP_E_MEMBERNOTFOUND; and SaveBmpToFile, a getter that needs its file name argument.
    const Case cases[] = {
        {"NoSuchMember", DISPATCH_METHOD, {}, DISP_E_UNKNOWNNAME},
        {"CreateObject", DISPATCH_METHOD, {1}, DISP_E_BADPARAMCOUNT},
        {"SetImageQuality", DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
        {"Width", DISPATCH_PROPERTYPUT, {"wide"}, DISP_E_TYPEMISMATCH},
        {"Width", DISPATCH_PROPERTYPUT, {"400"}, S_OK},
        {"CreateObject", DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"Software", DISPATCH_PROPERTYPUT, {"x"}, DISP_E_MEMBERNOTFOUND},
        {"SaveBmpToFile", DISPATCH_PROPERTYGET, {}, DISP_E_BADPARAMCOUNT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(invokeByName(d, c.name, c.flags, c.args).hr, c.want) << c.name;
    // The earlier put of "400" reads back as the number 400, so the string was converted, not just
    // accepted.
    EXPECT_EQ(invokeByName(d, "Width", DISPATCH_PROPERTYGET).number, 400);
}

// Puts a VT_R8 width through a raw Invoke and expects Automation-style rounding: 99.6 becomes 100,
// not 99 as truncation would give.
TEST_F(DispatchTest, CoercesArgumentsLikeAutomation)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    ASSERT_EQ(object->CreateObject(), S_OK);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_R8;
    arg.dblVal = 99.6;
    // A property put must name its single argument DISPID_PROPERTYPUT. DISPPARAMS here holds one
    // argument and one named argument, and both refer to that same argument.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &put, 1, 1};
    // 207 is Width's DISPID from kLayout. No result, exception information or argument error index
    // is requested.
    ASSERT_EQ(object->Invoke(207, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              S_OK);
    LONG width = 0;
    object->get_Width(&width);
    EXPECT_EQ(width, 100);
}

// Checks each interface a scripting host probes for, and that an unrelated one is refused.
TEST_F(DispatchTest, InterfacesAndErrorSupport)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IqvImageObject, &IID_ISupportErrorInfo,
                           &IID_IProvideClassInfo}) {
        qvcom::ComPtr<IUnknown> p;
        EXPECT_EQ(object->QueryInterface(*iid, p.putVoid()), S_OK) << qvcom::guidToString(*iid);
    }
    qvcom::ComPtr<IUnknown> none;
    // IClassFactory belongs to the class object, not to instances, so an instance must answer
    // E_NOINTERFACE.
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, none.putVoid()), E_NOINTERFACE);
    qvcom::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object.queryInterface(IID_ISupportErrorInfo, support), S_OK);
    // S_OK tells a client that failures of IqvImageObject members leave error information it can
    // fetch.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IqvImageObject), S_OK);
    qvcom::ComPtr<IProvideClassInfo> classInfo;
    ASSERT_EQ(object.queryInterface(IID_IProvideClassInfo, classInfo), S_OK);
    qvcom::ComPtr<ITypeInfo> info;
    // The class type information must describe the coclass, so its GUID is the CLSID rather than
    // the interface's IID.
    ASSERT_EQ(classInfo->GetClassInfo(info.put()), S_OK);
    GUID guid{};
    ASSERT_EQ(info->GetGuid(&guid), S_OK);
    EXPECT_TRUE(guid == CLSID_qvImageObject);
}

}  // namespace
}  // namespace qvtest
