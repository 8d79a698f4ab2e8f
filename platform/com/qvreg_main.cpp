// qvreg [-u] LIBRARY: registers (or with -u unregisters) an in-process server
// by calling its DllRegisterServer (or DllUnregisterServer).
// Exit status: 0 success, 1 the call failed, 2 usage error or unloadable library.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "qvcom/cpp.h"

namespace {

void printUsage(std::FILE* out)
{
    // The path is printed from QvRegistryPath, so the help shows the file this process would use.
    std::fprintf(out,
                 "Usage: qvreg [-u] LIBRARY\n"
                 "Registers the in-process automation server LIBRARY by calling its\n"
                 "DllRegisterServer; with -u unregisters it by calling DllUnregisterServer.\n"
                 "The library is recorded by its full path.\n"
                 "\n"
                 "Registry file in use: %s\n"
                 "(set by QVCOM_REGISTRY, else $XDG_DATA_HOME/qvcom/registry,\n"
                 "else ~/.local/share/qvcom/registry)\n"
                 "\n"
                 "Exit status: 0 success, 1 the server reported a failure,\n"
                 "2 usage error or a library that cannot be loaded.\n",
                 QvRegistryPath());
}

// The text of the thread's error information, or an empty string.
std::string errorInfoText()
{
    qvcom::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    qvcom::Bstr source, description;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    std::string text = source.utf8();
    // Joins source and description with ": " only when both are present.
    if (!text.empty() && !description.view().empty())
        text += ": ";
    return text + description.utf8();
}

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return 0;
        }
        // A second -u, a second library or any other option is a usage error; -h or --help exits 0
        // only if it is reached before such an error.
        if (std::strcmp(argv[i], "-u") == 0 && !unregister) {
            unregister = true;
        } else if (argv[i][0] != '-' && !library) {
            library = argv[i];
        } else {
            std::fprintf(stderr, "qvreg: unexpected argument %s\n", argv[i]);
            printUsage(stderr);
            return 2;
        }
    }
    if (!library) {
        printUsage(stderr);
        return 2;
    }

    char fullPath[PATH_MAX];
    // The library is resolved to its full path first, because the registry records it that way and
    // object creation loads only full paths.
    if (!realpath(library, fullPath)) {
        std::fprintf(stderr, "qvreg: cannot find %s: %s\n", library, std::strerror(errno));
        return 2;
    }
    // RTLD_LOCAL keeps the server's symbols private to it; RTLD_NOW fails here on unresolved
    // symbols instead of during registration.
    void* handle = dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "qvreg: cannot load %s: %s\n", fullPath, dlerror());
        return 2;
    }
    // The exported function name is chosen by -u; the same name appears in every message below.
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using EntryFunction = HRESULT (*)();
    auto function = reinterpret_cast<EntryFunction>(dlsym(handle, entry));
    if (!function) {
        std::fprintf(stderr, "qvreg: %s does not export %s\n", fullPath, entry);
        dlclose(handle);
        return 2;
    }

    // Initialises the runtime on this thread for the server's entry point, then clears the error
    // slot so that any error information afterwards comes from this call.
    CoInitialize(nullptr);
    SetErrorInfo(0, nullptr);
    const HRESULT hr = function();
    int status = 0;
    if (SUCCEEDED(hr)) {
        std::printf("%s in %s succeeded.\n", entry, fullPath);
    } else {
        // The code is printed as eight hexadecimal digits of its unsigned value.
        std::fprintf(stderr, "%s in %s failed: 0x%08X\n", entry, fullPath, static_cast<unsigned>(hr));
        // The server's error information says what it was doing; the registry's
        // own text says why that failed (for example a file it does not trust).
        if (const std::string text = errorInfoText(); !text.empty())
            std::fprintf(stderr, "%s\n", text.c_str());
        if (const char* registryError = QvRegLastError(); *registryError)
            std::fprintf(stderr, "last registry failure: %s\n", registryError);
        // Only a failing entry point gives status 1; load problems already returned 2 above.
        status = 1;
    }
    // The runtime is uninitialised before the library is closed, while the server's code is still
    // loaded.
    CoUninitialize();
    dlclose(handle);
    return status;
}
