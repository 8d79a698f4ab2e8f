// The component registry file: values, keys, case, escaping, damage and
// concurrent writers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvcom/cpp.h"
#include "temp_registry.h"

namespace {

// The value, or the failing HRESULT as text.
std::string get(const char* key, const char* name = nullptr)
{
    // data is only read when the call succeeds. The UTF-8 buffer is copied out and then released
    // with QvFreeUtf8. Failures become "error <hr>" so that a mismatch shows the HRESULT in the
    // test output.
    char* data = nullptr;
    const HRESULT hr = QvRegGetValue(key, name, &data);
    if (FAILED(hr))
        return "error " + std::to_string(hr);
    std::string out = data;
    QvFreeUtf8(data);
    return out;
}

// The text that get() returns when the key, the value or the whole file is absent.
std::string missing()
{
    return "error " + std::to_string(REGDB_E_KEYMISSING);
}

// A key path of the given number of levels: "k\\k\\...\\k".
std::string nestedKey(int levels)
{
    // For example, 3 levels gives "k\\k\\k", and 1 level or fewer gives just "k".
    std::string path = "k";
    for (int i = 1; i < levels; ++i)
        path += "\\k";
    return path;
}

TEST(Registry, SetGetAndOverwrite)
{
    TempRegistry registry;
    // Before anything is written there is no file, and a read reports a missing key rather than a
    // read error.
    EXPECT_EQ(get("CLSID\\{X}"), missing());  // no file yet
    ASSERT_EQ(QvRegSetValue("CLSID\\{X}\\InprocServer32", nullptr, "/lib/a.so"), S_OK);
    ASSERT_EQ(QvRegSetValue("CLSID\\{X}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
    // A null name and an empty name both mean the key's default value, so this replaces
    // "/lib/a.so".
    ASSERT_EQ(QvRegSetValue("CLSID\\{X}\\InprocServer32", "", "/lib/b.so"), S_OK);
    EXPECT_EQ(get("CLSID\\{X}\\InprocServer32"), "/lib/b.so");
    EXPECT_EQ(get("CLSID\\{X}\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(get("CLSID\\{X}\\InprocServer32", "Other"), missing());
    // Writing a nested key creates its parents, but they get no default value of their own.
    EXPECT_EQ(get("CLSID\\{X}"), missing());  // the parent exists but has no default value
    EXPECT_EQ(get("CLSID\\{Y}"), missing());
    // A key created with no values or subkeys can be deleted straight away.
    ASSERT_EQ(QvRegCreateKey("Empty\\Key"), S_OK);
    EXPECT_EQ(QvRegDeleteKey("Empty\\Key"), S_OK);
}

TEST(Registry, NamesMatchWithoutCaseAndKeepTheirSpelling)
{
    TempRegistry registry;
    // The second write spells the key and value name in capitals. Lookup ignores case, so the
    // write replaces "3.3", while the file keeps the spelling from the first write.
    ASSERT_EQ(QvRegSetValue("qvImage.qvImageObject\\Clsid", "Version", "3.3"), S_OK);
    ASSERT_EQ(QvRegSetValue("QVIMAGE.QVIMAGEOBJECT\\CLSID", "VERSION", "3.4"), S_OK);
    EXPECT_EQ(get("qvimage.qvimageobject\\clsid", "version"), "3.4");
    const std::string text = registry.contents();
    // In the file, a key is a bracketed line followed by "name"="value" lines, each ending in a
    // newline.
    EXPECT_NE(text.find("[qvImage.qvImageObject\\Clsid]\n\"Version\"=\"3.4\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("QVIMAGE"), std::string::npos);
}

// Every value, including control bytes, multibyte UTF-8, empty text and literal "\x41"/"\n"
// sequences, must come back unchanged through the file's escaping rather than being read as
// escapes.
TEST(Registry, ValuesMayHoldAnyCharacter)
{
    TempRegistry registry;
    const std::string values[] = {
        "quote \" backslash \\ [brackets] = @",
        "line\nbreak\r\ttab \x01\x1F\x7F",
        "\xE5\xAE\x8B\xE4\xBD\x93 \xF0\x9F\x98\x80",
        "",
        "\\x41 \\n literally",
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Each name holds a quote, an '=' and a trailing backslash, all characters that the line
        // syntax itself uses.
        const std::string name = "name \"" + std::to_string(i) + "\"=\\";
        // Spaces, brackets and '#' are ordinary characters in a key name; only a backslash
        // separates levels.
        ASSERT_EQ(QvRegSetValue("Odd\\Key [1] #2", name.c_str(), values[i].c_str()), S_OK);
    }
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::string name = "name \"" + std::to_string(i) + "\"=\\";
        EXPECT_EQ(get("Odd\\Key [1] #2", name.c_str()), values[i]);
    }
    // Key paths with an empty level (a doubled or leading backslash) or with a line break are
    // refused.
    EXPECT_EQ(QvRegSetValue("Bad\\\\Path", nullptr, "x"), E_INVALIDARG);
    EXPECT_EQ(QvRegSetValue("Bad\\Line\nBreak", nullptr, "x"), E_INVALIDARG);
    EXPECT_EQ(QvRegSetValue("\\Leading", nullptr, "x"), E_INVALIDARG);
}

TEST(Registry, KeysNestAtMost512Levels)
{
    TempRegistry registry;
    // 512 levels is the deepest path accepted; 513 is refused both when setting a value and when
    // creating a key.
    EXPECT_EQ(QvRegSetValue(nestedKey(512).c_str(), nullptr, "deepest"), S_OK);
    EXPECT_EQ(get(nestedKey(512).c_str()), "deepest");
    EXPECT_EQ(QvRegSetValue(nestedKey(513).c_str(), nullptr, "x"), E_INVALIDARG);
    EXPECT_EQ(QvRegCreateKey(nestedKey(513).c_str()), E_INVALIDARG);
}

TEST(Registry, DeleteRemovesOneKeyOnly)
{
    TempRegistry registry;
    ASSERT_EQ(QvRegSetValue("A\\B\\C", nullptr, "leaf"), S_OK);
    // A key that still has subkeys cannot be deleted, and its subtree stays readable.
    EXPECT_EQ(QvRegDeleteKey("A\\B"), E_ACCESSDENIED);
    EXPECT_EQ(get("A\\B\\C"), "leaf");
    // Delete matches names without case, as lookup does.
    EXPECT_EQ(QvRegDeleteKey("a\\b\\c"), S_OK);
    EXPECT_EQ(get("A\\B\\C"), missing());
    // A second delete reports the key missing. The parents can then be deleted one level at a
    // time.
    EXPECT_EQ(QvRegDeleteKey("A\\B\\C"), REGDB_E_KEYMISSING);
    EXPECT_EQ(QvRegDeleteKey("A\\B"), S_OK);
    EXPECT_EQ(QvRegDeleteKey("A"), S_OK);
    EXPECT_EQ(QvRegDeleteKey("Never\\There"), REGDB_E_KEYMISSING);
}

TEST(Registry, DamagedFileIsAnErrorWithItsLineAndStaysUnchanged)
{
    const struct {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"value before any key", "# comment\n\n@=\"x\"\n", 3},
        {"unterminated string", "[K]\n@=\"ok\"\n\"name\"=\"open\n", 3},
        {"unknown escape", "[K]\n\n\n@=\"a\\qb\"\n", 4},
        {"garbage line", "[K]\nnot a registry line\n", 2},
        {"empty key name", "[K]\n[A\\\\B]\n", 2},
        {"trailing text", "[K]\n@=\"a\" junk\n", 2},
        {"key nested a million levels deep", "[K]\n[" + nestedKey(1'000'000) + "]\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRegistry registry;
        // write replaces the whole file before any registry call reads it.
        registry.write(c.text);
        // A damaged file is a read error, REGDB_E_READREGDB, not a missing key.
        EXPECT_EQ(get("K"), "error " + std::to_string(REGDB_E_READREGDB));
        // Only the prefix, holding the path and the line, is compared; the rest of the message is
        // free text.
        const std::string expected = "registry file " + registry.path() + ", line " + std::to_string(c.line) +
                                     ": ";
        EXPECT_EQ(std::string(QvRegLastError()).substr(0, expected.size()), expected) << QvRegLastError();
        // Writes and deletes are refused too. The final check shows that the damaged text was not
        // rewritten.
        EXPECT_EQ(QvRegSetValue("K", nullptr, "new"), REGDB_E_READREGDB);
        EXPECT_EQ(QvRegDeleteKey("K"), REGDB_E_READREGDB);
        EXPECT_EQ(registry.contents(), c.text);
    }
}

// Lookups reuse the parsed file while its text stays the same; every version
// the file goes through must still be seen, however quickly it follows.
TEST(Registry, EachLookupSeesTheFileAsItIsNow)
{
    TempRegistry registry;
    const struct {
        const char* name;
        const char* text;  // nullptr: the file is removed
        std::string value;
    } versions[] = {
        {"first version", "[K]\n@=\"aaaa\"\n", "aaaa"},
        {"edited in place, same size", "[K]\n@=\"bbbb\"\n", "bbbb"},
        {"damaged", "[K]\n@=\"bbbb\n", "error " + std::to_string(REGDB_E_READREGDB)},
        {"mended", "[K]\n@=\"cccc\"\n", "cccc"},
        {"removed", nullptr, missing()},
        {"written again as before", "[K]\n@=\"cccc\"\n", "cccc"},
    };
    // The second version has the same length as the first, so the change must be seen even though
    // the size is unchanged. Each version is read immediately after it is written.
    for (const auto& v : versions) {
        SCOPED_TRACE(v.name);
        if (v.text)
            registry.write(v.text);
        else
            std::filesystem::remove(registry.path());
        // After removal the key reads as missing. Writing the earlier text again must be read
        // afresh.
        EXPECT_EQ(get("K"), v.value);
    }
}

TEST(Registry, PathComesFromTheEnvironment)
{
    TempRegistry registry;
    // TempRegistry has set QVCOM_REGISTRY, and that variable gives the path directly.
    EXPECT_EQ(QvRegistryPath(), registry.path());
    const std::string nested = (registry.folder() / "deeper" / "still" / "registry").string();
    setenv("QVCOM_REGISTRY", nested.c_str(), 1);
    // Writing creates any missing folders above the registry file.
    ASSERT_EQ(QvRegSetValue("K", nullptr, "v"), S_OK);  // creates the folders
    EXPECT_TRUE(std::filesystem::exists(nested));

    const char* home = std::getenv("HOME");
    // HOME is copied into a string because the setenv calls below may invalidate the pointer that
    // getenv returned.
    const std::string savedHome = home ? home : "";
    unsetenv("QVCOM_REGISTRY");
    setenv("XDG_DATA_HOME", "/data/home", 1);
    // Without QVCOM_REGISTRY the path is XDG_DATA_HOME/qvcom/registry. Without that as well, it is
    // HOME/.local/share/qvcom/registry.
    EXPECT_STREQ(QvRegistryPath(), "/data/home/qvcom/registry");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_STREQ(QvRegistryPath(), "/home/someone/.local/share/qvcom/registry");
    setenv("HOME", savedHome.c_str(), 1);
}

// Readers refuse a registry that group or others may write, so a writer must
// never make one, whatever the process's umask.
TEST(Registry, WrittenRegistryIsTrustedUnderAnyUmask)
{
    TempRegistry registry;
    const std::filesystem::path nested = registry.folder() / "made" / "registry";
    setenv("QVCOM_REGISTRY", nested.c_str(), 1);
    // With umask 0, nothing masks off group or other write bits, so only the writer's own modes
    // can keep them off. The previous mask is restored before any assertion can return early.
    const mode_t previous = umask(0);
    const HRESULT written = QvRegSetValue("K", nullptr, "v");
    umask(previous);
    ASSERT_EQ(written, S_OK);
    EXPECT_EQ(get("K"), "v") << QvRegLastError();
    for (const auto& made : {nested, nested.parent_path()}) {
        struct stat info;
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        // 022 selects the group-write and other-write bits. Both the file and the folder made for
        // it must have them clear.
        EXPECT_EQ(info.st_mode & 022, 0u) << made;
    }
}

// Two forked processes each write 150 distinct names into the same key at the same time.
// Afterwards all 300 must be readable.
TEST(Registry, ConcurrentWritersLoseNothing)
{
    TempRegistry registry;
    constexpr int kWriters = 2;
    constexpr int kValuesEach = 150;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        // fork makes the writers separate processes, each using the same QVCOM_REGISTRY path
        // inherited from the parent.
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            int failures = 0;
            for (int i = 0; i < kValuesEach; ++i) {
                const std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
                failures += FAILED(QvRegSetValue("Shared\\Key", name.c_str(), name.c_str()));
            }
            // _exit leaves the child without running the test framework's exit work. The status
            // says whether every write succeeded.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Counts names whose value equals the name itself; expected is 2 × 150 = 300.
    int found = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValuesEach; ++i) {
            const std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
            found += get("Shared\\Key", name.c_str()) == name;
        }
    EXPECT_EQ(found, kWriters * kValuesEach);
}

}  // namespace
