// The component registry file: finding it, reading it, and changing it.
// Writers hold an exclusive flock on "<file>.lock", re-read the file, and
// replace it by a fully written and synced temporary file beside it (rename),
// so readers never see half a file and concurrent writers lose nothing.
// Readers take no lock: they always see one complete version.
#include "registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "file_trust.h"
#include "qv/file_descriptor.h"

namespace qvcom::registry {

namespace {

// 64 << 20 bytes is 64 MiB, the cap named in the error texts; readText checks it against fstat and
// again while reading, in case the file grows between the two.
constexpr off_t kMaxFileBytes = 64 << 20;

// Each thread has its own copy, so the pointer QvRegLastError hands out is not changed by failures
// on other threads.
thread_local std::string threadLastError;

using qv::FileDescriptor;

// Records message as this thread's last error and passes hr through, so each failure path stays
// one return statement.
HRESULT fail(HRESULT hr, std::string message)
{
    setLastError(std::move(message));
    return hr;
}

// Reads errno at the moment of the call, so it has to be built before any further system call that
// may change errno.
std::string systemError(const std::string& path, const char* action)
{
    return "registry file " + path + ": " + action + ": " + std::strerror(errno);
}

// A set but empty HOME counts as unset; with neither a usable HOME nor a password entry, the
// registry path ends up relative to the current directory.
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return ".";
}

// Everything before the last slash: "/a/b/registry" gives "/a/b", "/registry" gives "/", and a
// bare "registry" gives ".".
std::string parentFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates each prefix that ends before a slash and then the whole folder, like mkdir -p: "/a/b"
// tries "/a", then "/a/b". Starting at 1 skips the empty prefix of an absolute path, and folders
// that already exist count as success.
bool makeFolders(const std::string& folder)
{
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/')
            continue;
        const std::string prefix = folder.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A missing file gives S_OK with empty text, which parses to an empty registry; text is cleared
// first so that no failure leaves earlier content in it.
HRESULT readText(const std::string& path, std::string& text)
{
    text.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return S_OK;
        return fail(REGDB_E_READREGDB, systemError(path, "cannot open"));
    }
    // Whoever can change the registry chooses the libraries this process loads.
    if (const std::string distrust = distrustReason(path); !distrust.empty())
        return fail(E_ACCESSDENIED, "registry file " + path + " is not trusted: " + distrust);
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        return fail(REGDB_E_READREGDB, systemError(path, "cannot read"));
    if (info.st_size > kMaxFileBytes)
        return fail(REGDB_E_READREGDB, "registry file " + path + ": larger than 64 MiB");
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(REGDB_E_READREGDB, systemError(path, "cannot read"));
        if (got == 0)
            return S_OK;
        // The file may have grown since fstat, so the running total is checked again before each
        // append.
        if (text.size() + got > static_cast<std::size_t>(kMaxFileBytes))
            return fail(REGDB_E_READREGDB, "registry file " + path + ": larger than 64 MiB");
        text.append(buffer, got);
    }
}

