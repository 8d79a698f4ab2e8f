// The example page that lays a logo over a chart: it runs through the page
// host and the real image object and sends a PNG whose logo corner differs
// from the same chart drawn without the logo.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image_page.h"

namespace pagehost::testing {
namespace {

class LogoExample : public ImagePage {};

TEST_F(LogoExample, SendsAPngWithTheLogoLaidOver)
{
    const std::string examples = std::string(QV_SOURCE_DIR) + "/examples/";
    const ProcessResult withLogo = runPagehost({"run", examples + "logo.asp"}, environment_);
    ASSERT_EQ(withLogo.exitCode, 0) << withLogo.err;
    ASSERT_GT(withLogo.out.size(), 8u);
    EXPECT_EQ(withLogo.out.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));

    // The same page with the logo drawn at opacity 0 gives other bytes.
    std::ifstream in(examples + "logo.asp");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string call = "false, 180,";
    const auto at = page.find(call);
    ASSERT_NE(at, std::string::npos);
    page.replace(at, call.size(), "false, 0,");
    const auto copy = folder_.path() / "invisible.asp";
    std::filesystem::copy_file(examples + "logo.gif", folder_.path() / "logo.gif");
    std::ofstream(copy) << page;
    const ProcessResult invisible = runPagehost({"run", copy.string()}, environment_);
    ASSERT_EQ(invisible.exitCode, 0) << invisible.err;
    EXPECT_NE(invisible.out, withLogo.out);
}

}  // namespace
}  // namespace pagehost::testing
