// The JPEG reader on files encoded here with libjpeg: greyscale to the 236
// dithered levels, colour, CMYK with and without Adobe's inverted storage,
// damaged data, and the failure message.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

#include "codecs/jpeg_read.h"
#include "core/decode_test_support.h"
#include "base/error.h"

namespace qv::decode_test {
namespace {

// Encodes samples (rows top to bottom, components interleaved) at quality 100.
std::vector<std::uint8_t> encodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                     const std::vector<std::uint8_t>& samples, bool adobeMarker = true)
{
    // The default libjpeg error manager is used here, so its error_exit ends the process instead
    // of throwing; every picture this helper encodes has to be valid.
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    // jpeg_mem_dest allocates the output buffer itself and fills in out and size as compression
    // runs. The bytes are copied into a vector before std::free releases that buffer.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    // Quality 100 with forced baseline keeps the quantisation loss small, so the colour checks
    // below can use tolerances of only a few levels.
    jpeg_set_quality(&c, 100, TRUE);
    // Turning this off leaves out the Adobe APP14 marker. The CMYK test uses that to pick between
    // inverted and plain ink storage.
    c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The row start is next_scanline × width × components; for example, row 3 of a 16-wide RGB
        // picture starts at 3·16·3 = 144. JSAMPROW is a non-const pointer type, hence the
        // const_cast.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                            static_cast<std::size_t>(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

// This is the exact text the reader's Error carries for a libjpeg message code: the number, not
// libjpeg's wording.
std::string jpegError(int code)
{
    return "JPEG error #" + std::to_string(code);
}

TEST(DecodeJpegTest, GreyscaleBecomes236DitheredLevels)
{
    const int width = 64, height = 16;
    // Every row holds the ramp x·4+1, which runs 1, 5, …, 253. Each column is therefore one grey
    // repeated over 16 rows.
    std::vector<std::uint8_t> ramp;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ramp.push_back(static_cast<std::uint8_t>(x * 4 + 1));
    const Raster picture = DecodeJpegData(encodeJpeg(width, height, 1, JCS_GRAYSCALE, ramp));

    ASSERT_EQ(picture.format(), PixelFormat::Indexed8);
    ASSERT_EQ(picture.palette().size(), 236u);
    for (int j = 0; j < 236; ++j) {
        // Entry j is 255·j/235 rounded to nearest, because 117 is about half of 235. For example,
        // j = 118 gives (30090+117)/235 = 128, and j = 235 gives 255.
        const int level = (255 * j + 117) / 235;
        EXPECT_EQ(picture.palette()[static_cast<std::size_t>(j)], makeColor(level, level, level)) << j;
    }
    // Dithering keeps each column's average on the source value.
    for (int x = 0; x < width; ++x) {
        // The palette entries are equal in all three channels, so the red channel is the grey
        // level.
        double sum = 0;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t index = picture.row(y)[x];
            ASSERT_LT(index, 236) << x << "," << y;
            sum += redOf(picture.palette()[index]);
        }
        // The mean over the 16 rows of a column must lie within 1.5 of that column's source value.
        EXPECT_NEAR(sum / height, x * 4 + 1, 1.5) << x;
    }
}

TEST(DecodeJpegTest, ColorFilesBecome24Bits)
{
    // Left half red, right half blue, 16 x 8.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            rgb.insert(rgb.end(), x < 8 ? std::initializer_list<std::uint8_t>{250, 0, 0}
                                        : std::initializer_list<std::uint8_t>{0, 0, 250});
    const Raster picture = DecodeJpegData(encodeJpeg(16, 8, 3, JCS_RGB, rgb));
    ASSERT_EQ(picture.format(), PixelFormat::Bgr24);
    ASSERT_EQ(picture.width(), 16);
    // Columns 2 and 13 lie well inside the two 8-pixel halves, away from x = 8 where compression
    // blends the two colours.
    const Color left = picture.pixel(2, 4);
    const Color right = picture.pixel(13, 4);
    EXPECT_NEAR(redOf(left), 250, 4);
    EXPECT_NEAR(blueOf(left), 0, 4);
    EXPECT_NEAR(redOf(right), 0, 4);
    EXPECT_NEAR(blueOf(right), 250, 4);
}

