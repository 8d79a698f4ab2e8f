// Object creation: ProgID to CLSID, CLSID to server library through the
// registry, the process-wide table of loaded server libraries, class factories,
// and unloading what DllCanUnloadNow releases. Every failure also leaves error
// information that names the class and the cause.
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include "error_info.h"
#include "file_trust.h"
#include "qvcom/cpp.h"
#include "qvcom/errors.h"
#include "registry.h"
#include "threads.h"

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

// One loaded server library; entries stay in loadedLibraries() until CoFreeUnusedLibraries unloads
// them.
struct ServerLibrary {
    void* handle;
    GetClassObjectFunction getClassObject;
    CanUnloadNowFunction canUnloadNow;  // null: never unloaded
};

// Recursive because a server's DllGetClassObject, called under the lock so that
// its library cannot be unloaded meanwhile, may itself create objects.
std::recursive_mutex& libraryMutex()
{
    // Allocated once and never destroyed, so the lock stays usable from code that runs during
    // static destruction.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

// Library path as registered -> loaded library. Guarded by libraryMutex().
std::map<std::string, ServerLibrary>& loadedLibraries()
{
    static auto* table = new std::map<std::string, ServerLibrary>;
    return *table;
}

// Records error information for the calling thread and passes hr through, so each failure can be
// returned in one statement.
HRESULT failWith(HRESULT hr, const char* source, const std::string& description)
{
    qvcom::setErrorInfo(source, description);
    return hr;
}

std::string classKey(REFCLSID clsid)
{
    return "CLSID\\" + qvcom::guidToString(clsid);
}

// The class as people know it: its ProgID and CLSID when registered with one.
std::string className(REFCLSID clsid)
{
    std::string progId;
    // With a ProgID the name is the ProgID followed by the braced CLSID; without one, or when the
    // read fails, only the braced CLSID.
    if (SUCCEEDED(qvcom::registry::getValue(classKey(clsid) + "\\ProgID", "", progId)) && !progId.empty())
        return progId + " " + qvcom::guidToString(clsid);
    return qvcom::guidToString(clsid);
}

// Whoever can change a server library chooses the code this process runs: it is
// loaded only by its full path and when trusted (see file_trust.h).
HRESULT checkLibrary(const std::string& path, REFCLSID clsid)
{
    const std::string library = path + " of " + className(clsid);
    // path is not empty here, because CoGetClassObject reports an empty registered path as an
    // unregistered class before getting this far.
    if (path.front() != '/')
        return failWith(E_ACCESSDENIED, "CoGetClassObject",
                        "Server library " + library + " is not trusted: not a full path");
    // Checked before the trust test so that a missing file reports the system error from access
    // rather than a trust problem.
    if (::access(path.c_str(), F_OK) != 0)
        return failWith(CO_E_DLLNOTFOUND, "CoGetClassObject",
                        "Cannot load server library " + library + ": " + std::strerror(errno));
    if (const std::string distrust = qvcom::distrustReason(path); !distrust.empty())
        return failWith(E_ACCESSDENIED, "CoGetClassObject",
                        "Server library " + library + " is not trusted: " + distrust);
    return S_OK;
}

// Finds or loads the library; call with libraryMutex() held.
HRESULT serverLibrary(const std::string& path, REFCLSID clsid, ServerLibrary*& library)
{
    auto& table = loadedLibraries();
    // Keyed by the path as registered, so classes sharing one library load it once; a library
    // already loaded is not checked again.
    if (const auto it = table.find(path); it != table.end()) {
        library = &it->second;
        return S_OK;
    }
    if (const HRESULT hr = checkLibrary(path, clsid); FAILED(hr))
        return hr;
    // Clears any earlier dlerror text so the message read after a failed dlopen belongs to this
    // call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // server's symbols from resolving those of other libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return failWith(CO_E_DLLNOTFOUND, "CoGetClassObject",
                        "Cannot load server library " + path + " of " + className(clsid) + ": " +
                            (why ? why : "unknown error"));
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject) {
        // A library without DllGetClassObject is closed and not recorded, so a later request tries
        // to load it again.
        dlclose(handle);
        return failWith(CO_E_ERRORINDLL, "CoGetClassObject",
                        "Server library " + path + " of " + className(clsid) +
                            " does not export DllGetClassObject");
    }
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    // std::map nodes do not move on insert, so the returned pointer stays valid until
    // CoFreeUnusedLibraries erases the entry under the same lock.
    library = &table.emplace(path, ServerLibrary{handle, getClassObject, canUnloadNow}).first->second;
    return S_OK;
}

}  // namespace