HRESULT parseText(const std::string& path, const std::string& text, Tree& tree)
{
    if (const auto error = parse(text, tree))
        return fail(REGDB_E_READREGDB, "registry file " + path + ", line " + std::to_string(error->line) +
                                           ": " + error->message);
    return S_OK;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// Writes text beside path and renames it over path.
HRESULT replaceFile(const std::string& path, const std::string& text)
{
    // mkostemp replaces the six X's in place with a unique suffix. The temporary file sits in the
    // registry's own folder because rename replaces atomically only within one file system.
    std::string temporary = path + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return fail(REGDB_E_WRITEREGDB, systemError(path, "cannot create a temporary file"));
    struct stat existing;
    // An existing file keeps its permission bits and a new one gets 0644; the fchmod below is
    // needed because mkostemp creates the file readable by its owner only.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    // Each step runs only when the one before succeeded, so errno tells the failing one.
    const bool replaced = ::fchmod(file.get(), mode) == 0 && writeAll(file.get(), text) &&
                          ::fsync(file.get()) == 0 && ::close(file.release()) == 0 &&
                          ::rename(temporary.c_str(), path.c_str()) == 0;
    // close is given file.release(), so the wrapper no longer owns the descriptor and it is closed
    // once even when close reports an error.
    if (!replaced) {
        // The message is built before unlink, which could overwrite the errno of the failing step;
        // unlink removes the temporary file whichever step failed.
        const std::string message = systemError(path, "cannot write");
        ::unlink(temporary.c_str());
        return fail(REGDB_E_WRITEREGDB, message);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    FileDescriptor folder(::open(parentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return S_OK;
}

// The registry as last parsed. The file is read again on every lookup and its
// text compared, which costs one read of a small file: timestamps and inode
// numbers could miss a change made within the file system's clock tick.
struct ParsedText {
    std::string text;
    std::shared_ptr<const Tree> tree;
};

}  // namespace

std::string filePath()
{
    // A set but empty QVCOM_REGISTRY falls through to the XDG and home locations.
    if (const char* path = std::getenv("QVCOM_REGISTRY"); path && *path)
        return path;
    // XDG says a relative XDG_DATA_HOME is invalid and is to be ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data) + "/qvcom/registry";
    return homeFolder() + "/.local/share/qvcom/registry";
}

HRESULT load(std::shared_ptr<const Tree>& tree)
{
    // Shared by all threads. The mutex guards only the cache and not the read or the parse, so two
    // threads may parse the same new text at once, and the later assignment wins.
    static std::mutex lock;
    static ParsedText last;

    const std::string path = filePath();
    std::string text;
    // Read outside the lock on every call; the trust check inside readText therefore runs every
    // time as well.
    const HRESULT read = readText(path, text);
    if (FAILED(read))
        return read;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // last.tree is null until the first successful parse, so the first call always parses,
        // even for an empty or missing file.
        if (last.tree && last.text == text) {
            tree = last.tree;
            return S_OK;
        }
    }
    // Parsing into a fresh tree, never into the cached one, leaves trees already handed out
    // unchanged; their holders keep them alive through the shared pointer after the cache moves
    // on.
    auto parsed = std::make_shared<Tree>();
    if (const HRESULT hr = parseText(path, text, *parsed); FAILED(hr))
        return hr;
    // Only a successful parse replaces the cache; a failed one returned above and left the
    // previous text and tree in place.
    const std::lock_guard<std::mutex> guard(lock);
    last = {std::move(text), parsed};
    tree = std::move(parsed);
    return S_OK;
}

HRESULT update(const std::function<HRESULT(Tree&)>& change)
{
    const std::string path = filePath();
    const std::string folder = parentFolder(path);
    // The folder has to exist before the lock file can be created beside the registry.
    if (!makeFolders(folder))
        return fail(REGDB_E_WRITEREGDB, systemError(path, ("cannot create folder " + folder).c_str()));
    const std::string lockPath = path + ".lock";
    // The lock is a separate file, so the registry itself can be replaced by rename while writers
    // stay serialised on the lock file.
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.get() < 0)
        return fail(REGDB_E_WRITEREGDB, systemError(lockPath, "cannot open the lock file"));
    int locked;
    // flock blocks until no other writer holds the lock; a signal interrupting the wait restarts
    // it.
    while ((locked = ::flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0)
        return fail(REGDB_E_WRITEREGDB, systemError(lockPath, "cannot lock"));

    // Re-read under the lock, so the change applies to the latest version written by any process,
    // not to an earlier load result.
    std::string before;
    HRESULT hr = readText(path, before);
    Tree tree;
    if (SUCCEEDED(hr))
        hr = parseText(path, before, tree);
    if (SUCCEEDED(hr))
        hr = change(tree);
    // A failed read, parse or change leaves the file untouched.
    if (FAILED(hr))
        return hr;
    const std::string after = serialize(tree);
    // The texts are equal only when the file already held serialize's own output: a hand-edited
    // file is rewritten in that form even by a change that alters nothing, and a missing file
    // (empty before) is created with just the header.
    if (after == before)
        return S_OK;
    return replaceFile(path, after);  // the lock is released after the rename
}

HRESULT getValue(std::string_view key, std::string_view valueName, std::string& data)
{
    // splitKeyPath rejects empty names, so an empty key and paths with leading, trailing or
    // doubled backslashes give E_INVALIDARG.
    const auto path = splitKeyPath(key);
    if (!path)
        return fail(E_INVALIDARG, "bad registry key path: " + std::string(key));
    std::shared_ptr<const Tree> tree;
    const HRESULT hr = load(tree);
    if (FAILED(hr))
        return hr;
    const Key* found = tree->find(*path);
    if (!found)
        return fail(REGDB_E_KEYMISSING, "registry key not found: " + std::string(key));
    // Value names match case-folded; an empty valueName selects the default value, shown as
    // "(default)" in the message.
    const auto value = found->values.find(foldName(valueName));
    if (value == found->values.end())
        return fail(REGDB_E_KEYMISSING, "registry value not found: " + std::string(key) + " " +
                                            (valueName.empty() ? "(default)" : std::string(valueName)));
    // second.second is the data; second.first is only the stored spelling of the name.
    data = value->second.second;
    return S_OK;
}

void setLastError(std::string message)
{
    threadLastError = std::move(message);
}

// The reference stays valid for the thread's life, but its contents change at the next
// setLastError on the same thread.
const std::string& lastError()
{
    return threadLastError;
}

}  // namespace qvcom::registry

namespace {

using namespace qvcom::registry;

// Reports a null or malformed key as E_INVALIDARG through hr and the thread's last error; hr is
// set in both cases, and callers test the optional.
std::optional<std::vector<std::string>> keyPath(const char* key, HRESULT& hr)
{
    auto path = key ? splitKeyPath(key) : std::nullopt;
    hr = path ? S_OK : E_INVALIDARG;
    if (!path)
        setLastError(std::string("bad registry key path: ") + (key ? key : "(null)"));
    return path;
}

}  // namespace

QVCOM_API HRESULT QvRegSetValue(const char* key, const char* valueName, const char* data)
{
    HRESULT hr;
    const auto path = keyPath(key, hr);
    if (!path)
        return hr;
    if (!data)
        return E_INVALIDARG;
    // The lambda runs under the file lock; create also makes missing parent keys, and a null
    // valueName sets the default value.
    return update([&](Tree& tree) {
        setValue(tree.create(*path), valueName ? valueName : "", data);
        return S_OK;
    });
}

QVCOM_API HRESULT QvRegGetValue(const char* key, const char* valueName, char** data)
{
    // *data is nulled before the other checks, so after this point every failure leaves the caller
    // a null rather than an old pointer.
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!key)
        return E_INVALIDARG;
    std::string text;
    const HRESULT hr = getValue(key, valueName ? valueName : "", text);
    if (FAILED(hr))
        return hr;
    *data = static_cast<char*>(std::malloc(text.size() + 1));
    if (!*data)
        return E_OUTOFMEMORY;
    std::memcpy(*data, text.c_str(), text.size() + 1);
    return S_OK;
}

