// Pages that use the real image object, created through the component
// registry: the road of one page request, end to end.
#include <gtest/gtest.h>

#include <cstdint>

#include "pagehost_process.h"

namespace pagehost::testing {
namespace {

// The bytes of a W x H white 24-bit bitmap as the object writes it.
std::string whiteBitmap(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t stride = 4 * ((3 * width + 3) / 4);
    const std::uint32_t size = stride * height;
    std::string bmp;
    auto put16 = [&](std::uint16_t v) {
        bmp += static_cast<char>(v & 0xFF);
        bmp += static_cast<char>(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    bmp += "BM";
    put32(54 + size);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(size);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    std::string row(3 * width, '\xFF');
    row.resize(stride, '\0');
    for (std::uint32_t y = 0; y < height; ++y)
        bmp += row;
    return bmp;
}

class ImagePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(QV_SERVER_PATH))
            GTEST_SKIP() << QV_SERVER_PATH << " is not built";
        environment_ = {{"QVCOM_REGISTRY", (folder_.path() / "registry").string()}};
        const ProcessResult registered =
            runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH}, environment_);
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

TEST_F(ImagePage, SendsExactlyTheBitmapBytes)
{
    const ProcessResult result = run(
        "<%@ LANGUAGE=\"JScript\" %>\n<%\nvar img = Server.CreateObject(\"qvImage.qvImageObject\");\n"
        "img.CreateObject();\nimg.Width = 400;\nimg.Height = 300;\nimg.SaveBmpToPage();\nimg.Close();\n%>\n");
    const std::string expected = whiteBitmap(400, 300);
    ASSERT_EQ(expected.size(), 54u + 1200u * 300u);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.size(), expected.size());
    EXPECT_TRUE(result.out == expected) << "the body differs from the white 400 x 300 bitmap";
}

TEST_F(ImagePage, ExamplePageSendsABitmapAndNothingElse)
{
    const ProcessResult result = run(readFile(std::string(QV_SOURCE_DIR) + "/examples/picture.asp"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string header = whiteBitmap(400, 300).substr(0, 54);
    EXPECT_EQ(result.out.size(), 54u + 1200u * 300u);
    EXPECT_TRUE(result.out.substr(0, 54) == header) << "not the header of a 400 x 300 bitmap";
}

TEST_F(ImagePage, MembersByNameAsScriptsUseThem)
{
    const std::string file = (folder_.path() / "saved.bmp").string();
    const ProcessResult result = run(
        "<% var img = Server.CreateObject('qvImage.qvImageObject'); %>"
        "<%= img.Software %>|<%= typeof img.CreateObject %>|"
        "<% img.CreateObject(); img.Width = 0; img.Height = -5; %><%= img.Width %>x<%= img.Height %>|"
        "<%= img.SaveBmpToFile('" + file + "') %>|<%= img.SaveBmpToFile('/nonexistent/x.bmp') %>|"
        "<%= img.SaveBmpToPage === undefined %>");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "qvImage|function|320x240|true|false|false");
    EXPECT_TRUE(readFile(file) == whiteBitmap(320, 240));
}

TEST_F(ImagePage, ObjectFailuresBecomeScriptErrors)
{
    const struct {
        std::string page;
        const char* line;
    } pages[] = {
        {"<%\nvar img = Server.CreateObject('qvImage.qvImageObject');\nimg.CreateObject();\n"
         "img.Close();\nvar w = img.Width;\n%>",
         "var w = img.Width;"},
        {"<%@ Language=VBScript %><%\nSet img = Server.CreateObject(\"qvImage.qvImageObject\")\n"
         "img.CreateObject\nimg.Close\nw = img.Width\n%>",
         "w = img.Width"},
    };
    for (const auto& [page, line] : pages) {
        const ProcessResult result = run(page);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        for (const char* text : {"page.asp, line 5", line, "qvImage.qvImageObject", "0x8000FFFF"})
            EXPECT_NE(result.err.find(text), std::string::npos) << text << " missing in\n" << result.err;
    }
}

TEST_F(ImagePage, PageOutputWithoutContextComesFromOnStartPage)
{
    // The object reaches Response through the context it got in OnStartPage:
    // its content type is the page's, and text written before stays first.
    const ProcessResult result = run(
        "head<% var img = Server.CreateObject('qvImage.qvImageObject'); img.CreateObject();"
        " img.Width = 1; img.Height = 1; img.SaveBmpToPage(); %><%= Response.ContentType %>");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string bitmap = whiteBitmap(1, 1);
    ASSERT_GE(result.out.size(), 4 + bitmap.size());
    EXPECT_EQ(result.out.substr(0, 4), "head");
    EXPECT_TRUE(result.out.substr(4, bitmap.size()) == bitmap);
    EXPECT_NE(result.out.substr(4 + bitmap.size()).find("image/"), std::string::npos)
        << result.out.substr(4 + bitmap.size());
}

TEST_F(ImagePage, VBScriptReachesEveryKindOfMember)
{
    const std::string file = (folder_.path() / "saved.bmp").string();
    const ProcessResult result = run(
        "<%@ Language=VBScript %><% Set img = Server.CreateObject(\"qvImage.qvImageObject\")\n"
        // method without parentheses, property put with text that the runtime converts
        "img.CreateObject\nimg.Width = \"400\"\nimg.Height = 30.4\n"
        // property get, method with parentheses in an expression, result as a value
        "Response.Write img.Software & \"|\" & img.Width & \"x\" & img.Height & \"|\"\n"
        "ok = img.SaveBmpToFile(\"" + file + "\")\nResponse.Write ok & \"|\" & TypeName(ok) & \"|\"\n"
        // variables passed by reference reach the object as their values
        "w = 320 : h = 240 : name = \"" + file + "\"\nimg.SetResizeTo w, h\n"
        "Response.Write img.SaveBmpToFile(name) & \"|\" & w & \"|\"\n"
        // the object's errors under On Error Resume Next
        "On Error Resume Next\nimg.Close\nx = img.Width\n"
        "Response.Write Hex(Err.Number) & \"|\" & (Err.Description <> \"\") %>");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "qvImage|400x30|True|Boolean|True|320|8000FFFF|True");
    EXPECT_TRUE(readFile(file) == whiteBitmap(320, 240));
}

