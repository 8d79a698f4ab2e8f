// JPEG output: byte equality with libjpeg's own cjpeg under the same
// settings, the quality rule, markers and scans, quantisation tables,
// read-back through libjpeg, failures.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <string>

#include "codecs/jpeg_write.h"
#include "base/error.h"
#include "encode_support.h"

namespace qv::test {
namespace {

// ---- markers ---------------------------------------------------------------

struct Segment {
    int marker;
    // Just the marker's second byte, e.g. 0xD8 for SOI.
    Bytes payload;  // without the length field
};

// The marker segments of a file in order, entropy-coded data skipped.
std::vector<Segment> segmentsOf(const Bytes& file)
{
    std::vector<Segment> segments;
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) {
        ADD_FAILURE() << "no SOI";
        return segments;
    }
    segments.push_back({0xD8, {}});
    std::size_t at = 2;
    while (at + 2 <= file.size()) {
        if (file[at] != 0xFF) {
            ADD_FAILURE() << "no marker at " << at;
            return segments;
        }
        const int marker = file[at + 1];
        at += 2;
        if (marker == 0xD9) {
            segments.push_back({marker, {}});
            EXPECT_EQ(at, file.size()) << "bytes after EOI";
            return segments;
        }
        if (at + 2 > file.size())
            break;
        // The big-endian length counts its own two bytes, so the payload is length - 2 bytes.
        const std::size_t length = (std::size_t{file[at]} << 8) | file[at + 1];
        // A length that is too short or runs past the file ends the walk as a truncated file.
        if (length < 2 || at + length > file.size())
            break;
        segments.push_back({marker, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                          file.begin() + static_cast<std::ptrdiff_t>(at + length))});
        at += length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a
            // stuffed zero or a restart marker.
            while (at + 1 < file.size() &&
                   !(file[at] == 0xFF && file[at + 1] != 0 && (file[at + 1] < 0xD0 || file[at + 1] > 0xD7)))
                ++at;
        }
    }
    ADD_FAILURE() << "truncated file";
    return segments;
}

// ---- libjpeg reading -------------------------------------------------------

struct JpegReadState {
    // Kept together so the error handler can reach the jump buffer through client_data.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    std::jmp_buf jump;
};

void onReadError(j_common_ptr cinfo)
{
    // Jumps back into runJpegRead instead of letting libjpeg's default handler end the process.
    std::longjmp(static_cast<JpegReadState*>(cinfo->client_data)->jump, 1);
}

