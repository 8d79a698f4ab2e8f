// The public WMF and EMF files: good files load at the size their header
// gives and paint a plausible share of the picture; where a reference
// rendering exists ours comes close to it; damaged and unusual files fail
// cleanly or draw what they can.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "metafile/read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const fs::path kData = QV_TESTDATA_DIR;

std::vector<fs::path> filesIn(const std::vector<std::string>& folders)
{
    std::vector<fs::path> out;
    for (const std::string& folder : folders) {
        const fs::path dir = kData / folder;
        if (!fs::is_directory(dir)) {
            ADD_FAILURE() << "missing test data folder " << dir;
            continue;
        }
        for (const auto& suite : fs::directory_iterator(dir)) {
            for (const char* cls : {"good", "bad", "questionable"}) {
                const fs::path d = suite.path() / cls;
                if (!fs::is_directory(d))
                    continue;
                for (const auto& f : fs::directory_iterator(d))
                    out.push_back(f.path());
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool isGood(const fs::path& p)
{
    return p.parent_path().filename() == "good";
}

double nonWhiteShare(const Raster& r)
{
    std::uint64_t count = 0;
    for (int y = 0; y < r.height(); ++y) {
        const std::uint8_t* p = r.row(y);
        for (int x = 0; x < r.width() * 3; x += 3)
            count += (p[x] & p[x + 1] & p[x + 2]) != 255;
    }
    return static_cast<double>(count) / (static_cast<double>(r.width()) * r.height());
}

TEST(MetafileFilesTest, GoodFilesLoadAtTheirSizeAndPaint)
{
    // Sizes from the headers, worked out by hand.
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"wmf/wmf2svg/good/fulltest.wmf", {1056, 816}},
        {"wmf/libwmf/good/Eg.wmf", {600, 300}},        // 9000 x 4493 at 1440 per inch
        {"wmf/libwmf/good/fjftest.wmf", {794, 1123}},  // 8268 x 11693 at 1000 per inch
        {"wmf/libwmf/good/formula1.wmf", {222, 41}},
        {"wmf/pillow/good/drawing.wmf", {110, 110}},     // 1369 at 1200 per inch
        {"emf/wmf2svg/good/fulltest.emf", {1060, 793}},  // 279.40 x 209.55 mm at 1024 / 270, 768 / 203
        {"emf/libemf2svg/good/test-039.emf", {14031, 9921}},
        {"emf/libemf2svg/good/test-156.emf", {10200, 13200}},
        {"emf/libemf2svg/good/test-007.emf", {55, 54}},
    };
    // Files that paint nothing in their frame: header and state records
    // only, drawing only in comment records of another format, text only as
    // glyph numbers of the writer's font.
    const std::vector<std::string> blank = {"test-030.emf", "test-038.emf", "test-185.emf"};

    int checkedSizes = 0, files = 0;
    for (const fs::path& p : filesIn({"wmf", "emf"})) {
        if (!isGood(p))
            continue;
        ++files;
        const std::string rel = fs::relative(p, kData).string();
        Raster r;
        ASSERT_NO_THROW(DecodeMetafile(p.string(), r, kWhite)) << rel;
        ASSERT_FALSE(r.empty()) << rel;
        if (const auto it = sizes.find(rel); it != sizes.end()) {
            EXPECT_EQ(r.width(), it->second.first) << rel;
            EXPECT_EQ(r.height(), it->second.second) << rel;
            ++checkedSizes;
        }
        const double share = nonWhiteShare(r);
        if (std::find(blank.begin(), blank.end(), p.filename().string()) != blank.end())
            EXPECT_EQ(share, 0) << rel;
        else
            EXPECT_GT(share, 0.0002) << rel;
    }
    EXPECT_EQ(checkedSizes, static_cast<int>(sizes.size()));
    EXPECT_GE(files, 50);
}

TEST(MetafileFilesTest, DamagedAndUnusualFilesFailCleanly)
{
    int files = 0;
    for (const fs::path& p : filesIn({"wmf", "emf"})) {
        if (isGood(p) || (p.extension() != ".wmf" && p.extension() != ".emf"))
            continue;
        ++files;
        Raster r;
        try {
            DecodeMetafile(p.string(), r, kWhite);
            EXPECT_FALSE(r.empty()) << p;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Metafile is not valid") << p;
            EXPECT_TRUE(r.empty()) << p;
        }
    }
    EXPECT_GE(files, 20);
}

// A reference rendering, composed over white.
Raster readPng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw Error("cannot read " + path.string());
    image.format = PNG_FORMAT_BGR;
    Raster r(static_cast<int>(image.width), static_cast<int>(image.height));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, r.data(), static_cast<png_int_32>(r.stride()), nullptr))
        throw Error("cannot decode " + path.string());
    return r;
}

// Mean absolute difference per channel after box-averaging ours to the
// reference's size.
double meanDifference(const Raster& ours, const Raster& reference)
{
    const int w = reference.width(), h = reference.height();
    double total = 0;
    for (int y = 0; y < h; ++y) {
        const int y0 = static_cast<int>(static_cast<long long>(y) * ours.height() / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * ours.height() / h));
        const std::uint8_t* ref = reference.row(y);
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * ours.width() / w);
            const int x1 = std::max(x0 + 1,
                                    static_cast<int>(static_cast<long long>(x + 1) * ours.width() / w));
            double sum[3] = {0, 0, 0};
            for (int yy = y0; yy < y1; ++yy) {
                const std::uint8_t* p = ours.row(yy);
                for (int xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[xx * 3 + c];
            }
            const double n = static_cast<double>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                total += std::fabs(sum[c] / n - ref[x * 3 + c]);
        }
    }
    return total / (3.0 * w * h);
}

TEST(MetafileFilesTest, RenderingsComeCloseToTheReferences)
{
    // Bounds a little above what ours measure (4.7, 6.8 and 0.2): text is
    // drawn by another font engine, the references' lines are smoothed, and
    // the Windows reference leaves out the two device bitmaps of its blits.
    const struct {
        const char* file;
        const char* reference;
        double bound;
    } cases[] = {
        {"wmf/wmf2svg/good/fulltest.wmf", "wmf/wmf2svg/reference/fulltest.png", 6},
        {"emf/wmf2svg/good/fulltest.emf", "emf/wmf2svg/reference/fulltest.png", 10},
        {"emf/pillow/good/drawing.emf", "emf/pillow/reference/drawing_emf_ref.png", 2},
    };
    for (const auto& c : cases) {
        Raster ours;
        DecodeMetafile(decode_test::testData(c.file).string(), ours, kWhite);
        const Raster reference = readPng(decode_test::testData(c.reference));
        const double difference = meanDifference(ours, reference);
        EXPECT_LT(difference, c.bound) << c.file;
        // A blank picture is far from each of them.
        Raster white(ours.width(), ours.height());
        EXPECT_GT(meanDifference(white, reference), difference * 1.5) << c.file;
    }
}

}  // namespace
}  // namespace qv
