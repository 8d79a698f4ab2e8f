// Pages that use the real image object, created through the component
// registry: the road of one page request, end to end.
#include <gtest/gtest.h>

#include <cstdint>

#include "image_page.h"

namespace pagehost::testing {
namespace {

// The bytes of a W x H white 24-bit bitmap as the object writes it.
std::string whiteBitmap(std::uint32_t width, std::uint32_t height)
{
    // Rows of 3 bytes per pixel are padded to a multiple of 4: 4 * ((3w + 3) / 4) rounds 3w up, so
    // width 400 gives 1200 and width 1 gives 4.
    const std::uint32_t stride = 4 * ((3 * width + 3) / 4);
    const std::uint32_t size = stride * height;
    std::string bmp;
    // Values go out little-endian, low byte first, as BMP headers store them.
    auto put16 = [&](std::uint16_t v) {
        bmp += static_cast<char>(v & 0xFF);
        bmp += static_cast<char>(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    // A 14-byte file header (magic, file size, reserved, pixel offset 54) and a 40-byte info
    // header: width, height, 1 plane, 24 bits, no compression, pixel bytes, then four zero fields;
    // for 400 x 300 the file size is 54 + 360000.
    bmp += "BM";
    put32(54 + size);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    // A positive height stores rows bottom-up; with every row white the order makes no difference.
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(size);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    // White is 0xFF in all three channels; the padding bytes are zero.
    std::string row(3 * width, '\xFF');
    row.resize(stride, '\0');
    for (std::uint32_t y = 0; y < height; ++y)
        bmp += row;
    return bmp;
}

TEST_F(ImagePage, SendsExactlyTheBitmapBytes)
{
    const ProcessResult result = run(
        "<%@ LANGUAGE=\"JScript\" %>\n<%\nvar img = Server.CreateObject(\"qvImage.qvImageObject\");\n"
        "img.CreateObject();\nimg.Width = 400;\nimg.Height = 300;\nimg.SaveBmpToPage();\nimg.Close();\n%>\n");
    const std::string expected = whiteBitmap(400, 300);
    // Checks the helper itself: 400 pixels * 3 bytes = 1200 per row with no padding, times 300
    // rows.
    ASSERT_EQ(expected.size(), 54u + 1200u * 300u);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.size(), expected.size());
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints the short message instead of both 360
    // KB bodies.
    EXPECT_TRUE(result.out == expected) << "the body differs from the white 400 x 300 bitmap";
}

TEST_F(ImagePage, ExamplePageSendsABitmapAndNothingElse)
{
    // The example page from the source tree, run as it is; only its size and header are compared
    // with a 400 x 300 white bitmap.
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
        "<%= img.SaveBmpToFile('" +
        file +
        "') %>|<%= img.SaveBmpToFile('/nonexistent/x.bmp') %>|"
        "<%= img.SaveBmpToPage === undefined %>");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Width 0 and height -5 leave 320 x 240 in place, saving into a folder that does not exist
    // yields false rather than a script error, and SaveBmpToPage exists as a member.
    EXPECT_EQ(result.out, "qvImage|function|320x240|true|false|false");
    // The saved file is the 320 x 240 white bitmap, so the rejected sizes never reached the
    // picture.
    EXPECT_TRUE(readFile(file) == whiteBitmap(320, 240));
}

// A NUL would end the name for the system ("evil.asp\0.bmp" names evil.asp):
// the file methods take such a name for no file at all.
TEST_F(ImagePage, FileNamesWithANulNameNoFile)
{
    const std::string folder = folder_.path().string();
    const ProcessResult result = run(
        "<% var small = Server.CreateObject('qvImage.qvImageObject'); small.CreateObject();"
        "small.Width = 50; small.Height = 40; small.SaveBmpToFile('" +
        folder +
        "/small.bmp');"
        "var img = Server.CreateObject('qvImage.qvImageObject'); img.CreateObject(); %>"
        "<%= img.SaveBmpToFile('" +
        folder +
        "/evil.asp\\u0000.bmp') %>|"
        "<%= img.SavePngToFile('" +
        folder +
        "/evil.asp\\u0000.png') %>|"
        "<%= img.SaveGifToFile('" +
        folder +
        "/evil.asp\\u0000.gif') %>|"
        "<%= img.SaveJpgToFile('" +
        folder +
        "/evil.asp\\u0000.jpg', 80) %>|"
        "<% img.SetLoadImage('" +
        folder +
        "/small.bmp\\u0000x.bmp', 3); %>"
        "<%= img.Width %>x<%= img.Height %>");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Each save yields false, and SetLoadImage loads nothing: the picture stays 320 x 240 instead
    // of taking the 50 x 40 small.bmp named before the NUL.
    EXPECT_EQ(result.out, "false|false|false|false|320x240");
    // No file was made under the part of the name before the NUL.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "evil.asp"));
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
    // Both pages put the failing read of Width, after Close, on their fifth line.
    for (const auto& [page, line] : pages) {
        const ProcessResult result = run(page);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        for (const char* text : {"page.asp, line 5", line, "qvImage.qvImageObject", "0x8000FFFF"})
            EXPECT_NE(result.err.find(text), std::string::npos) << text << " missing in\n" << result.err;
    }
}

TEST_F(ImagePage, CaughtFailuresCarryNumberDescriptionSourceAndMessage)
{
    // What a page written for ASP reads from a caught error: the HRESULT as a
    // signed number, the object's description and source, and the message.
    const struct {
        const char* call;
        // HRESULTs as signed 32-bit values: 0x8000FFFF is 2147549183, and minus 2^32 that gives
        // -2147418113; 0x80070057 likewise gives -2147024809.
        long number;
        const char* description;
        const char* source;
        const char* message;
    } cases[] = {
        {"img.Width", -2147418113, "No picture: call CreateObject first", "qvImage.qvImageObject",
         "qvImage.qvImageObject: No picture: call CreateObject first (IqvImageObject.Width, HRESULT "
         "0x8000FFFF)"},
        {"img.SetDrawLine(0, 0, 5, 5, 1, '#000000')", -2147418113, "No picture: call CreateObject first",
         "qvImage.qvImageObject",
         "qvImage.qvImageObject: No picture: call CreateObject first (IqvImageObject.SetDrawLine, HRESULT "
         "0x8000FFFF)"},
        {"Response.AddHeader('bad name', 'x')", -2147024809, "\"bad name\" is not a valid header name",
         "Response object",
         "Response object: \"bad name\" is not a valid header name (Response.AddHeader, HRESULT 0x80070057)"},
        {"Response.BinaryWrite(5)", -2147352571, "BinaryWrite takes an array of bytes", "Response object",
         "Response object: BinaryWrite takes an array of bytes (Response.BinaryWrite, HRESULT 0x80020005)"},
        {"Request.QueryString.Key(3)", -2147352565, "Index out of range", "Request.QueryString",
         "Request.QueryString: Index out of range (object.Key, HRESULT 0x8002000B)"},
        {"Server.CreateObject('No.Such.Object')", -2147221164,
         "The ProgID \"No.Such.Object\" is not registered (Class not registered: No.Such.Object)",
         "Server object",
         "Server object: The ProgID \"No.Such.Object\" is not registered (Class not registered: "
         "No.Such.Object) "
         "(Server.CreateObject, HRESULT 0x80040154)"},
    };
    // probe runs one call and joins typeof number, number, description, source and message with
    // '|'; a newline follows each probe's output, so output line i belongs to case i.
    std::string page =
        "<%\nvar img = Server.CreateObject('qvImage.qvImageObject');\n"
        "function probe(f) {\n"
        "  try { f(); return 'no error'; }\n"
        "  catch (e) { return [typeof e.number, e.number, e.description, e.source, e.message].join('|'); }\n"
        "}\n%>";
    for (const auto& c : cases)
        page += std::string("<%= probe(function () { ") + c.call + "; }) %>\n";
    const ProcessResult result = run(page);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Lines are read in case order; a missing line compares as empty.
    std::istringstream lines(result.out);
    for (const auto& c : cases) {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "number|" + std::to_string(c.number) + "|" + c.description + "|" + c.source + "|" +
                            c.message)
            << c.call;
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
    // A 1 x 1 bitmap is 54 + 4 bytes, its 3-byte row padded to 4.
    const std::string bitmap = whiteBitmap(1, 1);
    // Ensures the substr calls below stay within the output.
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
        "ok = img.SaveBmpToFile(\"" +
        file +
        "\")\nResponse.Write ok & \"|\" & TypeName(ok) & \"|\"\n"
        // variables passed by reference reach the object as their values
        "w = 320 : h = 240 : name = \"" +
        file +
        "\"\nimg.SetResizeTo w, h\n"
        "Response.Write img.SaveBmpToFile(name) & \"|\" & w & \"|\"\n"
        // the object's errors under On Error Resume Next
        "On Error Resume Next\nimg.Close\nx = img.Width\n"
        "Response.Write Hex(Err.Number) & \"|\" & (Err.Description <> \"\") %>");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // "400" becomes 400 and 30.4 becomes 30; SaveBmpToFile gives a Boolean True; w still reads 320
    // after SetResizeTo; after Close, Width fails with 8000FFFF, which On Error Resume Next leaves
    // in Err with a description.
    EXPECT_EQ(result.out, "qvImage|400x30|True|Boolean|True|320|8000FFFF|True");
    // The second save overwrote the first, so the file holds the 320 x 240 picture made by
    // SetResizeTo.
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
        // An empty query adds no --query argument; otherwise both versions get the same query.
        if (*query)
            args.insert(args.end(), {"--query", query});
        return runPagehost(args, environment_);
    };
    const ProcessResult jscript = runExample(std::string(page) + ".asp");
    const ProcessResult vbscript = runExample(std::string(page) + "_vbs.asp");
    ASSERT_EQ(jscript.exitCode, 0) << jscript.err;
    ASSERT_EQ(vbscript.exitCode, 0) << vbscript.err;
    // A lower bound on size, so two empty or failed bodies cannot pass as equal.
    EXPECT_GT(vbscript.out.size(), 1000u);
    EXPECT_TRUE(jscript.out == vbscript.out) << page << ": the bodies differ";
}

