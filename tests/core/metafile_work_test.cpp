// The work of metafile playback follows what reaches the picture: styled
// lines far outside it produce no dashes, and files found to keep playback
// busy finish within their allowance.
#include <gtest/gtest.h>

#include <vector>

#include "metafile/emf_play.h"
#include "metafile/header.h"
#include "metafile/read.h"
#include "metafile/stroke.h"
#include "decode_test_support.h"
#include "metafile_builder.h"

namespace qv::metafile {
namespace {

TEST(MetafileWorkTest, DashesAreMadeOnlyWithinTheBox)
{
    const ClipBox box{0, 0, 100, 100};
    const struct {
        const char* what;
        std::vector<PointD> line;
        int dashes;  // dashes of a 2-pixel dot pattern handed out
    } cases[] = {
        {"across the box", {{-1e6, 50}, {1e6, 50}}, 25},
        {"beside the box", {{-1e6, 500}, {1e6, 500}}, 0},
        {"ending in the box", {{-1e6, 50}, {50, 50}}, 13},
        {"through, out and back", {{-1e6, 50}, {1e6, 50}, {1e6, 60}, {-1e6, 60}}, 50},
        {"of far coordinates", {{-1e15, 50}, {1e15, 50}}, 25},
    };
    const std::vector<double> dots{2, 2};
    for (const auto& c : cases) {
        WorkBudget budget(1 << 20);
        int dashes = 0, gaps = 0;
        splitDashes(c.line, false, dots, box, true, budget, [&](std::span<const PointD> piece, bool dash) {
            (dash ? dashes : gaps)++;
            for (const PointD& p : piece) {
                EXPECT_GE(p.x, box.left) << c.what;
                EXPECT_LE(p.x, box.right) << c.what;
            }
        });
        EXPECT_NEAR(dashes, c.dashes, 2) << c.what;
        EXPECT_NEAR(gaps, c.dashes, 2) << c.what;
    }
}

TEST(MetafileWorkTest, DashPatternRunsOnOutsideTheBox)
{
    // A 2-on 2-off pattern over 1,000,003 pixels before the box: the box
    // starts in a gap, so the first dash begins one pixel in.
    std::vector<PointD> firsts;
    WorkBudget budget(1 << 20);
    splitDashes(std::vector<PointD>{{-1000003, 5}, {20, 5}}, false, std::vector<double>{2, 2}, {0, 0, 20, 10},
                false, budget, [&](std::span<const PointD> piece, bool) { firsts.push_back(piece.front()); });
    ASSERT_FALSE(firsts.empty());
    EXPECT_NEAR(firsts.front().x, 1, 1e-6);
    EXPECT_NEAR(firsts[1].x, 5, 1e-6);
}

TEST(MetafileWorkTest, CurvesFlattenIntoBoundedFigures)
{
    // 300,000 long curves below the picture would flatten into 77 million
    // points; the record keeps a bounded share of them, within its
    // allowance, and the rectangle after it is drawn.
    constexpr int kCurves = 300000;
    std::vector<std::uint8_t> body(16, 0);
    test::putU32(body, kCurves * 3 + 1);
    for (int i = 0; i <= kCurves * 3; ++i) {
        test::putU16(body, static_cast<std::uint16_t>(i % 2 ? 30000 : -30000));
        test::putU16(body, 30000);
    }
    test::EmfBuilder e(1000, 1000);
    e.rawRecord(85, body);                                                         // 16-bit poly-Bezier
    e.record(39, {1, 0, 0xFF0000, 0}).record(37, {1}).record(43, {0, 0, 10, 10});  // blue rectangle
    Raster r;
    DecodeMetafileData(e.bytes(), r, kWhite);
    EXPECT_EQ(r.pixel(5, 5), makeColor(0, 0, 255));
}

TEST(MetafileWorkTest, FoundFilesFinishWithinTheirAllowance)
{
    // A mutated public file whose dashed lines run far beyond its frame;
    // played at a tenth of its size to keep the picture small.
    const std::vector<std::uint8_t> file = decode_test::readFile(
        decode_test::testData("emf/found/dash-flood.emf"));
    const Header header = readHeader(file);
    Raster picture(header.width / 10, header.height / 10);
    WorkBudget budget = WorkBudget::forPicture(picture.width(), picture.height());
    const std::uint64_t allowance = budget.left();
    playEnhancedMetafile(file, header, picture, budget);
    EXPECT_GT(budget.left(), allowance / 2);
}

}  // namespace
}  // namespace qv::metafile
