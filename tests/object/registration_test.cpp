// Server registration, the class factory and unloading.
#include "object/server_fixture.h"

namespace qvtest {
namespace {

using RegistrationTest = ServerTest;

// Reads a value from the private registry; a null name reads the key's default value. Any failure
// gives "<missing>", which the unregister test uses to check that keys are gone.
std::string value(const std::string& key, const char* name = nullptr)
{
    char* data = nullptr;
    if (FAILED(QvRegGetValue(key.c_str(), name, &data)))
        return "<missing>";
    std::string s = data;
    // The UTF-8 buffer is released here once copied into the returned string.
    QvFreeUtf8(data);
    return s;
}

const std::string kClsidKey = "CLSID\\{6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10}";

TEST_F(RegistrationTest, WritesTheClassEntries)
{
    // The resolved path is compared, so the entry must name the library by its canonical path.
    const std::string library = std::filesystem::canonical(QV_SERVER_PATH).string();
    struct Entry {
        std::string key;
        const char* name;
        std::string data;
    };
    // Each row is key, value name (null for the default value) and expected data; HELPDIR must be
    // the folder that holds the library.
    const Entry entries[] = {
        {kClsidKey, nullptr, "qvImageObject Object"},
        {kClsidKey + "\\InprocServer32", nullptr, library},
        {kClsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"qvImage.qvImageObject", nullptr, "qvImageObject Object"},
        {"qvImage.qvImageObject\\Clsid", nullptr, "{6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10}"},
        {kClsidKey + "\\ProgID", nullptr, "qvImage.qvImageObject"},
        {kClsidKey + "\\Version", nullptr, "3.3"},
        {kClsidKey + "\\TypeLib", nullptr, "{6F1C2A40-93D7-4E5B-8A21-3C7E5D9B0F10}"},
        {"TypeLib\\{6F1C2A40-93D7-4E5B-8A21-3C7E5D9B0F10}\\3.3\\HELPDIR", nullptr,
         std::filesystem::path(library).parent_path().string()},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(value(e.key, e.name), e.data) << e.key;
}

TEST_F(RegistrationTest, UnregisteringRemovesEverythingAndMayBeRepeated)
{
    // Unregistering twice must succeed both times, so keys that are already gone are not an error.
    EXPECT_EQ(callServerEntry("DllUnregisterServer"), S_OK);
    EXPECT_EQ(callServerEntry("DllUnregisterServer"), S_OK);
    for (const std::string& key :
         {kClsidKey, kClsidKey + "\\InprocServer32", std::string("qvImage.qvImageObject"),
          std::string("TypeLib\\{6F1C2A40-93D7-4E5B-8A21-3C7E5D9B0F10}")})
        EXPECT_EQ(value(key), "<missing>") << key;
    CLSID clsid{};
    // With the keys gone the ProgID no longer resolves, which is what create() relies on.
    EXPECT_EQ(CLSIDFromProgID(kQvImageProgId, &clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(RegistrationTest, RegistryThatCannotBeWrittenGivesFail)
{
    const std::string blocker = dir_.file("plain-file");
    // Creates an empty plain file; a registry path below it cannot be created, because a file
    // cannot contain entries.
    std::fclose(std::fopen(blocker.c_str(), "w"));
    const std::string unwritable = blocker + "/registry";
    // Replaces the registry path set by ServerTest::SetUp; TearDown unsets the variable
    // afterwards.
    setenv("QVCOM_REGISTRY", unwritable.c_str(), 1);
    EXPECT_EQ(callServerEntry("DllRegisterServer"), E_FAIL);
    qvcom::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    qvcom::Bstr description;
    info->GetDescription(description.put());
    // The failure must leave a non-empty description in the thread's error information.
    EXPECT_NE(description.utf8(), "");
}

TEST_F(RegistrationTest, CreatedByProgIdAnswersSoftware)
{
    qvcom::ComPtr<IqvImageObject> object = create();
    ASSERT_TRUE(object);
    qvcom::Variant software;
    ASSERT_EQ(object->get_Software(software.get()), S_OK);
    ASSERT_EQ(software->vt, VT_BSTR);
    // Software comes back as a BSTR variant holding qvImage.
    EXPECT_EQ(qvcom::utf16ToUtf8(software->bstrVal), "qvImage");
}

// Loads the server library itself so DllGetClassObject and DllCanUnloadNow can be called directly;
// the handle stays open for the whole test, so counts kept by the server persist between calls.
class FactoryTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        library_ = dlopen(QV_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library_);
        getClassObject_ = reinterpret_cast<GetClassObject>(dlsym(library_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<ServerEntry>(dlsym(library_, "DllCanUnloadNow"));
        ASSERT_TRUE(getClassObject_ && canUnloadNow_);
    }
    void TearDown() override
    {
        dlclose(library_);
        ServerTest::TearDown();
    }
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    void* library_ = nullptr;
    GetClassObject getClassObject_ = nullptr;
    ServerEntry canUnloadNow_ = nullptr;
};

TEST_F(FactoryTest, OtherClassIdsAreNotAvailable)
{
    // Seeded with a non-null value so the test shows that a refused request writes null to the out
    // pointer.
    void* p = reinterpret_cast<void*>(1);
    // An interface id passed as the class id, which the factory must not serve.
    EXPECT_EQ(getClassObject_(IID_IqvImageObject, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
}

TEST_F(FactoryTest, CreateInstanceResults)
{
    qvcom::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(CLSID_qvImageObject, IID_IClassFactory, factory.putVoid()), S_OK);
    qvcom::ComPtr<IUnknown> object;
    // A null out pointer gives E_POINTER, an outer object gives CLASS_E_NOAGGREGATION, and an
    // unsupported interface gives E_NOINTERFACE and leaves the pointer null.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IqvImageObject, nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(factory.get(), IID_IDispatch, object.putVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, object.putVoid()), E_NOINTERFACE);
    EXPECT_FALSE(object);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.putVoid()), S_OK);
    EXPECT_TRUE(object);
}

TEST_F(FactoryTest, CanUnloadOnlyWhenNothingIsAlive)
{
    // Nothing is alive yet, so the library may unload; a live factory, a live object or a lock
    // each keeps it loaded.
    EXPECT_EQ(canUnloadNow_(), S_OK);
    qvcom::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(CLSID_qvImageObject, IID_IClassFactory, factory.putVoid()), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    qvcom::ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.putVoid()), S_OK);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    object.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);

    ASSERT_EQ(getClassObject_(CLSID_qvImageObject, IID_IClassFactory, factory.putVoid()), S_OK);
    // The lock outlives the factory pointer, and a later factory releases it with LockServer(0).
    factory->LockServer(1);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    ASSERT_EQ(getClassObject_(CLSID_qvImageObject, IID_IClassFactory, factory.putVoid()), S_OK);
    factory->LockServer(0);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
}  // namespace qvtest
