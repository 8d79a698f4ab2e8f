// Type library registration from the type description data, with the keys
// the platform writes:
//   TypeLib\{LIBID}\<major>.<minor>           (default) help string, else name
//   TypeLib\{LIBID}\<major>.<minor>\0\linux64 (default) library path
//   TypeLib\{LIBID}\<major>.<minor>\FLAGS     (default) "0"
//   TypeLib\{LIBID}\<major>.<minor>\HELPDIR   (default) help folder
//   Interface\{IID}                           (default) interface name
//   Interface\{IID}\ProxyStubClsid32          (default) the automation marshaller's CLSID
//   Interface\{IID}\TypeLib                   (default) "{LIBID}", "Version" "<major>.<minor>"
// All keys of one registration are written (or removed) in one registry update.
#include <cstdio>
#include <string>
#include <vector>

#include "qvcom/cpp.h"
#include "registry.h"

namespace {

using qvcom::registry::Key;
using qvcom::registry::Tree;

constexpr const char* kAutomationMarshaller = "{00020424-0000-0000-C000-000000000046}";

struct TypeLibKeys {
    std::string library;  // TypeLib\{LIBID}
    std::string version;  // TypeLib\{LIBID}\<major>.<minor>
    std::string versionText;
};

TypeLibKeys typeLibKeys(const QvTypeLibDesc& lib)
{
    char version[16];
    std::snprintf(version, sizeof version, "%x.%x", lib.majorVersion, lib.minorVersion);
    TypeLibKeys keys;
    keys.library = "TypeLib\\" + qvcom::guidToString(*lib.libid);
    keys.versionText = version;
    keys.version = keys.library + "\\" + version;
    return keys;
}

std::string interfaceKey(const QvInterfaceDesc& item)
{
    return "Interface\\" + qvcom::guidToString(*item.iid);
}

bool validDescription(const QvTypeLibDesc* lib)
{
    if (!lib || !lib->libid || !lib->name || lib->interfaceCount < 0 ||
        (lib->interfaceCount > 0 && !lib->interfaces))
        return false;
    for (std::int32_t i = 0; i < lib->interfaceCount; ++i)
        if (!lib->interfaces[i] || !lib->interfaces[i]->iid || !lib->interfaces[i]->name)
            return false;
    return true;
}

void setDefault(Tree& tree, const std::string& key, const std::string& data)
{
    qvcom::registry::setValue(tree.create(*qvcom::registry::splitKeyPath(key)), "", data);
}

// Removes a key that exists and has no subkeys; anything else stays as it is.
void removeLeaf(Tree& tree, const std::string& key)
{
    const auto path = qvcom::registry::splitKeyPath(key);
    const Key* found = tree.find(*path);
    if (found && found->subkeys.empty())
        tree.remove(*path);
}

}  // namespace

QVCOM_API HRESULT RegisterTypeLib(const QvTypeLibDesc* ptlib, const char* libraryPath, const char* helpDir)
{
    if (!validDescription(ptlib) || !libraryPath)
        return E_INVALIDARG;
    const QvTypeLibDesc& lib = *ptlib;
    const TypeLibKeys keys = typeLibKeys(lib);
    const std::string libid = qvcom::guidToString(*lib.libid);
    return qvcom::registry::update([&](Tree& tree) {
        setDefault(tree, keys.version, lib.helpString && *lib.helpString ? lib.helpString : lib.name);
        setDefault(tree, keys.version + "\\0\\linux64", libraryPath);
        setDefault(tree, keys.version + "\\FLAGS", "0");
        setDefault(tree, keys.version + "\\HELPDIR", helpDir ? helpDir : "");
        for (std::int32_t i = 0; i < lib.interfaceCount; ++i) {
            const QvInterfaceDesc& item = *lib.interfaces[i];
            const std::string key = interfaceKey(item);
            setDefault(tree, key, item.name);
            setDefault(tree, key + "\\ProxyStubClsid32", kAutomationMarshaller);
            setDefault(tree, key + "\\TypeLib", libid);
            qvcom::registry::setValue(tree.create(*qvcom::registry::splitKeyPath(key + "\\TypeLib")),
                                      "Version", keys.versionText);
        }
        return S_OK;
    });
}

QVCOM_API HRESULT UnRegisterTypeLib(const QvTypeLibDesc* ptlib)
{
    if (!validDescription(ptlib))
        return E_INVALIDARG;
    const QvTypeLibDesc& lib = *ptlib;
    const TypeLibKeys keys = typeLibKeys(lib);
    return qvcom::registry::update([&](Tree& tree) {
        for (std::int32_t i = 0; i < lib.interfaceCount; ++i) {
            const std::string key = interfaceKey(*lib.interfaces[i]);
            removeLeaf(tree, key + "\\ProxyStubClsid32");
            removeLeaf(tree, key + "\\TypeLib");
            removeLeaf(tree, key);
        }
        for (const char* leaf : {"\\0\\linux64", "\\0", "\\FLAGS", "\\HELPDIR", ""})
            removeLeaf(tree, keys.version + leaf);
        // The library's key goes once no other version of it remains.
        const Key* library = tree.find(*qvcom::registry::splitKeyPath(keys.library));
        if (library && library->values.empty())
            removeLeaf(tree, keys.library);
        return S_OK;
    });
}