QVCOM_API HRESULT QvRegCreateKey(const char* key)
{
    HRESULT hr;
    const auto path = keyPath(key, hr);
    if (!path)
        return hr;
    return update([&](Tree& tree) {
        tree.create(*path);
        return S_OK;
    });
}

QVCOM_API HRESULT QvRegDeleteKey(const char* key)
{
    HRESULT hr;
    const auto path = keyPath(key, hr);
    if (!path)
        return hr;
    return update([&](Tree& tree) {
        // A successful find means the parent exists, which Tree::remove requires; the path is not
        // empty since keyPath rejects empty names.
        const Key* found = tree.find(*path);
        if (!found) {
            setLastError(std::string("registry key not found: ") + key);
            return REGDB_E_KEYMISSING;
        }
        // Only keys without subkeys are deleted; a key's values go with it.
        if (!found->subkeys.empty()) {
            setLastError(std::string("registry key has subkeys: ") + key);
            return E_ACCESSDENIED;
        }
        tree.remove(*path);
        return S_OK;
    });
}

QVCOM_API const char* QvRegistryPath()
{
    // One buffer per thread, overwritten on each call, so the pointer is valid until this thread
    // calls again.
    thread_local std::string path;
    path = filePath();
    return path.c_str();
}

QVCOM_API const char* QvRegLastError()
{
    // Text of the last failure recorded on the calling thread, or empty if none was recorded
    // there.
    return lastError().c_str();
}