// The VBScript examples draw the same bytes as their JScript originals.
class VBScriptExamples : public ImagePage,
                         public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(VBScriptExamples, SameBytesAsTheJScriptPage)
{
    const auto& [page, query] = GetParam();
    const std::string examples = std::string(QV_SOURCE_DIR) + "/examples/";
    const auto runExample = [&](const std::string& file) {
        std::vector<std::string> args = {"run", examples + file};
        if (*query)
            args.insert(args.end(), {"--query", query});
        return runPagehost(args, environment_);
    };
    const ProcessResult jscript = runExample(std::string(page) + ".asp");
    const ProcessResult vbscript = runExample(std::string(page) + "_vbs.asp");
    ASSERT_EQ(jscript.exitCode, 0) << jscript.err;
    ASSERT_EQ(vbscript.exitCode, 0) << vbscript.err;
    EXPECT_GT(vbscript.out.size(), 1000u);
    EXPECT_TRUE(jscript.out == vbscript.out) << page << ": the bodies differ";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, VBScriptExamples,
    ::testing::Values(std::pair{"chart", ""}, std::pair{"chart", "format=bmp"},
                      std::pair{"values", ""},
                      std::pair{"values", "v=12,30,8.5,22,17,26,x,-3&title=Visitors per day"},
                      std::pair{"composite", ""}));

}  // namespace
}  // namespace pagehost::testing

namespace pagehost::testing {
namespace {

// What a page sends equals, byte for byte, what the same object writes to a
// file, in every output format.
TEST_F(ImagePage, PageOutputEqualsFileOutputInEveryFormat)
{
    const struct {
        const char* format;
        const char* toPage;
        const char* toFile;
    } cases[] = {
        {"bmp", "SaveBmpToPage()", "SaveBmpToFile(f)"},
        {"png", "SavePngToPage()", "SavePngToFile(f)"},
        {"gif", "SaveGifToPage()", "SaveGifToFile(f)"},
        {"jpg", "SaveJpgToPage(75)", "SaveJpgToFile(f, 75)"},
    };
    for (const auto& c : cases) {
        const std::string file = (folder_.path() / (std::string("saved.") + c.format)).string();
        const ProcessResult result = run(
            std::string("<% var img = Server.CreateObject('qvImage.qvImageObject');\n"
                        "img.CreateObject(); img.Width = 123; img.Height = 45;\n"
                        "img.SetGradientStyle(3, '#102030', '#F0E0D0');\n"
                        "img.SetDrawText(4, 4, 'qvImage', 12, 'Arial', 1, '#FF0000', '', 15);\n"
                        "var f = '") +
            file + "';\nif (!img." + c.toFile + ") throw new Error('not saved');\nimg." +
            c.toPage + "; %>");
        ASSERT_EQ(result.exitCode, 0) << c.format << ": " << result.err;
        const std::string saved = readFile(file);
        EXPECT_GT(saved.size(), 100u) << c.format;
        EXPECT_TRUE(result.out == saved) << c.format << ": the page's body differs from the file";
    }
}

}  // namespace
}  // namespace pagehost::testing