QVCOM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid)
{
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    const std::string progId = qvcom::utf16ToUtf8(lpszProgID);
    std::string text;
    // Reads the default value of the ProgID's Clsid subkey; a missing key and E_INVALIDARG both
    // count as an unregistered class, while other failures carry the registry's own message.
    const HRESULT hr = qvcom::registry::getValue(progId + "\\Clsid", "", text);
    if (hr == REGDB_E_KEYMISSING || hr == E_INVALIDARG)
        return failWith(REGDB_E_CLASSNOTREG, "CLSIDFromProgID", "Class not registered: " + progId);
    if (FAILED(hr))
        return failWith(hr, "CLSIDFromProgID",
                        "Cannot read the registry for " + progId + ": " + qvcom::registry::lastError());
    const std::u16string wide = qvcom::utf8ToUtf16(text);
    // parseGuid writes only after the whole text matches, so on failure *lpclsid keeps the
    // GUID_NULL set above.
    if (FAILED(CLSIDFromString(wide.c_str(), lpclsid)))
        return failWith(CO_E_CLASSSTRING, "CLSIDFromProgID",
                        "Registry entry " + progId + "\\Clsid is not a class identifier: " + text);
    return S_OK;
}

QVCOM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                   void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    // Checked per thread before any registry access, so every thread that creates objects must
    // have called CoInitialize.
    if (!qvcom::threadInitialised())
        return failWith(CO_E_NOTINITIALIZED, "CoGetClassObject",
                        "CoInitialize has not been called on this thread");
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return failWith(REGDB_E_CLASSNOTREG, "CoGetClassObject",
                        "Only in-process servers are available: " + className(rclsid));
    std::string path;
    HRESULT hr = qvcom::registry::getValue(classKey(rclsid) + "\\InprocServer32", "", path);
    // A present but empty InprocServer32 value counts as not registered, the same as a missing
    // key.
    if (hr == REGDB_E_KEYMISSING || (SUCCEEDED(hr) && path.empty()))
        return failWith(REGDB_E_CLASSNOTREG, "CoGetClassObject",
                        "Class not registered: " + className(rclsid));
    if (FAILED(hr))
        return failWith(hr, "CoGetClassObject",
                        "Cannot read the registry for " + qvcom::guidToString(rclsid) + ": " +
                            qvcom::registry::lastError());

    // Held across the server's DllGetClassObject so CoFreeUnusedLibraries on another thread cannot
    // unload the library mid-call.
    std::lock_guard lock(libraryMutex());
    ServerLibrary* library = nullptr;
    hr = serverLibrary(path, rclsid, library);
    if (FAILED(hr))
        return hr;
    // Clears the thread's error slot so that afterwards threadHasError() tells whether the server
    // set its own; only when it did not is a generic message with the code added.
    SetErrorInfo(0, nullptr);
    hr = library->getClassObject(rclsid, riid, ppv);
    if (FAILED(hr) && !qvcom::threadHasError())
        qvcom::setErrorInfo("CoGetClassObject", "Server library " + path + " gives no class factory for " +
                                                    className(rclsid) + ": " + qvcom::hexCode(hr));
    return hr;
}

QVCOM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                   void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    qvcom::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.putVoid());
    if (FAILED(hr))
        return hr;
    // Same pattern as in CoGetClassObject: the factory's own error information, if any, is kept
    // instead of the generic one.
    SetErrorInfo(0, nullptr);
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    if (FAILED(hr) && !qvcom::threadHasError())
        qvcom::setErrorInfo("CoCreateInstance",
                            "Cannot create an object of " + className(rclsid) + ": " + qvcom::hexCode(hr));
    return hr;
}

QVCOM_API void CoFreeUnusedLibraries()
{
    std::lock_guard lock(libraryMutex());
    auto& table = loadedLibraries();
    for (auto it = table.begin(); it != table.end();) {
        // Only libraries that export DllCanUnloadNow and answer exactly S_OK are closed; S_FALSE
        // or any other code keeps them loaded.
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            // erase returns the next iterator, so the loop stays valid while removing entries.
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}