TEST(DecodeJpegTest, CmykIsConvertedToRgb)
{
    // Two flat 8 x 8 blocks side by side, stored as given; with Adobe's marker
    // the samples count as inverted (255 = no ink).
    const struct {
        const char* name;
        bool adobe;
        std::uint8_t left[4];
        std::uint8_t right[4];
        Color leftColor;
        Color rightColor;
    } cases[] = {
        {"Adobe, inverted", true, {255, 255, 255, 255}, {0, 255, 255, 255}, kWhite, makeColor(0, 255, 255)},
        {"plain ink", false, {0, 0, 0, 0}, {0, 255, 0, 128}, kWhite, makeColor(127, 0, 127)},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> cmyk;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                cmyk.insert(cmyk.end(), x < 8 ? c.left : c.right, (x < 8 ? c.left : c.right) + 4);
        const Raster picture = DecodeJpegData(encodeJpeg(16, 8, 4, JCS_CMYK, cmyk, c.adobe));
        ASSERT_EQ(picture.format(), PixelFormat::Bgr24) << c.name;
        // Columns 3 and 12 are the centres of the two flat blocks.
        for (const auto& [x, expected] : {std::pair{3, c.leftColor}, std::pair{12, c.rightColor}}) {
            const Color got = picture.pixel(x, 3);
            EXPECT_NEAR(redOf(got), redOf(expected), 3) << c.name << " x=" << x;
            EXPECT_NEAR(greenOf(got), greenOf(expected), 3) << c.name << " x=" << x;
            EXPECT_NEAR(blueOf(got), blueOf(expected), 3) << c.name << " x=" << x;
        }
    }
}

TEST(DecodeJpegTest, DataCutShortStillGivesTheWholePicture)
{
    std::vector<std::uint8_t> grey(32 * 32);
    // i·7 is cut to 8 bits, so the pattern wraps after 256 samples and gives the picture varied
    // content.
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> file = encodeJpeg(32, 32, 3, JCS_RGB, [&] {
        std::vector<std::uint8_t> rgb;
        // Each grey sample is repeated into three equal channels and encoded as RGB.
        for (std::uint8_t g : grey)
            rgb.insert(rgb.end(), {g, g, g});
        return rgb;
    }());
    // Dropping the last third removes the end-of-image marker with it. The reader must still
    // return the full 32 x 32 size rather than fail.
    file.resize(file.size() * 2 / 3);
    const Raster picture = DecodeJpegData(file);
    EXPECT_EQ(picture.width(), 32);
    EXPECT_EQ(picture.height(), 32);
}

TEST(DecodeJpegTest, FailuresCarryTheLibraryMessageCode)
{
    // This valid file is decoded last, so the failures below are shown to come from their data and
    // not from the reader failing in general.
    const std::vector<std::uint8_t> good = encodeJpeg(8, 8, 1, JCS_GRAYSCALE,
                                                      std::vector<std::uint8_t>(64, 100));
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        int code;
    } cases[] = {
        {"not a JPEG", {'B', 'M', 0, 0, 0, 0}, JERR_NO_SOI},
        {"empty", {}, JERR_INPUT_EMPTY},
        {"start of image only", {0xFF, 0xD8}, JERR_NO_IMAGE},
    };
    for (const auto& c : cases) {
        try {
            DecodeJpegData(c.file);
            // This line is reached only if the decode returned instead of throwing.
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), jpegError(c.code)) << c.name;
        }
    }
    EXPECT_NO_THROW(DecodeJpegData(good));
}

TEST(DecodeJpegTest, PicturesPastThePixelCeilingFail)
{
    // An 8 x 8 picture is 64 pixels.
    std::vector<std::uint8_t> file = encodeJpeg(8, 8, 1, JCS_GRAYSCALE, std::vector<std::uint8_t>(64, 100));
    ::setenv("QV_MAX_PIXELS", "63", 1);
    EXPECT_THROW(DecodeJpegData(file), Error);
    ::setenv("QV_MAX_PIXELS", "64", 1);
    EXPECT_NO_THROW(DecodeJpegData(file));
    ::unsetenv("QV_MAX_PIXELS");
}

}  // namespace
}  // namespace qv::decode_test