// Locals here are trivially destructible: libjpeg may longjmp back into it.
bool runJpegRead(JpegReadState* s, const Bytes* file, Bytes* rgb, int* width, int* height)
{
    // setjmp returns nonzero when onReadError jumps back. The read then reports failure, and
    // readJpeg still destroys the decompressor.
    if (setjmp(s->jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    jpeg_mem_src(&s->cinfo, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(&s->cinfo, TRUE);
    // Asks libjpeg for RGB output whatever the file's colour space.
    s->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s->cinfo);
    *width = static_cast<int>(s->cinfo.output_width);
    *height = static_cast<int>(s->cinfo.output_height);
    rgb->resize(static_cast<std::size_t>(*width) * *height * 3);
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        // Each scanline is decoded straight into its place in rgb, 3 bytes per pixel, rows
        // top-down.
        JSAMPROW row = rgb->data() + static_cast<std::size_t>(s->cinfo.output_scanline) * *width * 3;
        jpeg_read_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes rgb;
};

// The error manager is installed before jpeg_create_decompress, so failures during creation are
// also caught. jpeg_destroy_decompress runs whether reading succeeded or not.
DecodedJpeg readJpeg(const Bytes& file)
{
    auto s = std::make_unique<JpegReadState>();
    s->cinfo.err = jpeg_std_error(&s->errors);
    s->errors.error_exit = onReadError;
    s->cinfo.client_data = s.get();
    DecodedJpeg d;
    d.ok = runJpegRead(s.get(), &file, &d.rgb, &d.width, &d.height);
    jpeg_destroy_decompress(&s->cinfo);
    return d;
}

std::string errorOf(const Raster& picture, int quality)
{
    MemorySink sink;
    try {
        EncodeJpeg(picture, quality, sink);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// ---- the tests -------------------------------------------------------------

TEST(EncodeJpeg, SameBytesAsCjpegWithTheSameSettings)
{
    if (runCommand("command -v cjpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    struct Case {
        PictureSize size;
        int quality;
    };
    const Case cases[] = {
        {{301, 301}, 10}, {{301, 301}, 50}, {{301, 301}, 75}, {{301, 301}, 100},
        {{1, 1}, 75},     {{1, 7}, 75},     {{7, 1}, 75},     {{11, 13}, 75},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " quality " +
                     std::to_string(c.quality));
        const Raster picture = drawnPicture(c.size.width, c.size.height, 31);
        const auto ppm = dir.path() / "picture.ppm";
        const auto jpg = dir.path() / "picture.jpg";
        writePpm(ppm, picture);
        // The settings the encoder must match: progressive scans, optimised Huffman tables, float
        // DCT, 2x2 luminance sampling. -baseline limits quantisation entries to 255.
        const std::string command = "cjpeg -quality " + std::to_string(c.quality) +
                                    " -baseline -progressive -optimize -dct float -sample 2x2 -outfile '" +
                                    jpg.string() + "' '" + ppm.string() + "'";
        ASSERT_EQ(runCommand(command), 0) << command;
        const Bytes expected = readFile(jpg);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(encodedJpeg(picture, c.quality) == expected);
    }
}

TEST(EncodeJpeg, QualityOutsideTenToHundredMeansHundred)
{
    // Every value outside 10 to 100 becomes 100, including the int extremes; values inside the
    // range are kept.
    const std::pair<int, int> cases[] = {{0, 100},   {9, 100}, {101, 100},     {-5, 100},     {10, 10},
                                         {100, 100}, {50, 50}, {INT_MIN, 100}, {INT_MAX, 100}};
    for (const auto& [given, used] : cases)
        EXPECT_EQ(jpegQuality(given), used) << given;

    const Raster picture = drawnPicture(11, 13, 4);
    const Bytes atHundred = encodedJpeg(picture, 100);
    for (const int quality : {0, 9, 101, -5})
        EXPECT_TRUE(encodedJpeg(picture, quality) == atHundred) << quality;
    // 10 is inside the range, so it must give a different file from 100.
    EXPECT_FALSE(encodedJpeg(picture, 10) == atHundred);
}

TEST(EncodeJpeg, WritesJfifHeaderFramesAndTheTenScanProgression)
{
    const auto segments = segmentsOf(encodedJpeg(drawnPicture(301, 301, 8), 75));
    ASSERT_GE(segments.size(), 4u);
    EXPECT_EQ(segments.front().marker, 0xD8);
    EXPECT_EQ(segments.back().marker, 0xD9);

    // APP0 right after SOI: JFIF 1.01, density unit 0, density 1:1, no thumbnail.
    EXPECT_EQ(segments[1].marker, 0xE0);
    // "JFIF" and a zero byte, version 1.01, unit 0, densities 1 and 1 as 16-bit values, and a 0 by
    // 0 thumbnail.
    EXPECT_EQ(segments[1].payload, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));

    // One progressive frame: 8-bit, 301 x 301, Y 2x2, Cb and Cr 1x1.
    std::vector<Bytes> frames;
    struct Scan {
        Bytes components;
        int ss, se, ah, al;
        bool operator==(const Scan&) const = default;
    };
    std::vector<Scan> scans;
    for (const Segment& s : segments) {
        EXPECT_NE(s.marker, 0xEE) << "Adobe marker";
        EXPECT_NE(s.marker, 0xDD) << "restart interval";
        EXPECT_NE(s.marker, 0xFE) << "comment";
        // C4, C8 and CC are the only markers in C0 to CF that are not frame headers, so every
        // other one there except C2 fails.
        EXPECT_FALSE(s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC2 && s.marker != 0xC4 &&
                     s.marker != 0xC8 && s.marker != 0xCC)
            << "frame other than progressive: " << s.marker;
        if (s.marker == 0xC2)
            frames.push_back(s.payload);
        if (s.marker == 0xDA) {
            Scan scan;
            // SOS payload: component count, two bytes per component (id, table selectors), then
            // Ss, Se and one byte holding Ah in the high nibble and Al in the low nibble.
            const std::size_t n = s.payload.at(0);
            for (std::size_t i = 0; i < n; ++i)
                scan.components.push_back(s.payload.at(1 + 2 * i));
            scan.ss = s.payload.at(1 + 2 * n);
            scan.se = s.payload.at(2 + 2 * n);
            scan.ah = s.payload.at(3 + 2 * n) >> 4;
            scan.al = s.payload.at(3 + 2 * n) & 15;
            scans.push_back(scan);
        }
    }
    ASSERT_EQ(frames.size(), 1u);
    // Precision 8, then height and width 301 as big-endian bytes 1, 45 (256 + 45). Component 1 has
    // sampling 0x22 and table 0; components 2 and 3 have 0x11 and table 1.
    EXPECT_EQ(frames[0], (Bytes{8, 1, 45, 1, 45, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));

    const Bytes y{1}, cb{2}, cr{3}, all{1, 2, 3};
    // Ten scans in order: a DC first pass with Al 1, then AC first passes for each component, then
    // the DC refinement and AC refinements.
    const std::vector<Scan> expected = {
        {all, 0, 0, 0, 1}, {y, 1, 5, 0, 2},   {cr, 1, 63, 0, 1}, {cb, 1, 63, 0, 1}, {y, 6, 63, 0, 2},
        {y, 1, 63, 2, 1},  {all, 0, 0, 1, 0}, {cr, 1, 63, 1, 0}, {cb, 1, 63, 1, 0}, {y, 1, 63, 1, 0},
    };
    EXPECT_TRUE(scans == expected);
}

TEST(EncodeJpeg, QuantisationTablesAreTheStandardOnesScaledAndKeptBaseline)
{
    // The T.81 Annex K tables in natural order, and the zigzag order in which
    // the file stores them.
    static const int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                         24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const Raster picture = drawnPicture(11, 13, 5);
    for (const int quality : {10, 24, 50, 75, 100}) {
        SCOPED_TRACE(quality);
        // Quality below 50 scales by 5000 / quality, otherwise by 200 - 2 * quality. Quality 10
        // gives 500, 75 gives 50 and 100 gives 0.
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        Bytes tables;
        for (const Segment& s : segmentsOf(encodedJpeg(picture, quality)))
            if (s.marker == 0xDB)
                tables.insert(tables.end(), s.payload.begin(), s.payload.end());
        // Two tables of 65 bytes each: a precision and id byte, then 64 entries.
        ASSERT_EQ(tables.size(), 2u * 65);
        for (int t = 0; t < 2; ++t) {
            const int* standard = t == 0 ? kLuminance : kChrominance;
            // High nibble 0 means 8-bit entries; the low nibble is the table id.
            EXPECT_EQ(tables[65 * t], t) << "8-bit table " << t;
            for (int k = 0; k < 64; ++k) {
                // Entries are rounded and held within 1 to 255. At quality 10, luminance 16
                // becomes (16 * 500 + 50) / 100 = 80 and 121 becomes 605, clamped to 255. At
                // quality 100 every entry becomes 0, clamped to 1.
                const int expected = std::clamp((standard[kZigzag[k]] * scale + 50) / 100, 1, 255);
                EXPECT_EQ(tables[65 * t + 1 + k], expected) << "table " << t << " entry " << k;
            }
        }
    }
}

TEST(EncodeJpeg, ReadsBackCloseToThePicture)
{
    // Four flat quadrants show colour order and orientation.
    const Color quadrants[2][2] = {{makeColor(220, 30, 30), makeColor(30, 200, 40)},
                                   {makeColor(40, 40, 210), makeColor(240, 240, 240)}};
    Raster picture(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Color c = quadrants[y / 24][x / 32];
            picture.row(y)[3 * x] = static_cast<std::uint8_t>(blueOf(c));
            picture.row(y)[3 * x + 1] = static_cast<std::uint8_t>(greenOf(c));
            picture.row(y)[3 * x + 2] = static_cast<std::uint8_t>(redOf(c));
        }
    const DecodedJpeg decoded = readJpeg(encodedJpeg(picture, 90));
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 48);
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            // Samples the centre of each quadrant, 12 rows and 16 columns in, away from the edges
            // where the colour blocks meet.
            const std::uint8_t* p =
                &decoded.rgb[(static_cast<std::size_t>(qy * 24 + 12) * 64 + qx * 32 + 16) * 3];
            const Color c = quadrants[qy][qx];
            // Lossy coding at quality 90 leaves each channel within 6 of the original.
            EXPECT_NEAR(p[0], redOf(c), 6) << qx << "," << qy;
            EXPECT_NEAR(p[1], greenOf(c), 6) << qx << "," << qy;
            EXPECT_NEAR(p[2], blueOf(c), 6) << qx << "," << qy;
        }
}

TEST(EncodeJpeg, PictureWithoutPixelsWritesNothing)
{
    // A picture with zero width or height yields an empty byte string.
    EXPECT_TRUE(encodedJpeg(Raster(), 75).empty());
    EXPECT_TRUE(encodedJpeg(Raster(0, 9), 75).empty());
}

TEST(EncodeJpeg, LibraryFailureCarriesItsMessageCode)
{
    // libjpeg refuses sides beyond 65500 pixels.
    EXPECT_EQ(errorOf(Raster(65501, 1), 75), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    // 65500 is the largest side libjpeg accepts, so it must encode without error.
    EXPECT_EQ(errorOf(Raster(65500, 1), 75), "");
}

TEST(EncodeJpeg, SinkFailureComesOutAsTheSinksError)
{
    const Raster picture = drawnPicture(301, 301, 9);
    const std::size_t size = encodedJpeg(picture, 75).size();
    // The sink fails before the first byte and at the last byte; both must come out as the sink's
    // own message.
    for (const std::size_t accepted : {std::size_t{0}, size - 1}) {
        SCOPED_TRACE(accepted);
        FailingSink sink(accepted);
        try {
            EncodeJpeg(picture, 75, sink);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), FailingSink::kMessage);
        }
    }
}

}  // namespace
}  // namespace qv::test
