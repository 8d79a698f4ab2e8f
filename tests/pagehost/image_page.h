// The fixture of pages that use the real image object: the server library
// registered in a private registry, pages run by the pagehost program.
#pragma once

#include <gtest/gtest.h>

#include "pagehost_process.h"

namespace pagehost::testing {

class ImagePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(QV_SERVER_PATH))
            GTEST_SKIP() << QV_SERVER_PATH << " is not built";
        environment_ = {{"QVCOM_REGISTRY", (folder_.path() / "registry").string()}};
        const ProcessResult registered = runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH},
                                                    environment_);
        ASSERT_EQ(registered.exitCode, 0) << registered.out << registered.err;
    }

    ProcessResult run(const std::string& page, const std::vector<std::string>& extra = {})
    {
        const auto file = folder_.write("page.asp", page);
        std::vector<std::string> args = {"run", file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPagehost(args, environment_);
    }

    TempFolder folder_;
    std::map<std::string, std::string> environment_;
};

}  // namespace pagehost::testing
