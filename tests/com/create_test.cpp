// Creation through the registry, with the fixture server library: by CLSID
// and ProgID, the failures and their error information, and unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <thread>

#include "com/fixture/fixture_server.h"
#include "qvcom/cpp.h"
#include "temp_registry.h"

namespace {

// "CLSID\\" followed by the fixture's GUID string; tests add or delete its InprocServer32 subkey
// to choose which library creation loads.
const std::string kClassKey = "CLSID\\" + qvcom::guidToString(CLSID_FixtureObject);

// GetErrorInfo also empties the thread's slot, so each call takes the pending description at most
// once; "(none)" stands for an empty slot in comparisons.
std::string takeErrorDescription()
{
    qvcom::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK)
        return "(none)";
    qvcom::Bstr description;
    info->GetDescription(description.put());
    return description.utf8();
}

// RTLD_NOLOAD only finds a library that is already loaded and never loads one; the reference it
// takes is dropped at once, so the check itself does not keep the library in memory.
bool fixtureLoaded()
{
    void* handle = dlopen(QVCOM_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The registry member is constructed before SetUp runs, so each test registers the fixture, by
// CLSID and by the ProgID qvFixture.Object, into a fresh registry.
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
    // Balances the CoInitialize in SetUp.
    void TearDown() override { CoUninitialize(); }

    // Sets the default value of InprocServer32; a later call with another path replaces the
    // library that creation uses.
    void registerFixture(const std::string& path)
    {
        ASSERT_EQ(QvRegSetValue((kClassKey + "\\InprocServer32").c_str(), nullptr, path.c_str()), S_OK);
    }

    TempRegistry registry;
};

// A nested initialisation returns S_FALSE and needs its own CoUninitialize; after that, the thread
// is still initialised from SetUp.
TEST_F(Creation, NestedInitialisationIsCounted)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    qvcom::ComPtr<IUnknown> object;
    EXPECT_EQ(
        CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid()),
        S_OK);  // still initialised once
}

TEST_F(Creation, ByClassIdAndByProgId)
{
    qvcom::ComPtr<IFixtureObject> direct;
    ASSERT_EQ(
        CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_ALL, IID_IFixtureObject, direct.putVoid()),
        S_OK);
    EXPECT_EQ(direct->Answer(), 42);

    CLSID clsid = GUID_NULL;
    // The ProgID was registered as qvFixture.Object, so this lookup shows that the match ignores
    // case.
    ASSERT_EQ(CLSIDFromProgID(u"QVFIXTURE.object", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_FixtureObject);
    qvcom::ComPtr<IFixtureObject> byName;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFixtureObject, byName.putVoid()),
              S_OK);
    EXPECT_NE(byName.get(), direct.get());  // a new object each time
    EXPECT_EQ(byName->Answer(), 42);

    qvcom::ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(CLSID_FixtureObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
}