// Each pair is an example name and its query; chart and values run both with and without a query.
INSTANTIATE_TEST_SUITE_P(
    Pages, VBScriptExamples,
    ::testing::Values(std::pair{"chart", ""}, std::pair{"chart", "format=bmp"}, std::pair{"values", ""},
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
    // Each format is saved to a file first and then sent to the page by the same object, so the
    // two byte strings come from one picture.
    for (const auto& c : cases) {
        const std::string file = (folder_.path() / (std::string("saved.") + c.format)).string();
        // If the file save returns false the script throws, which shows up as a non-zero exit
        // code.
        const ProcessResult result = run(
            std::string("<% var img = Server.CreateObject('qvImage.qvImageObject');\n"
                        "img.CreateObject(); img.Width = 123; img.Height = 45;\n"
                        "img.SetGradientStyle(3, '#102030', '#F0E0D0');\n"
                        "img.SetDrawText(4, 4, 'qvImage', 12, 'Arial', 1, '#FF0000', '', 15);\n"
                        "var f = '") +
            file + "';\nif (!img." + c.toFile + ") throw new Error('not saved');\nimg." + c.toPage + "; %>");
        ASSERT_EQ(result.exitCode, 0) << c.format << ": " << result.err;
        const std::string saved = readFile(file);
        // Over 100 bytes, so an empty file matching an empty body cannot pass.
        EXPECT_GT(saved.size(), 100u) << c.format;
        EXPECT_TRUE(result.out == saved) << c.format << ": the page's body differs from the file";
    }
}

}  // namespace
}  // namespace pagehost::testing
