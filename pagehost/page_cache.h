// Pages read, translated and compiled once, shared by the threads of the
// server and used again until the page file changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "page_include.h"
#include "script_engine.h"
#include "vbscript/ast.h"

namespace pagehost {

struct CompiledPage {
    std::string pageText;  // for the source line of an error
    std::string bytecode;  // the translated page, compiled by ScriptEngine::compile
    std::shared_ptr<const vbscript::Program> vbscript;  // set instead for a VBScript page
    std::vector<IncludedFile> includes;                 // the files its includes read
};

// Reads a page file with its includes (confined to siteRoot when given),
// translates and compiles it. Throws PageError naming pageName when a file
// cannot be read or the page cannot be translated or compiled.
std::shared_ptr<const CompiledPage> compilePage(
    const std::filesystem::path& file, const std::string& pageName, const ScriptLimits& limits,
    const std::optional<std::filesystem::path>& siteRoot = std::nullopt);

class PageCache {
public:
    // The compiled page, compiled anew when the file's size or modification
    // time, or that of a file it includes, differs from the cached one.
    // Failures are not cached.
    std::shared_ptr<const CompiledPage> get(
        const std::filesystem::path& file, const std::string& pageName, const ScriptLimits& limits,
        const std::optional<std::filesystem::path>& siteRoot = std::nullopt);

private:
    struct Entry {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        std::shared_ptr<const CompiledPage> page;
    };
    // Bounds the cache when a site has more pages (or names for them) than this.
    static constexpr std::size_t kMaxEntries = 1024;

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace pagehost
