// Server-side includes in pages of both languages: expansion, nesting, the
// site's confinement and the page cache seeing an included file change.
#include <gtest/gtest.h>

#include <thread>

#include "apartment.h"
#include "page.h"
#include "page_error.h"
#include "pagehost_process.h"

namespace pagehost::testing {
namespace {

// Each test writes its files under folder_ and runs pages from its "site" subfolder, so anything
// outside "site" is outside the site's root.
class Includes : public ::testing::Test {
protected:
    // Page file, page name and site root all point into folder_/site; for example "pages/vb.asp"
    // becomes the page name "/pages/vb.asp". The Apartment is held for the whole runPage call.
    PageOutput run(const std::string& page, PageCache* cache = nullptr)
    {
        PageRequest request;
        request.pageFile = folder_.path() / "site" / page;
        request.pageName = "/" + page;
        request.siteRoot = folder_.path() / "site";
        const Apartment apartment;
        return runPage(request, ScriptLimits{}, cache);
    }

    TempFolder folder_;
};

// vb.asp reaches greet.inc by a virtual path from the site root, and greet.inc then reaches
// names.inc by a file path next to itself, so "who" comes from the nested include. The plain HTML
// comment passes through unchanged. js.asp uses an upper-case directive with no spaces and a path
// relative to its own folder.
TEST_F(Includes, FileAndVirtualInBothLanguages)
{
    folder_.write("site/lib/greet.inc", "<% Function Greet(n)\nGreet = \"hi \" & n\nEnd Function %>"
                                        "<!-- #include file=\"names.inc\" -->");
    folder_.write("site/lib/names.inc", "<% Dim who : who = \"vb\" %>");
    folder_.write("site/lib/helper.js", "<% function twice(n) { return 2 * n; } %>");
    folder_.write("site/pages/vb.asp", "<%@ Language=VBScript %><!-- #include virtual=\"/lib/greet.inc\" -->"
                                       "[<%= Greet(who) %>]<!-- an ordinary comment -->");
    folder_.write("site/pages/js.asp", "<!--#INCLUDE FILE=\"../lib/helper.js\"-->[<%= twice(21) %>]");
    EXPECT_EQ(run("pages/vb.asp").body, "[hi vb]<!-- an ordinary comment -->");
    EXPECT_EQ(run("pages/js.asp").body, "[42]");
}

// Inside a script block the directive is only the text of a string. Its length is 30, the
// characters of <!-- #include file="x.inc" --> with the doubled quotes read as one, not the 8 of
// "included".
TEST_F(Includes, DirectiveInsideAScriptBlockIsCode)
{
    folder_.write("site/x.inc", "included");
    folder_.write("site/page.asp",
                  "<%@ Language=VBScript %><% s = \"<!-- #include file=\"\"x.inc\"\" -->\" %><%= Len(s) %>");
    EXPECT_EQ(run("page.asp").body, "30");
}

// Escaping by "..", a file that does not exist and a page including itself must each throw
// PageError. The error gives the directive's line, which is 2 for escape.asp because of the
// leading "a\n".
TEST_F(Includes, RefusedIncludes)
{
    folder_.write("outside.inc", "secret");
    folder_.write("site/escape.asp", "a\n<!-- #include file=\"../outside.inc\" -->");
    folder_.write("site/missing.asp", "<!-- #include file=\"none.inc\" -->");
    folder_.write("site/self.asp", "<!-- #include file=\"self.asp\" -->");
    const struct {
        const char* page;
        int line;
        const char* text;
    } cases[] = {
        {"escape.asp", 2, "outside the site's folder"},
        {"missing.asp", 1, "cannot be read"},
        {"self.asp", 1, "includes itself"},
    };
    // A run that returns instead of throwing counts as a failure for that case.
    for (const auto& c : cases) {
        try {
            run(c.page);
            ADD_FAILURE() << c.page << " ran";
        } catch (const PageError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

// The same PageCache serves both runs, so the second one must notice that part.inc changed.
TEST_F(Includes, CacheCompilesAgainWhenAnIncludedFileChanges)
{
    const auto included = folder_.write("site/part.inc", "one");
    folder_.write("site/page.asp", "<!-- #include file=\"part.inc\" -->");
    PageCache cache;
    EXPECT_EQ(run("page.asp", &cache).body, "one");
    // Moving the time two seconds on keeps the rewrite from carrying the same modification time as
    // the first version.
    folder_.write("site/part.inc", "two");
    std::filesystem::last_write_time(included,
                                     std::filesystem::last_write_time(included) + std::chrono::seconds(2));
    EXPECT_EQ(run("page.asp", &cache).body, "two");
}

}  // namespace
}  // namespace pagehost::testing
