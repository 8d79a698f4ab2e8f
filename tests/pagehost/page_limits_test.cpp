// The limits of a page hold in whatever it does: long calls of the image
// object and the script engine's built-ins end at the time limit, and the
// pictures of a page stay within its picture memory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "image_page.h"

namespace pagehost::testing {
namespace {

// Without the limit, each of these pages runs for many seconds.
struct OverrunCase {
    // Used as the name of the instantiated test.
    const char* name;
    const char* script;
    // A built-in stopped by the memory it is refused fails without a line.
    bool lineKnown = true;
};

// Runs each OverrunCase as a JScript page under a two-second time limit.
class PageOverrun : public ImagePage, public ::testing::WithParamInterface<OverrunCase> {};

TEST_P(PageOverrun, EndsWithTheTimeLimitErrorSoonAfterTheLimit)
{
    const std::string file = (folder_.path() / "picture").string();
    std::string page = "<%\nvar file = '" + file + "';\n" +
                       "var img = Server.CreateObject('qvImage.qvImageObject');\n"
                       "img.CreateObject(); img.Width = 2500; img.Height = 2500; img.qvAddColorNoise(100);\n"
                       "img.SaveBmpToFile(file + '.bmp');\n%>\nstart\n<%\n" +
                       GetParam().script + "\n%>\n";
    // The time is measured around the whole process run, start-up included.
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = run(page, {"--timeout", "2"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // "--timeout 2" is in seconds, and the message gives it as 2000 ms.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("ran longer than its time limit of 2000 ms"), std::string::npos) << result.err;
    // Cases with lineKnown false skip only this check.
    if (GetParam().lineKnown) {
        EXPECT_NE(result.err.find("page.asp, line 9"), std::string::npos) << result.err;
    }
    // 2 s of limit, 1 s to stop, and room for a busy machine.
    EXPECT_LT(seconds, 5.0);
}

// ArrayJoin and PushAtTheMemoryCeiling are the two cases with lineKnown false. Test names come
// from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Loops, PageOverrun,
    ::testing::Values(
        OverrunCase{"GaussianBlur", "img.qvGaussianBlur(3000);"},
        OverrunCase{"CaughtFailures", "for (;;) { try { img.qvGaussianBlur(3000); } catch (e) {} }"},
        OverrunCase{"QuarterTurns", "for (var i = 0; i < 100000; i++) img.SetRotate(90, 'FFFFFF');"},
        OverrunCase{"SmoothRotation", "img.SetImageQuality(2); for (var i = 0; i < 100000; i++) "
                                      "img.SetRotate(i % 2 ? 3 : -3, 'FFFFFF');"},
        OverrunCase{"SmoothScaling", "img.SetImageQuality(2); for (var i = 0; i < 100000; i++) "
                                     "img.SetResizeTo(i % 2 ? 2500 : 3000, 2500);"},
        OverrunCase{"Gradients",
                    "for (var i = 0; i < 100000; i++) img.SetGradientStyle(9, '000000', 'FFFFFF');"},
        OverrunCase{"Loading", "for (var i = 0; i < 100000; i++) img.SetLoadImage(file + '.bmp', 3);"},
        OverrunCase{"Saving", "for (var i = 0; i < 100000; i++) img.SaveJpgToFile(file + '.jpg', 90);"},
        OverrunCase{"ArrayJoin", "for (;;) new Array(200000).join('x');", false},
        OverrunCase{"PushAtTheMemoryCeiling",
                    "var a = []; for (;;) { try { a.push(new Array(1000).join('x')); } catch (e) {} }",
                    false}),
    [](const ::testing::TestParamInfo<OverrunCase>& info) { return std::string(info.param.name); });

// VBScript pages run under the same limits: the object's long call ends at
// the deadline, and swallowing its failure does not keep the page going.
class VBScriptOverrun : public ImagePage, public ::testing::WithParamInterface<OverrunCase> {};

// The VBScript page has no "start" text before the script, and no line is checked.
TEST_P(VBScriptOverrun, EndsWithTheTimeLimitErrorSoonAfterTheLimit)
{
    const std::string page =
        std::string("<%@ LANGUAGE=\"VBScript\" %>\n<%\n") +
        "Set img = Server.CreateObject(\"qvImage.qvImageObject\")\n"
        "img.CreateObject : img.Width = 2500 : img.Height = 2500 : img.qvAddColorNoise 100\n" +
        GetParam().script + "\n%>\n";
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = run(page, {"--timeout", "2"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("ran longer than its time limit of 2000 ms"), std::string::npos) << result.err;
    EXPECT_LT(seconds, 5.0);
}

// SwallowedFailures uses On Error Resume Next in an endless loop, so each failed blur is ignored
// and only the time limit can end the page.
INSTANTIATE_TEST_SUITE_P(
    Loops, VBScriptOverrun,
    ::testing::Values(OverrunCase{"GaussianBlur", "img.qvGaussianBlur 3000"},
                      OverrunCase{"SwallowedFailures",
                                  "On Error Resume Next\nDo\nimg.qvGaussianBlur 3000\nLoop"}),
    [](const ::testing::TestParamInfo<OverrunCase>& info) { return std::string(info.param.name); });

class PictureMemory : public ImagePage {};

// Five 3000 x 3000 pictures under 64 MiB; the third one already goes past the budget.
TEST_F(PictureMemory, VBScriptPicturesPastTheBudgetFailAsOutOfMemory)
{
    const ProcessResult result = run(
        "<%@ LANGUAGE=\"VBScript\" %><% Dim pictures(4)\n"
        "For i = 0 To 4\n"
        "  Set pictures(i) = Server.CreateObject(\"qvImage.qvImageObject\") : pictures(i).CreateObject\n"
        "  pictures(i).Width = 3000 : pictures(i).Height = 3000\n"
        "Next %>",
        {"--picture-memory-mib", "64"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Out of memory (the page's picture memory of 64 MiB is used up)"),
              std::string::npos)
        << result.err;
}

TEST_F(PictureMemory, PicturesPastTheBudgetFailAsOutOfMemory)
{
    // 3000 x 3000 at 24 bits is 25.7 MiB: two fit in 64 MiB, the third does not.
    const ProcessResult result = run(
        "<% var pictures = [];\n"
        "for (var i = 0; i < 5; i++) {\n"
        "  var img = Server.CreateObject('qvImage.qvImageObject'); img.CreateObject(); pictures.push(img);\n"
        "  img.Width = 3000; img.Height = 3000;\n"
        "} %>",
        {"--picture-memory-mib", "64"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("line 4"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Out of memory (the page's picture memory of 64 MiB is used up)"),
              std::string::npos)
        << result.err;
}

// Ten pictures of about 25.7 MiB each would come to about 257 MiB. The page only finishes within
// 64 MiB if Close hands each picture's share back before the next one is made.
TEST_F(PictureMemory, ClosedPicturesGiveTheirMemoryBack)
{
    const ProcessResult result = run(
        "<% for (var i = 0; i < 10; i++) {\n"
        "  var img = Server.CreateObject('qvImage.qvImageObject'); img.CreateObject();\n"
        "  img.Width = 3000; img.Height = 3000; img.qvGaussianBlur(1); img.Close();\n"
        "} %>done",
        {"--picture-memory-mib", "64"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "done");
}

TEST_F(PictureMemory, ATinyBitmapClaimingAHugePictureLoadsNothing)
{
    // 58 bytes that claim a 16384 x 16384 24-bit picture (768 MiB).
    std::string bmp = std::string("BM:\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\x40\0\0\0\x40\0\0\x01\0\x18\0",
                                  30);
    // The rest of the 58 bytes are zeros, so the file holds far fewer pixels than its header
    // claims.
    bmp.resize(58, '\0');
    const auto file = folder_.write("tiny.bmp", bmp);
    const ProcessResult result = run("<% var img = Server.CreateObject('qvImage.qvImageObject');\n"
                                     "img.CreateObject(); img.SetLoadImage('" +
                                     file.string() + "', 3); %><%= img.Width %>x<%= img.Height %>");
    // The page still succeeds and the picture reports 320x240, not the size the file claims.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "320x240");
}

}  // namespace
}  // namespace pagehost::testing
