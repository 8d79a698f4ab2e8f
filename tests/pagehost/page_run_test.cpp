// pagehost run as a user runs it: the body alone on standard output, in the
// order the page wrote it, and script errors on standard error.
#include <gtest/gtest.h>

#include <ostream>

#include "pagehost_process.h"

namespace pagehost::testing {
namespace {

// An empty query means no --query argument is passed.
struct OutputCase {
    const char* name;
    std::string page;
    std::string query;
    std::string expected;
};

// GoogleTest prints a failing parameter by its name alone, not by dumping the page and its bytes.
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunOutput : public ::testing::TestWithParam<OutputCase> {};

// Standard output must match byte for byte, and standard error must stay empty, on every case.
TEST_P(RunOutput, BodyIsExactlyWhatThePageWrote)
{
    const OutputCase& c = GetParam();
    const TempFolder folder;
    const auto page = folder.write("page.asp", c.page);
    std::vector<std::string> args = {"run", page.string()};
    // The query goes to pagehost as a single string, still in its encoded form.
    if (!c.query.empty())
        args.insert(args.end(), {"--query", c.query});
    const ProcessResult result = runPagehost(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.err, "");
}

// In QueryString, the repeated "a" reads as "1, 2", whose length is 4, and Count is 2 for the two
// distinct keys. "b" decodes "+" to a space and "%2B" to "+", and Request('b') finds the same
// value. The four-byte UTF-8 character has length 2, a UTF-16 surrogate pair. Response.Write(true)
// writes "True".
INSTANTIATE_TEST_SUITE_P(
    Pages, RunOutput,
    ::testing::Values(
        OutputCase{"LiteralAndWritesInPageOrder",
                   "a<% Response.Write(\"b\") %>c<%= 'd' %><% Response.Write(5); Response.Write(true) %>", "",
                   "abcd5True"},
        OutputCase{"BinaryWriteIsBinarySafe",
                   "<% Response.BinaryWrite(new Uint8Array([0, 255, 10, 13, 0, 26])) %>|", "",
                   std::string("\0\xFF\n\r\0\x1A|", 7)},
        OutputCase{"ClearDropsWhatCameBefore", "gone<% Response.Clear() %>kept", "", "kept"},
        OutputCase{"EndStopsThePage", "a<% Response.End() %>b<% Response.Write('c') %>", "", "a"},
        OutputCase{"EndCannotBeCaught",
                   "a<% function f() { Response.End() } try { f() } catch (e) {} "
                   "Response.Write('after') %>b",
                   "", "a"},
        OutputCase{"ClearThenEnd", "x<% Response.Clear(); Response.Write('y'); Response.End() %>z", "", "y"},
        OutputCase{"ContentTypeDoesNotReachTheBody",
                   "<% Response.ContentType = 'image/bmp' %><%= Response.ContentType %>", "", "image/bmp"},
        OutputCase{"QueryString",
                   "<%= Request.QueryString('a') %>|<%= Request.QueryString.Item('b') %>|"
                   "<%= Request.QueryString('a').length %>|<%= Request.QueryString('none') %>|"
                   "<%= Request.QueryString.Count %>|<%= Request.QueryString %>|<%= Request('b') %>",
                   "a=1&b=x+y%2B%C3%A4&a=2", "1, 2|x y+ä|4||2|a=1&b=x+y%2B%C3%A4&a=2|x y+ä"},
        OutputCase{"ServerVariables",
                   "<%= Request.ServerVariables('request_method') %> "
                   "<%= Request.ServerVariables('QUERY_STRING') %>",
                   "q=1", "GET q=1"},
        OutputCase{"ServerHelpers",
                   "<%= Server.HTMLEncode('<a href=\"x\">&\\'</a>') %> "
                   "<%= Server.URLEncode('a b/ä&') %>",
                   "", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt; a+b%2F%C3%A4%26"},
        OutputCase{"TextBeyondTheBasicPlane",
                   "<%= '\xF0\x9F\x98\x80'.length %> \xF0\x9F\x98\x80 <%= 'x\xF0\x9F\x98\x80' %>", "",
                   "2 \xF0\x9F\x98\x80 x\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Each entry must appear somewhere in standard error; order is not checked.
struct ErrorCase {
    const char* name;
    std::string page;
    std::vector<std::string> inError;  // texts that standard error must hold
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunErrors : public ::testing::TestWithParam<ErrorCase> {};

// Every failing page must exit with 1 and leave standard output empty, whatever it wrote before
// failing.
TEST_P(RunErrors, FailWithTheirPlaceAndCause)
{
    const ErrorCase& c = GetParam();
    const TempFolder folder;
    const auto page = folder.write("bad.asp", c.page);
    const ProcessResult result = runPagehost({"run", page.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "") << "a failed page sends no body";
    for (const std::string& text : c.inError)
        EXPECT_NE(result.err.find(text), std::string::npos) << "missing \"" << text << "\" in\n"
                                                            << result.err;
}

// Syntax and runtime errors quote the failing source line along with the page and line. COM-style
// codes such as 0x80040154 and 0x80070057 appear in the message. OutputBeforeTheErrorIsDropped
// checks that "written" never reaches standard output.
INSTANTIATE_TEST_SUITE_P(
    Pages, RunErrors,
    ::testing::Values(
        ErrorCase{"SyntaxError",
                  "<html>\n<p>\n<% var total = (1 + ; %>\n</html>\n",
                  {"bad.asp, line 3", "<% var total = (1 + ; %>", "SyntaxError"}},
        ErrorCase{"RuntimeError",
                  "line 1\n<%\n  var a = 1;\n  a.b.c = 2;\n%>",
                  {"bad.asp, line 4", "  a.b.c = 2;", "TypeError"}},
        ErrorCase{"ThrownValue", "\n\n<% throw 'custom failure' %>", {"bad.asp, line 3", "custom failure"}},
        ErrorCase{"UnregisteredProgId",
                  "<p>\n<% var o = Server.CreateObject(\"No.Such.Object\") %>",
                  {"bad.asp, line 2", "\"No.Such.Object\"", "not registered", "0x80040154"}},
        ErrorCase{"OtherLanguage",
                  "<%@ LANGUAGE=\"PerlScript\" %>\n<% Response.Write \"x\" %>",
                  {"bad.asp, line 1", "\"PerlScript\"", "JScript (JavaScript) and VBScript"}},
        ErrorCase{"UnknownMember", "<% Response.Wirte('x') %>", {"Wirte", "0x80020006"}},
        ErrorCase{"HeaderInjectionRefused",
                  "<% Response.AddHeader('X-Note', 'a\\r\\nSet-Cookie: stolen=1') %>",
                  {"line break", "0x80070057"}},
        ErrorCase{"BadStatus", "<% Response.Status = 'fine' %>", {"\"fine\"", "Response.Status"}},
        ErrorCase{"OutputBeforeTheErrorIsDropped", "written\n<% null.x %>", {"line 2"}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Exit code 0 is for help, 2 for a bad command line, and 1 for a page that cannot be read.
TEST(RunCommandLine, UsageAndMissingPage)
{
    const ProcessResult help = runPagehost({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("pagehost run PAGE"), std::string::npos);

    EXPECT_EQ(runPagehost({"run"}).exitCode, 2);
    EXPECT_EQ(runPagehost({"run", "a.asp", "--bogus"}).exitCode, 2);

    const ProcessResult missing = runPagehost({"run", "/nonexistent/page.asp"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("/nonexistent/page.asp"), std::string::npos) << missing.err;
}

TEST(RunLimits, EndlessPageIsStoppedByTheTimeLimit)
{
    const TempFolder folder;
    const auto page = folder.write("loop.asp", "start\n<% while (true) {} %>");
    const ProcessResult result = runPagehost({"run", page.string(), "--timeout", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("time limit"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("loop.asp, line 2"), std::string::npos) << result.err;
}

// Joining 65537 empty elements gives 65536 x's, so 100 writes would send 6.25 MiB. The 1 MiB
// ceiling is passed after about sixteen writes, and none of the body reaches standard output.
TEST(RunLimits, ResponseBodyHasACeiling)
{
    const TempFolder folder;
    const auto page = folder.write("big.asp", "<% var chunk = new Array(65537).join('x');\n"
                                              "for (var i = 0; i < 100; i++) Response.Write(chunk); %>");
    const ProcessResult result = runPagehost({"run", page.string(), "--max-response-mib", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("limit of 1 MiB"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("big.asp, line 2"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace pagehost::testing
