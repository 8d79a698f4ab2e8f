// A registry that cannot be used: a page that creates an object fails with the
// registry's file and the reason (the page host does not crash), and so does
// registration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "pagehost_process.h"

namespace pagehost::testing {
namespace {

// Each case builds a registry that the page host must refuse, points QVCOM_REGISTRY at it and runs
// a page that creates an object; the run must exit with 1 and name the ProgID, the registry file
// and the case's reason.
TEST(RegistryTrust, PageFailsWithTheRegistrysFileAndReason)
{
    // Registration needs the object's server library, so the test is skipped in a build that lacks
    // it.
    if (!std::filesystem::exists(QV_SERVER_PATH))
        GTEST_SKIP() << QV_SERVER_PATH << " is not built";
    // The loop appends 999,999 "\k" parts to the first "k", giving a key path one million levels
    // deep, far beyond the 512 levels named in the expected reason.
    std::string deepKey = "k";
    for (int level = 1; level < 1'000'000; ++level)
        deepKey += "\\k";
    const struct {
        const char* name;
        std::string registryText;  // empty: the library registered by qvreg
        mode_t mode;
        std::string reason;
    } cases[] = {
        {"key nested a million levels deep", "[" + deepKey + "]\n", 0644,
         ", line 1: bad key path (empty name, control character or deeper than 512 levels)"},
        {"registry writable by group", "", 0664, " is not trusted: writable by group or others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::string registry = (folder.path() / "registry").string();
        const std::map<std::string, std::string> environment = {{"QVCOM_REGISTRY", registry}};
        // An empty registryText means a real qvreg run writes the registry, so this case checks a
        // valid file that is refused only because of its mode.
        if (c.registryText.empty()) {
            const ProcessResult registered = runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH},
                                                        environment);
            ASSERT_EQ(registered.exitCode, 0) << registered.err;
        } else {
            folder.write("registry", c.registryText);
        }
        // The mode is set after the file is written; 0664 gives the group the write permission
        // that the second case expects to be refused.
        ASSERT_EQ(chmod(registry.c_str(), c.mode), 0);
        const auto page = folder.write("page.asp",
                                       "<% var img = Server.CreateObject('qvImage.qvImageObject'); %>");

        const ProcessResult result = runPagehost({"run", page.string()}, environment);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("The ProgID \"qvImage.qvImageObject\" cannot be looked up"),
                  std::string::npos)
            << result.err;
        // The reason directly follows the file path in the message, which is why each expected
        // reason starts with a comma or a space.
        EXPECT_NE(result.err.find("registry file " + registry + c.reason), std::string::npos) << result.err;
    }
}

// qvreg must fail with exit code 1 on a registry that others may write, and it must leave the
// file's content as it was.
TEST(RegistryTrust, RegistrationRefusesARegistryOthersMayWrite)
{
    if (!std::filesystem::exists(QV_SERVER_PATH))
        GTEST_SKIP() << QV_SERVER_PATH << " is not built";
    const TempFolder folder;
    const auto registry = folder.write("registry", "[Other]\n@=\"kept\"\n");
    // Mode 0646 lets others write the file while the group may not.
    ASSERT_EQ(chmod(registry.c_str(), 0646), 0);
    const ProcessResult registered = runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH},
                                                {{"QVCOM_REGISTRY", registry.string()}});
    EXPECT_EQ(registered.exitCode, 1);
    EXPECT_NE(registered.err.find("registry file " + registry.string() +
                                  " is not trusted: writable by group or others"),
              std::string::npos)
        << registered.err;
    // The unchanged text shows that registration stopped before it wrote anything.
    EXPECT_EQ(readFile(registry), "[Other]\n@=\"kept\"\n");
}

}  // namespace
}  // namespace pagehost::testing
