// A private registry file for one test: QVCOM_REGISTRY points into a fresh
// temporary folder, which goes away with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempRegistry {
public:
    TempRegistry()
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder for the owner only.
        // On failure the process stops rather than let the test use another registry.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvcom-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        path_ = (folder_ / "registry").string();
        // An earlier QVCOM_REGISTRY is kept for the destructor to restore; an empty earlier value
        // is treated as unset.
        if (const char* previous = std::getenv("QVCOM_REGISTRY"))
            previous_ = previous;
        setenv("QVCOM_REGISTRY", path_.c_str(), 1);
    }
    // Copying is deleted so the environment and the folder are restored and removed only once.
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;
    ~TempRegistry()
    {
        if (previous_.empty())
            unsetenv("QVCOM_REGISTRY");
        else
            setenv("QVCOM_REGISTRY", previous_.c_str(), 1);
        std::error_code ignored;
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& path() const { return path_; }
    const std::filesystem::path& folder() const { return folder_; }

    std::string contents() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Truncates and rewrites the whole file in binary mode, so the bytes land unchanged.
    void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

private:
    std::filesystem::path folder_;
    std::string path_;
    std::string previous_;
};
