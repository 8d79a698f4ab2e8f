// One page request, from the page file to the response: translation, the
// script run with the page objects, and the page objects' start and end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "page_cache.h"
#include "page_cache.h"
#include "page_objects.h"
#include "script_engine.h"

namespace pagehost {

struct PageRequest {
    std::filesystem::path pageFile;
    // How errors name the page ("/charts/bar.asp" when serving).
    std::string pageName;
    // Set when serving: Server.MapPath stays inside it.
    std::optional<std::filesystem::path> siteRoot;
    std::string method = "GET";
    std::string queryString;
    std::string form;  // an application/x-www-form-urlencoded body
    NameValueList serverVariables;
};

// Runs the page on the calling thread, which must have initialised the
// automation runtime. Every object the page created is given OnEndPage (if it
// took OnStartPage) and released before this returns, after an error too.
// Throws PageError for a page that cannot be read, translated or compiled and
// for a script error; the output written before the error is then dropped.
// With a cache, the page is compiled only when its file changed.
PageOutput runPage(const PageRequest& request, const ScriptLimits& limits, PageCache* cache = nullptr);

}  // namespace pagehost
