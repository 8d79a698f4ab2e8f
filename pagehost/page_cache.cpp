// Compiling pages, and keeping them compiled.
#include "page_cache.h"

#include <fstream>
#include <sstream>

#include "asp_translate.h"
#include "page_error.h"
#include "vbscript_page.h"

namespace pagehost {

namespace {

// Reads the whole file as bytes; only a file that cannot be opened or a failed read throws, so an
// empty file gives empty text.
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

// False when any included file's modification time differs or can no longer be read, which forces
// a recompile.
bool includesUnchanged(const CompiledPage& page)
{
    for (const IncludedFile& included : page.includes) {
        std::error_code error;
        if (std::filesystem::last_write_time(included.file, error) != included.modified || error)
            return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<const CompiledPage> compilePage(const std::filesystem::path& file,
                                                const std::string& pageName, const ScriptLimits& limits,
                                                const std::optional<std::filesystem::path>& siteRoot)
{
    auto page = std::make_shared<CompiledPage>();
    // Includes are expanded first, so the language check and both compilers see the full page, and
    // page->includes lists the files to watch.
    page->pageText = expandIncludes(readPage(file, pageName), file, siteRoot, pageName, page->includes);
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
                                                   const std::string& pageName, const ScriptLimits& limits,
                                                   const std::optional<std::filesystem::path>& siteRoot)
{
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file, error);
    // file_size is skipped once last_write_time failed; either failure goes to compilePage, which
    // throws the read error, and nothing is cached.
    const auto size = error ? 0 : std::filesystem::file_size(file, error);
    if (error)
        return compilePage(file, pageName, limits, siteRoot);  // reports why it cannot be read

    // The NUL separator keeps path and name apart, so "a" with "bc" and "ab" with "c" give
    // different keys.
    std::string key = file.string();
    key += '\0';
    key += pageName;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(key);
        if (found != entries_.end() && found->second.modified == modified && found->second.size == size &&
            includesUnchanged(*found->second.page))
            return found->second.page;
    }
    // Compiled outside the lock: two threads may both compile a changed page once.
    auto page = compilePage(file, pageName, limits, siteRoot);
    const std::lock_guard<std::mutex> lock(mutex_);
    // A full cache is emptied whole before a new key goes in: at 1024 entries a new page leaves
    // just one entry, while replacing an existing key never clears.
    if (entries_.size() >= kMaxEntries && !entries_.count(key))
        entries_.clear();
    entries_[key] = Entry{modified, size, page};
    return page;
}

}  // namespace pagehost
