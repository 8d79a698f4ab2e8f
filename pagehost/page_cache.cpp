// Compiling pages, and keeping them compiled.
#include "page_cache.h"

#include <fstream>
#include <sstream>

#include "asp_translate.h"
#include "page_error.h"
#include "vbscript_page.h"

namespace pagehost {

namespace {

std::string readPage(const std::filesystem::path& file, const std::string& pageName)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad())
        throw PageError(pageName, 0, "", "The page file \"" + file.string() + "\" cannot be read");
    return std::move(text).str();
}

}  // namespace

std::shared_ptr<const CompiledPage> compilePage(const std::filesystem::path& file,
                                                const std::string& pageName,
                                                const ScriptLimits& limits)
{
    auto page = std::make_shared<CompiledPage>();
    page->pageText = readPage(file, pageName);
    if (pageLanguage(page->pageText, limits.defaultLanguage, pageName) == ScriptLanguage::VBScript) {
        page->vbscript = compileVBScriptPage(page->pageText, pageName);
        return page;
    }
    const std::string script = translatePage(page->pageText, pageName);
    ScriptEngine compiler(limits);
    page->bytecode = compiler.compile(script, pageName, page->pageText);
    return page;
}

std::shared_ptr<const CompiledPage> PageCache::get(const std::filesystem::path& file,
                                                   const std::string& pageName,
                                                   const ScriptLimits& limits)
{
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file, error);
    const auto size = error ? 0 : std::filesystem::file_size(file, error);
    if (error)
        return compilePage(file, pageName, limits);  // reports why the file cannot be read

    std::string key = file.string();
    key += '\0';
    key += pageName;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(key);
        if (found != entries_.end() && found->second.modified == modified &&
            found->second.size == size)
            return found->second.page;
    }
    // Compiled outside the lock: two threads may both compile a changed page once.
    auto page = compilePage(file, pageName, limits);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kMaxEntries && !entries_.count(key))
        entries_.clear();
    entries_[key] = Entry{modified, size, page};
    return page;
}

}  // namespace pagehost
