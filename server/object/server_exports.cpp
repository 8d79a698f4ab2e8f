// The four entry points of the in-process server.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "object/class_factory.h"
#include "object/interface_table.h"
#include "object/server_counts.h"
#include "qvImage/IqvImageObject.h"
#include "qvcom/cpp.h"
#include "qvcom/errors.h"

using qvobject::serverCounts;

namespace {

// Every failed registry write throws this one message, so the error gives no hint of which key
// failed.
constexpr const char* kRegistryError = "Error creating system registry entry";

// dladdr on a function defined in this library names the shared object that holds it. canonical
// then resolves links and relative parts, falling back to the raw name if that fails. An empty
// string means dladdr found nothing.
std::string libraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qvobject::imageObjectFactory), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

// With no subkey this gives "CLSID\\" plus the class GUID; clsidKey("ProgID") appends "\\ProgID"
// to that.
std::string clsidKey(const std::string& sub = {})
{
    std::string key = "CLSID\\" + qvcom::guidToString(CLSID_qvImageObject);
    return sub.empty() ? key : key + "\\" + sub;
}

void setValue(const std::string& key, const char* name, const std::string& data)
{
    if (FAILED(QvRegSetValue(key.c_str(), name, data.c_str())))
        throw qv::Error(kRegistryError);
}

// Registers the type library first, then writes the keys one at a time. A failure throws at once
// and leaves every key already written in place.
void writeRegistration()
{
    const std::string path = libraryPath();
    if (path.empty())
        throw qv::Error("Cannot find the server library's own path");
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (FAILED(RegisterTypeLib(&qvobject::typeLibrary(), path.c_str(), folder.c_str())))
        throw qv::Error("Cannot register the type library");

    const QvTypeLibDesc& lib = qvobject::typeLibrary();
    // The version key is built from the library's own version fields, so a major version of 3 and
    // a minor of 1 would give "3.1".
    const std::string version = std::to_string(lib.majorVersion) + "." + std::to_string(lib.minorVersion);
    setValue(clsidKey(), nullptr, qvobject::kClassDescription);
    setValue(clsidKey("InprocServer32"), nullptr, path);
    setValue(clsidKey("InprocServer32"), "ThreadingModel", "Apartment");
    setValue(qvobject::kProgId, nullptr, qvobject::kClassDescription);
    setValue(std::string(qvobject::kProgId) + "\\Clsid", nullptr, qvcom::guidToString(CLSID_qvImageObject));
    setValue(clsidKey("ProgID"), nullptr, qvobject::kProgId);
    setValue(clsidKey("Version"), nullptr, version);
    setValue(clsidKey("TypeLib"), nullptr, qvcom::guidToString(*lib.libid));
}

}  // namespace

// *ppv is cleared before the class check, so a caller never sees an old pointer on failure; only
// CLSID_qvImageObject is served.
QVCOM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(rclsid == CLSID_qvImageObject))
        return CLASS_E_CLASSNOTAVAILABLE;
    return qvobject::imageObjectFactory().QueryInterface(riid, ppv);
}

// The server may unload only when there are no live objects, no server locks and no outstanding
// factory references.
QVCOM_API HRESULT DllCanUnloadNow()
{
    const bool idle = serverCounts().liveObjects.load() == 0 && serverCounts().factoryReferences.load() == 0;
    return idle ? S_OK : S_FALSE;
}

// Any exception from registration is turned into error info and E_FAIL.
QVCOM_API HRESULT DllRegisterServer()
{
    try {
        writeRegistration();
        return S_OK;
    } catch (const std::exception& e) {
        qvcom::setErrorInfo(qvobject::kSource, e.what());
        return E_FAIL;
    }
}

QVCOM_API HRESULT DllUnregisterServer()
{
    // Each deletion removes one key and ignores its result, leaves first.
    const HRESULT typeLib = UnRegisterTypeLib(&qvobject::typeLibrary());
    const std::string progId = qvobject::kProgId;
    for (const std::string& key : {clsidKey("TypeLib"), clsidKey("Version"), clsidKey("ProgID"),
                                   progId + "\\Clsid", progId, clsidKey("InprocServer32"), clsidKey()})
        QvRegDeleteKey(key.c_str());
    // A type library that was never registered counts as success, so unregistering twice still
    // returns S_OK; only other type library failures return E_FAIL.
    return FAILED(typeLib) && typeLib != TYPE_E_LIBNOTREGISTERED ? E_FAIL : S_OK;
}
