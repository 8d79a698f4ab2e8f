// The page translator, run through the script engine: what a page writes, and
// that every page line stays on its script line.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <string>

#include "asp_translate.h"
#include "page_error.h"
#include "script_engine.h"
#include "script_strings.h"

namespace pagehost {
namespace {

// Runs a page with a stand-in for the page writer that collects the text.
std::string output(const std::string& page)
{
    ScriptEngine engine(ScriptLimits{});
    duk_context* ctx = engine.context();
    // The callback is a lambda with no captures, so it converts to a C function pointer and cannot
    // capture a local; the text goes into this static string instead. The string is cleared on
    // each call so one page's output never shows up in the next.
    static std::string collected;
    collected.clear();
    duk_push_c_function(
        ctx,
        [](duk_context* c) -> duk_ret_t {
            // Null and undefined arguments add nothing, which is what gives "[][]" for the
            // NullAndUndefinedWriteNothing case.
            if (!duk_is_undefined(c, 0) && !duk_is_null(c, 0))
                collected += scriptStringToUtf8(c, 0);
            return 0;
        },
        1);
    // The collected text comes only through this global, so it must be registered before run;
    // without it the translated page has nowhere to write.
    duk_put_global_string(ctx, kPageWriteFunction);
    // The page name given here is the one that PageError::page() and the "test.asp, line N"
    // message report in the line tests below.
    engine.run(translatePage(page, "test.asp"), "test.asp", page);
    return collected;
}

int lineCount(const std::string& text)
{
    // Counts '\n' plus one, so "" is 1 line and "a\n" is 2; a lone '\r' adds no line, and no case
    // here needs it to.
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The name is used as the gtest name through the lambda in the instantiation, so it must use only
// letters, digits and underscores.
struct PageCase {
    const char* name;
    std::string page;
    std::string expected;
};

// Lets gtest print only the case name in a failure, rather than the page bytes.
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class TranslateOutput : public testing::TestWithParam<PageCase> {};

TEST_P(TranslateOutput, WritesWhatThePageSays)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(output(c.page), c.expected);
    const std::string script = translatePage(c.page, "test.asp");
    // rfind(bom, 0) == 0 is a starts-with test, so a leading byte-order mark is cut before
    // counting: "\xEF\xBB\xBFhi" is compared as "hi", 1 line against 1. Equal counts keep every
    // page line on the same script line, which the error tests depend on.
    EXPECT_EQ(lineCount(script), lineCount(c.page.substr(c.page.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0)));
}

// In LoopAcrossBlocks, the newline after each "%>" stays literal text inside the loop, so each
// pass writes "\n<li>i</li>\n". Whitespace-only text after the last block writes nothing, while
// any other trailing text is kept.
INSTANTIATE_TEST_SUITE_P(
    Pages, TranslateOutput,
    testing::Values(
        PageCase{"LiteralOnly", "<html>\n  <p>\"quoted\" \\ back</p>\n</html>\n",
                 "<html>\n  <p>\"quoted\" \\ back</p>\n</html>\n"},
        PageCase{"CrLfAndLoneCr", "a\r\nb\rc\td\x01", "a\r\nb\rc\td\x01"},
        PageCase{"Utf8Text", "π ≈ 3.14 宋体 \xF0\x9F\x98\x80\xE2\x80\xA8x",
                 "π ≈ 3.14 宋体 \xF0\x9F\x98\x80\xE2\x80\xA8x"},
        PageCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFhi", "hi"},
        PageCase{"Expression", "x=<%= 6 * 7 %>;s=<%=\"a\" + 'b'%>", "x=42;s=ab"},
        PageCase{"NullAndUndefinedWriteNothing", "[<%= null %>][<%= undefined %>]", "[][]"},
        PageCase{"CodeWithoutSemicolon", "<% var a = 1 %>a=<%= a %>", "a=1"},
        PageCase{"LoopAcrossBlocks",
                 "<ul>\n<% for (var i = 0; i < 3; i++) { %>\n<li><%= i %></li>\n<% } %>\n</ul>",
                 "<ul>\n\n<li>0</li>\n\n<li>1</li>\n\n<li>2</li>\n\n</ul>"},
        PageCase{"IfWithoutBraces", "<% if (false) %>no<% if (true) %>yes", "yes"},
        PageCase{"ElseWithoutBraces", "<% if (1 > 2) %>a<% else %>b", "b"},
        PageCase{"WhileHeadNotMistaken", "<% var s = 'while (x)' %><%= s %>", "while (x)"},
        PageCase{"FunctionCallIsAStatement", "<% function f() { return 1 } f() %>after", "after"},
        PageCase{"TrailingLineComment", "<% var n = 5 // five %>n=<%= n // shown %>", "n=5"},
        PageCase{"CommentMarkersInStrings", "<% var u = 'http://x/*y' %><%= u %>", "http://x/*y"},
        PageCase{"RegexWithSlashes", "<%= 'a/b'.replace(/\\//g, '-') %>", "a-b"},
        PageCase{"DirectiveLineLeavesNoOutput", "<%@ LANGUAGE=\"JScript\" %> \r\nok\n\nend", "ok\n\nend"},
        PageCase{"DirectiveCaseAndOtherAttributes", "<%@ codepage=65001 Language=javascript %>ok", "ok"},
        PageCase{"SpaceAfterTheLastBlockDropped", "<% var a = 1 %>\r\n \n", ""},
        PageCase{"TextAfterTheLastBlockKept", "<%= 1 %>b\n", "1b\n"},
        PageCase{"PageWithoutBlocksKeptWhole", "text\n\n", "text\n\n"},
        PageCase{"MultiLineBlocks", "<%\nvar a = [1,\n 2];\n%>\n<%=\n a.length\n%>", "\n2"}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The line of a script error is the page line, whatever came before it.
TEST(TranslateLines, ErrorsNameThePageLine)
{
    // Each case pairs a page with the 1-based page line of its error and that line's text without
    // its line ending.
    struct {
        std::string page;
        int line;
        std::string sourceLine;
    } cases[] = {
        {"line 1\n<% var ok = 1 %>\n<p>\n<%= missing.member %>\n", 4, "<%= missing.member %>"},
        {"a\r\nb\r\n<%\r\n\r\n  throw new Error('boom')\r\n%>", 5, "  throw new Error('boom')"},
        {"text\n\nmore text \"quoted\"\n<% for (;;) { %>\n<% undefinedFunction() } %>", 5,
         "<% undefinedFunction() } %>"},
        {"<p>\n<% var x = ; %>\n", 2, "<% var x = ; %>"},
    };
    // output() must throw PageError; reaching ADD_FAILURE means the page ran to its end.
    for (const auto& c : cases) {
        try {
            output(c.page);
            ADD_FAILURE() << "no error for " << c.page;
        } catch (const PageError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.sourceLine(), c.sourceLine);
            EXPECT_EQ(e.page(), "test.asp");
            EXPECT_NE(std::string(e.what()).find("test.asp, line " + std::to_string(c.line)),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(TranslateErrors, RefusesWhatItCannotRun)
{
    // These pages must be refused by translatePage alone, before any engine exists. Each is
    // reported on the page line where the problem starts, with the given text inside the
    // description.
    struct {
        std::string page;
        int line;
        std::string inDescription;
    } cases[] = {
        {"<p>\n<%@ LANGUAGE=\"VBScript\" %>\n", 2, "\"VBScript\""},
        {"<%@ Language = Perl %>", 1, "\"Perl\""},
        {"ok\n<% var a = 1;\nvar b = 2;\n", 2, "no closing %>"},
        {"ok\n\xC3(", 2, "not valid UTF-8"},
        {"\xED\xA0\x80", 1, "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            translatePage(c.page, "bad.asp");
            ADD_FAILURE() << "no error for " << c.page;
        } catch (const PageError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(e.description().find(c.inDescription), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace pagehost
