// The decoders on the public test suites under QV_TESTDATA_DIR: every good
// file decodes and matches a reference rendering shipped with it or, where
// there is none, Pillow's decoding with our rules applied
// (decode_reference.py); the good files our rules refuse fail with the
// expected message; questionable and bad files decode or fail with a qv::Error,
// quickly, and nothing else escapes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "core/decode_test_support.h"
#include "base/error.h"

namespace qv::decode_test {
namespace {

namespace fs = std::filesystem;

const char* const kFormats[] = {"bmp", "dcx", "gif", "ico", "jpeg", "pcx", "png", "tga", "tiff"};
// The suites hold no damaged DCX file; DecodeDcxTest builds its own.
const char* const kDamagedFormats[] = {"bmp", "gif", "ico", "jpeg", "pcx", "png", "tga", "tiff"};

// Good files of other projects that the rules of these decoders refuse.
const std::map<std::string, std::string> kRefused = {
    // LZW is outside the accepted compressions.
    {"tiff/libtiff/good/quad-lzw-compat.tiff", "LZW compression not supported"},
    {"tiff/pillow/good/hopper_lzw.tif", "LZW compression not supported"},
    {"tiff/twelvemonkeys/good/planar-striped-lzw.tif", "LZW compression not supported"},
    {"tiff/twelvemonkeys/good/ycbcr-cat.tif", "LZW compression not supported"},
    {"tiff/zigimg/good/sample-grayscale8-lzw.tiff", "LZW compression not supported"},
    {"tiff/zigimg/good/sample-rgba-lzw.tiff", "LZW compression not supported"},
    // 2-bit CGA and 1-bit x 3 plane layouts.
    {"pcx/twelvemonkeys/good/CGA_FSD.PCX", "gbm_read_header failed."},
    {"pcx/twelvemonkeys/good/CGA_RGBI.PCX", "gbm_read_header failed."},
    {"pcx/twelvemonkeys/good/CGA_TST1.PCX", "gbm_read_header failed."},
    {"pcx/twelvemonkeys/good/animals.pcx", "gbm_read_header failed."},
    // Colour maps of other than 24-bit entries, 16-bit grey.
    {"tga/image-rs/good/b5-cmap.tga", "gbm_read_header failed."},
    {"tga/pillow/good/p_16.tga", "gbm_read_header failed."},
    {"tga/truevision/good/CCM8.TGA", "gbm_read_header failed."},
    {"tga/truevision/good/UCM8.TGA", "gbm_read_header failed."},
    {"tga/pillow/good/200x32_la_bl_rle.tga", "gbm_read_header failed."},
    {"tga/twelvemonkeys/good/monochrome16_top_left_rle.tga", "gbm_read_header failed."},
    // Cursors: resource type 2.
    {"ico/pillow/good/deerstalker.cur", "Icon image is not valid"},
    {"ico/twelvemonkeys/good/hand.cur", "Icon image is not valid"},
    {"ico/twelvemonkeys/good/zoom.cur", "Icon image is not valid"},
};

// Good files whose pixels are not compared, and why.
const std::map<std::string, std::string> kNotCompared = {
    {"gif/pygif/good/max-codes.gif",
     "LZW minimum code size 11 is clamped to 9, so the image decodes as damaged"},
    {"ico/image-rs/good/bmp_v5_with_icc.ico",
     "an ICC profile sits where the AND mask belongs; we read the mask after the colour rows, "
     "Pillow from the end of the entry"},
    {"pcx/pillow/good/p_4_planes.pcx", "Pillow 9.4 misreads four 1-bit planes"},
    {"pcx/twelvemonkeys/good/rose.pcx", "Pillow 9.4 misreads four 1-bit planes"},
    {"tiff/twelvemonkeys/good/flower-rgb-planar-16.tif", "Pillow 9.4 misreads 16-bit planes"},
};

// Reference renderings shipped with the suites, for files that decode to
// them under our rules (questionable files included where we decode them).
const std::map<std::string, std::string> kReferences = {
    {"bmp/bmpsuite/good/pal1.bmp", "bmp/bmpsuite/reference/pal1.png"},
    {"bmp/bmpsuite/good/pal1bg.bmp", "bmp/bmpsuite/reference/pal1bg.png"},
    {"bmp/bmpsuite/good/pal1wb.bmp", "bmp/bmpsuite/reference/pal1.png"},
    {"bmp/bmpsuite/good/pal4.bmp", "bmp/bmpsuite/reference/pal4.png"},
    {"bmp/bmpsuite/good/pal4rle.bmp", "bmp/bmpsuite/reference/pal4.png"},
    {"bmp/bmpsuite/good/pal8-0.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8nonsquare.bmp", "bmp/bmpsuite/reference/pal8nonsquare-e.png"},
    {"bmp/bmpsuite/good/pal8os2.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8rle.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8topdown.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8v4.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8v5.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/good/pal8w124.bmp", "bmp/bmpsuite/reference/pal8w124.png"},
    {"bmp/bmpsuite/good/pal8w125.bmp", "bmp/bmpsuite/reference/pal8w125.png"},
    {"bmp/bmpsuite/good/pal8w126.bmp", "bmp/bmpsuite/reference/pal8w126.png"},
    {"bmp/bmpsuite/good/rgb16-565.bmp", "bmp/bmpsuite/reference/rgb16-565.png"},
    {"bmp/bmpsuite/good/rgb16-565pal.bmp", "bmp/bmpsuite/reference/rgb16-565.png"},
    {"bmp/bmpsuite/good/rgb16.bmp", "bmp/bmpsuite/reference/rgb16.png"},
    {"bmp/bmpsuite/good/rgb24.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/good/rgb24pal.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/good/rgb32.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/good/rgb32bf.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/questionable/pal1p1.bmp", "bmp/bmpsuite/reference/pal1p1.png"},
    {"bmp/bmpsuite/questionable/pal4rlecut.bmp", "bmp/bmpsuite/reference/pal4rlecut-b.png"},
    {"bmp/bmpsuite/questionable/pal4rletrns.bmp", "bmp/bmpsuite/reference/pal4rletrns-b.png"},
    {"bmp/bmpsuite/questionable/pal8offs.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/questionable/pal8os2v2.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/questionable/pal8oversizepal.bmp", "bmp/bmpsuite/reference/pal8.png"},
    {"bmp/bmpsuite/questionable/pal8rletrns.bmp", "bmp/bmpsuite/reference/pal8rletrns-b.png"},
    {"bmp/bmpsuite/questionable/rgb16-231.bmp", "bmp/bmpsuite/reference/rgb16-231.png"},
    {"bmp/bmpsuite/questionable/rgb32-111110.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/questionable/rgb32bf-xbgr.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/questionable/rgb32fakealpha.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"bmp/bmpsuite/questionable/rgb32h52.bmp", "bmp/bmpsuite/reference/rgb24.png"},
    {"tga/image-rs/good/b5-attrib.tga", "tga/image-rs/reference/b5-attrib.tga.png"},
    {"tga/image-rs/good/b5-unused-cmap.tga", "tga/image-rs/reference/b5-unused-cmap.tga.png"},
    {"tga/image-rs/good/bottom_right.tga", "tga/image-rs/reference/bottom_right.tga.png"},
    {"tga/image-rs/good/top_right.tga", "tga/image-rs/reference/top_right.tga.png"},
    {"tga/image-rs/good/cmap_offset.tga", "tga/image-rs/reference/cmap_offset.tga.png"},
    {"tga/truevision/good/CBW8.TGA", "tga/truevision/reference/CBW8.TGA.png"},
    {"tga/truevision/good/CTC24.TGA", "tga/truevision/reference/CTC24.TGA.png"},
    {"tga/truevision/good/UBW8.TGA", "tga/truevision/reference/UBW8.TGA.png"},
    {"tga/truevision/good/UTC24.TGA", "tga/truevision/reference/UTC24.TGA.png"},
    {"tga/pillow/questionable/cross_scan_line.tga", "tga/pillow/reference/cross_scan_line.png"},
    {"ico/image-rs/good/bmp-24bpp-mask.ico", "ico/image-rs/reference/bmp-24bpp-mask.ico.png"},
    {"ico/image-rs/good/bmp-32bpp-alpha.ico", "ico/image-rs/reference/bmp-32bpp-alpha.ico.png"},
    {"ico/image-rs/good/png-32bpp-alpha.ico", "ico/image-rs/reference/png-32bpp-alpha.ico.png"},
    {"ico/image-rs/good/png_l8.ico", "ico/image-rs/reference/png_l8.ico.png"},
    {"ico/image-rs/good/png_rgb8.ico", "ico/image-rs/reference/png_rgb8.ico.png"},
    {"ico/image-rs/good/smile.ico", "ico/image-rs/reference/smile.ico.png"},
    {"ico/pillow/good/hopper_mask.ico", "ico/pillow/reference/hopper_mask.png"},
};

// Gives the file's path relative to QV_TESTDATA_DIR with forward slashes, which is the key form
// used by kRefused, kNotCompared and kReferences, so lookups match whatever separator the platform
// uses.
std::string relativeName(const fs::path& file)
{
    return fs::relative(file, QV_TESTDATA_DIR).generic_string();
}

// How far a decoded picture may be from its expectation.
PixelDifference tolerance(const std::string& format, const Expectation& e)
{
    // The JPEG check comes first, so a blended JPEG still gets the JPEG limit; the mean limit is
    // 1.0 in every case.
    if (format == "jpeg")
        return {4, 1.0};  // floating-point against integer inverse DCT, dithered greys
    if (e.note == "blended")
        return {6, 1.0};  // partial transparency composited in linear light
    return {1, 1.0};      // rounding of 16-, 5- and 2-bit values to 8 bits
}

// Each instance covers one entry of kFormats, which is both the format folder under
// QV_TESTDATA_DIR and the test name suffix.
class GoodFiles : public testing::TestWithParam<const char*> {};

TEST_P(GoodFiles, DecodeAndMatchTheirReference)
{
    const std::string format = GetParam();
    std::vector<fs::path> files = suiteFiles(format, "good");
    // An empty list stops this instance, so a misplaced data folder cannot pass unnoticed.
    ASSERT_FALSE(files.empty()) << "no good files under " << QV_TESTDATA_DIR << "/" << format;
    // Every file the tables name is there (testData fails the test otherwise).
    for (const auto* table : {&kRefused, &kNotCompared, &kReferences})
        for (const auto& entry : *table)
            if (entry.first.starts_with(format + "/"))
                testData(entry.first);
    // Questionable files join the decoded and compared set only when kReferences names them; all
    // other questionable files are left to DamagedFiles.
    for (const fs::path& f : suiteFiles(format, "questionable"))
        if (kReferences.count(relativeName(f)))
            files.push_back(f);

    // These two vectors grow together at each push, so index i of arguments, of decoded and of the
    // result of referencePictures all refer to the same file.
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, Raster>> decoded;
    for (const fs::path& file : files) {
        const std::string name = relativeName(file);
        // Looked up before the try so that the catch handler can tell an expected refusal from a
        // real failure.
        const auto refused = kRefused.find(name);
        try {
            Raster picture = decodeByExtension(file);
            // A file listed as refused that decodes anyway is a failure and is kept out of the
            // comparison.
            if (refused != kRefused.end()) {
                ADD_FAILURE() << name << " decoded, expected \"" << refused->second << "\"";
                continue;
            }
            EXPECT_FALSE(picture.empty()) << name;
            // Files in kNotCompared must still decode to a non-empty picture, but they are not
            // passed to the reference script.
            if (kNotCompared.count(name))
                continue;
            // Builds one argument of the form FILE[@WxH][=REFERENCE] for decode_reference.py.
            std::string argument = file.string();
            // For icons, the size of the picture that was decoded is passed on, for example
            // "@32x32".
            if (format == "ico")
                argument += "@" + std::to_string(picture.width()) + "x" + std::to_string(picture.height());
            // A shipped reference rendering becomes the expectation in place of Pillow's decoding;
            // testData fails the test if the rendering is missing.
            if (const auto ref = kReferences.find(name); ref != kReferences.end())
                argument += "=" + testData(ref->second).string();
            arguments.push_back(argument);
            decoded.emplace_back(name, std::move(picture));
        } catch (const Error& e) {
            if (refused == kRefused.end())
                ADD_FAILURE() << name << " failed: " << e.what();
            else
                EXPECT_EQ(e.what(), refused->second) << name;
        }
    }

    // The decoding and refusal checks above have already run, so they still apply on machines
    // without Pillow; only the pixel comparison is skipped.
    if (!referenceDecoderAvailable())
        GTEST_SKIP() << "Pillow (python3-pil for /usr/bin/python3) is not installed: " << decoded.size()
                     << " decoded " << format << " files are not compared with their expected pictures";
    // Throws std::runtime_error if the script exits with a non-zero status.
    const std::vector<Expectation> expected = referencePictures(arguments);
    int compared = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto& [name, picture] = decoded[i];
        const Expectation& e = expected[i];
        // The reason for skipping is stored as a test property named after the file, so it shows
        // in the test report.
        if (!e.picture) {
            // Only files Pillow cannot read (or whose reference keeps an
            // alpha channel) go without a pixel comparison.
            RecordProperty(name, e.skipped);
            continue;
        }
        ++compared;
        // Sizes are asserted first because compare steps through the expected buffer using the
        // decoded picture's dimensions.
        ASSERT_EQ(picture.width(), e.picture->width) << name;
        ASSERT_EQ(picture.height(), e.picture->height) << name;
        const PixelDifference d = compare(picture, *e.picture);
        const PixelDifference allowed = tolerance(format, e);
        // Both limits must hold; for JPEG, one channel may be off by 4 while the average over all
        // channels stays at or below 1.0.
        EXPECT_LE(d.max, allowed.max) << name;
        EXPECT_LE(d.mean, allowed.mean) << name;
    }
    // Fails the format if every one of its expectations was skipped.
    EXPECT_GT(compared, 0);
}

// Uses the format as the test name suffix, for example
// Suites/GoodFiles.DecodeAndMatchTheirReference/png.
std::string formatName(const testing::TestParamInfo<const char*>& info)
{
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(Suites, GoodFiles, testing::ValuesIn(kFormats), formatName);

class DamagedFiles : public testing::TestWithParam<const char*> {};

// Every questionable file is tried here, including the ones GoodFiles also compares with a
// reference.
TEST_P(DamagedFiles, DecodeOrFailCleanlyAndQuickly)
{
    const std::string format = GetParam();
    // Questionable files come before bad ones, and each group is in name order.
    std::vector<fs::path> files = suiteFiles(format, "questionable");
    for (const fs::path& f : suiteFiles(format, "bad"))
        files.push_back(f);
    ASSERT_FALSE(files.empty()) << "no questionable or bad files under " << QV_TESTDATA_DIR << "/" << format;
    for (const fs::path& file : files) {
        const std::string name = relativeName(file);
        // Timing wraps the whole attempt, so slow failures are caught as well as slow successes.
        const auto start = std::chrono::steady_clock::now();
        try {
            const Raster picture = decodeByExtension(file);
            // A decode that reports success must produce a non-empty picture.
            EXPECT_FALSE(picture.empty()) << name;
        } catch (const Error&) {
            // A clean failure.
        } catch (const std::exception& e) {
            // Handlers are tried in order, so the qv::Error handler above takes priority. Any
            // other standard exception is recorded and the loop moves on to the next file.
            ADD_FAILURE() << name << " raised something other than qv::Error: " << e.what();
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Allows ten seconds per file. A decoder that never returns is not interrupted here, so it
        // would stall the test instead.
        EXPECT_LT(seconds, 10.0) << name;
    }
}

// DCX is left out because the suites hold no questionable or bad DCX files.
INSTANTIATE_TEST_SUITE_P(Suites, DamagedFiles, testing::ValuesIn(kDamagedFormats), formatName);

}  // namespace
}  // namespace qv::decode_test