TEST_F(Creation, FailuresCarryTheirCause)
{
    // Starting from a non-null CLSID shows that the failed lookup writes GUID_NULL over it.
    CLSID clsid = CLSID_FixtureObject;
    EXPECT_EQ(CLSIDFromProgID(u"qvFixture.Missing", &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(clsid == GUID_NULL);
    EXPECT_EQ(takeErrorDescription(), "Class not registered: qvFixture.Missing");

    ASSERT_EQ(QvRegSetValue("qvFixture.Broken\\Clsid", nullptr, "not a guid"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"qvFixture.Broken", &clsid), CO_E_CLASSSTRING);
    // Only clears the slot so a stale description cannot reach the cases below.
    takeErrorDescription();

    // A path under a folder that is never created, so the library cannot be loaded.
    const std::string gone = (registry.folder() / "removed" / "libgone.so").string();
    // Cases run in order, and each rewrites or deletes the registration before creating; only the
    // start of each description is compared.
    const struct {
        const char* name;
        std::string libraryPath;  // empty: the class is not registered at all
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
        // A non-null sentinel proves that the failing call itself writes null.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, c.iid, &object), c.hr);
        EXPECT_EQ(object, nullptr);
        const std::string description = takeErrorDescription();
        EXPECT_EQ(description.substr(0, c.descriptionStart.size()), c.descriptionStart) << description;
    }
}

// Whoever can change the registry or a library it names chooses the code that
// runs, so both are used only when no one but their user or root can change them.
class Trust : public Creation {
protected:
    // Copies the fixture library into its own folder, with modes that neither group nor others can
    // write, and registers the copy. The tests can then change its modes without touching the
    // built library.
    void SetUp() override
    {
        Creation::SetUp();
        std::filesystem::create_directory(libraryFolder);
        std::filesystem::permissions(libraryFolder, std::filesystem::perms(0755));
        std::filesystem::copy_file(QVCOM_FIXTURE_PATH, library);
        std::filesystem::permissions(library, std::filesystem::perms(0755));
        registerFixture(library.string());
    }

    // The description of the failure, or "created" when an object came. The
    // library is unloaded again, so that the next creation checks it anew.
    std::string createOutcome(HRESULT& hr)
    {
        // The object is released and CoFreeUnusedLibraries called before the description is read,
        // so the library is unloaded and the next creation checks it again; hr comes back through
        // the reference.
        qvcom::ComPtr<IUnknown> object;
        hr = CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              object.putVoid());
        const bool created = object.get() != nullptr;
        object.reset();
        CoFreeUnusedLibraries();
        return created ? "created" : takeErrorDescription();
    }

    // Initialised after the base class, so registry already exists when these paths are built.
    const std::filesystem::path libraryFolder = registry.folder() / "lib";
    const std::filesystem::path library = libraryFolder / "libcopy.so";
};

// Each case changes one mode, creates, then restores the saved permissions so the next case starts
// trusted. Write access for group (0664) or others (0602) is refused. A folder writable by all but
// with the sticky bit (01777) is accepted, as are read-only files.
TEST_F(Trust, FilesAndFoldersWritableByOthersAreRefused)
{
    const std::string registryFile = registry.path();
    const std::string registryFolder = registry.folder().string();
    const std::string readRegistry = "Cannot read the registry for " +
                                     qvcom::guidToString(CLSID_FixtureObject) + ": registry file " +
                                     registryFile + " is not trusted: ";
    const std::string loadLibrary = "Server library " + library.string() + " of " +
                                    qvcom::guidToString(CLSID_FixtureObject) + " is not trusted: ";
    const struct {
        const char* name;
        std::filesystem::path changed;
        mode_t mode;
        HRESULT hr;
        std::string description;
    } cases[] = {
        {"registry writable by group", registryFile, 0664, E_ACCESSDENIED,
         readRegistry + "writable by group or others"},
        {"registry writable by others", registryFile, 0602, E_ACCESSDENIED,
         readRegistry + "writable by group or others"},
        {"registry in a folder writable by others", registryFolder, 0757, E_ACCESSDENIED,
         readRegistry + "its folder " + registryFolder + " is writable by group or others"},
        {"registry in a folder writable by all with the sticky bit", registryFolder, 01777, S_OK, "created"},
        {"registry read-only", registryFile, 0400, S_OK, "created"},
        {"library writable by group", library, 0775, E_ACCESSDENIED,
         loadLibrary + "writable by group or others"},
        {"library in a folder writable by group", libraryFolder, 0775, E_ACCESSDENIED,
         loadLibrary + "its folder " + libraryFolder.string() + " is writable by group or others"},
        {"library read-only", library, 0500, S_OK, "created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::filesystem::status(c.changed).permissions();
        ASSERT_EQ(chmod(c.changed.c_str(), c.mode), 0);
        HRESULT hr = S_OK;
        EXPECT_EQ(createOutcome(hr), c.description);
        EXPECT_EQ(hr, c.hr);
        std::filesystem::permissions(c.changed, before);
    }
}

// The symlink lies in a trusted folder, but the check follows it. Once the target's folder becomes
// 0777, creation is refused with that folder named. A bare file name is refused for not being a
// full path.
TEST_F(Trust, LinksAreJudgedByWhatTheyReach)
{
    const std::filesystem::path link = registry.folder() / "libalias.so";
    std::filesystem::create_symlink(library, link);
    registerFixture(link.string());
    HRESULT hr = S_OK;
    EXPECT_EQ(createOutcome(hr), "created");

    std::filesystem::permissions(libraryFolder, std::filesystem::perms(0777));
    const std::string description = createOutcome(hr);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_NE(description.find("its folder " + libraryFolder.string() + " is writable by group or others"),
              std::string::npos)
        << description;

    registerFixture("libcopy.so");
    EXPECT_EQ(createOutcome(hr), "Server library libcopy.so of " + qvcom::guidToString(CLSID_FixtureObject) +
                                     " is not trusted: not a full path");
    EXPECT_EQ(hr, E_ACCESSDENIED);
}

TEST_F(Trust, FilesOfAnotherUserAreRefused)
{
    // chown to another user needs root, so the test is skipped otherwise; uid 54321 stands for an
    // owner that is neither this user nor root.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kStranger = 54321;
    const std::string owned = "owned by user 54321, neither this user (0) nor root";
    const struct {
        const char* name;
        std::filesystem::path changed;
        std::string reason;
    } cases[] = {
        {"registry", registry.path(), "registry file " + registry.path() + " is not trusted: " + owned},
        {"registry folder", registry.folder(), "its folder " + registry.folder().string() + " is " + owned},
        {"library", library, "Server library " + library.string()},
        {"library folder", libraryFolder, "its folder " + libraryFolder.string() + " is " + owned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chown(c.changed.c_str(), kStranger, -1), 0);
        HRESULT hr = S_OK;
        const std::string description = createOutcome(hr);
        EXPECT_EQ(hr, E_ACCESSDENIED);
        EXPECT_NE(description.find(c.reason), std::string::npos) << description;
        EXPECT_NE(description.find(owned), std::string::npos) << description;
        // Gives the path back to uid 0, the running user, since the test only gets this far as
        // root.
        ASSERT_EQ(chown(c.changed.c_str(), 0, -1), 0);
    }
}

TEST_F(Creation, UninitialisedThreadCannotCreate)
{
    HRESULT hr = S_OK;
    void* object = reinterpret_cast<void*>(1);
    // The new thread never initialises, so creation must fail there and write null over the
    // sentinel.
    std::thread([&] {
        hr = CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    }).join();
    EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
}

// While an object is alive, CoFreeUnusedLibraries keeps the library loaded; once the object is
// released, the library is unloaded, and the next creation loads it again.
TEST_F(Creation, LibraryIsUnloadedOnceItAllowsIt)
{
    qvcom::ComPtr<IFixtureObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_FixtureObject, nullptr, CLSCTX_INPROC_SERVER, IID_IFixtureObject,
                               object.putVoid()),
              S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(fixtureLoaded());  // an object is alive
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
