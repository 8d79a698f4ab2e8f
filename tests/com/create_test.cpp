// Creation through the registry, with the fixture server library: by CLSID
// and ProgID, the failures and their error information, and unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

#include "com/fixture/fixture_server.h"
#include "qvcom/cpp.h"
#include "temp_registry.h"

namespace {

const std::string kClassKey = "CLSID\\" + qvcom::guidToString(CLSID_FixtureObject);

std::string takeErrorDescription()
{
    qvcom::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK)
        return "(none)";
    qvcom::Bstr description;
    info->GetDescription(description.put());
    return description.utf8();
}

bool fixtureLoaded()
{
    void* handle = dlopen(QVCOM_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

class Creation : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        registerFixture(QVCOM_FIXTURE_PATH);
        ASSERT_EQ(QvRegSetValue("qvFixture.Object\\Clsid", nullptr,
                                qvcom::guidToString(CLSID_FixtureObject).c_str()),
                  S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    void registerFixture(const std::string& path)
    {
        ASSERT_EQ(QvRegSetValue((kClassKey + "\\InprocServer32").c_str(), nullptr, path.c_str()), S_OK);
    }

    TempRegistry registry;
};

TEST_F(Creation, NestedInitialisationIsCounted)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    qvcom::ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.putVoid()),
              S_OK);   // still initialised once
}

TEST_F(Creation, ByClassIdAndByProgId)
{
    qvcom::ComPtr<IFixtureObject> direct;
    ASSERT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_ALL, IID_IFixtureObject,
                               direct.putVoid()),
              S_OK);
    EXPECT_EQ(direct->Answer(), 42);

    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(u"QVFIXTURE.object", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_FixtureObject);
    qvcom::ComPtr<IFixtureObject> byName;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFixtureObject,
                               byName.putVoid()),
              S_OK);
    EXPECT_NE(byName.get(), direct.get());   // a new object each time
    EXPECT_EQ(byName->Answer(), 42);

    qvcom::ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(CLSID_FixtureObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
}

TEST_F(Creation, FailuresCarryTheirCause)
{
    CLSID clsid = CLSID_FixtureObject;
    EXPECT_EQ(CLSIDFromProgID(u"qvFixture.Missing", &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(clsid == GUID_NULL);
    EXPECT_EQ(takeErrorDescription(), "Class not registered: qvFixture.Missing");

    ASSERT_EQ(QvRegSetValue("qvFixture.Broken\\Clsid", nullptr, "not a guid"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"qvFixture.Broken", &clsid), CO_E_CLASSSTRING);
    takeErrorDescription();

    const std::string gone = (registry.folder() / "removed" / "libgone.so").string();
    const struct {
        const char* name;
        std::string libraryPath;   // empty: the class is not registered at all
        IID iid;
        HRESULT hr;
        std::string descriptionStart;
    } cases[] = {
        {"unregistered class", "", IID_IUnknown, REGDB_E_CLASSNOTREG,
         "Class not registered: " + qvcom::guidToString(CLSID_FixtureObject)},
        {"library no longer there", gone, IID_IUnknown, CO_E_DLLNOTFOUND,
         "Cannot load server library " + gone},
        {"library without DllGetClassObject", QVCOM_LIBRARY_PATH, IID_IUnknown, CO_E_ERRORINDLL,
         "Server library " QVCOM_LIBRARY_PATH},
        {"interface the object lacks", QVCOM_FIXTURE_PATH, IID_IDispatch, E_NOINTERFACE,
         "Cannot create an object of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.libraryPath.empty())
            ASSERT_EQ(QvRegDeleteKey((kClassKey + "\\InprocServer32").c_str()), S_OK);
        else
            registerFixture(c.libraryPath);
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, c.iid, &object),
                  c.hr);
        EXPECT_EQ(object, nullptr);
        const std::string description = takeErrorDescription();
        EXPECT_EQ(description.substr(0, c.descriptionStart.size()), c.descriptionStart) << description;
    }
}

TEST_F(Creation, UninitialisedThreadCannotCreate)
{
    HRESULT hr = S_OK;
    void* object = reinterpret_cast<void*>(1);
    std::thread([&] {
        hr = CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    }).join();
    EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Creation, LibraryIsUnloadedOnceItAllowsIt)
{
    qvcom::ComPtr<IFixtureObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IFixtureObject,
                               object.putVoid()),
              S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(fixtureLoaded());   // an object is alive
    EXPECT_EQ(object->Answer(), 42);
    object.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(fixtureLoaded());

    // Loaded again on demand.
    ASSERT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IFixtureObject,
                               object.putVoid()),
              S_OK);
    EXPECT_EQ(object->Answer(), 42);
}

}  // namespace
