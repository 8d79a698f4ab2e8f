// Reading picture files by extension: which names pick which decoder, how
// the target receives the picture, and that nothing read leaves it alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "load/picture_file.h"
#include "core/decode_test_support.h"

namespace qv::decode_test {
namespace {

namespace fs = std::filesystem;

// Targets are painted this grey before a read, so any pixel the read did not touch stays
// recognisable.
const Color kGrey = makeColor(90, 90, 90);

// A file of the test data copied under a name of the test's choosing.
std::string copyAs(const TempDir& dir, const std::string& source, const std::string& name)
{
    // This writes the test-data bytes into dir under the chosen name and returns the path of the
    // copy.
    return dir.write(name, readFile(testData(source)));
}

// The file read into target as a load reads it: opened once, nothing read
// when it cannot be opened.
void readPicture(const std::string& path, Raster& target, Color fill = kWhite)
{
    // An empty result from open, as for the missing file and the folder below, means readInto is
    // never called and the target is not touched.
    if (const auto file = PictureFile::open(path))
        file->readInto(target, fill);
}

Raster greyTarget(int width, int height)
{
    Raster r(width, height);
    r.fill(kGrey);
    return r;
}

TEST(PictureFileTest, TheExtensionIsTheLastComponentFromItsLastFullStop)
{
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"a.JpG", ".JPG"},       {"/x/y/photo.jpeg", ".JPEG"}, {"photo.jpeg.bak", ".BAK"}, {"README", ""},
        {"/data.v2/README", ""}, {"trailing.", "."},           {"/x/.hidden", ".HIDDEN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureExtension(c.path), c.extension) << c.path;
}

TEST(PictureFileTest, TheDecoderIsChosenByExtensionWithoutRegardToCase)
{
    const TempDir dir;
    const struct {
        const char* source;
        const char* name;
        int width;
        int height;
        PixelFormat format;
    } cases[] = {
        {"bmp/bmpsuite/good/pal8.bmp", "p.BmP", 127, 64, PixelFormat::Indexed8},
        {"jpeg/zigimg/good/subsampling_420.jpg", "p.JpG", 32, 32, PixelFormat::Bgr24},
        {"jpeg/zigimg/good/subsampling_420.jpg", "p.jpeg", 32, 32, PixelFormat::Bgr24},
        {"jpeg/zigimg/good/grayscale_sample0.jpg", "g.JPG", 32, 32, PixelFormat::Indexed8},
        {"png/pngsuite/good/basn3p08.png", "p.PNG", 32, 32, PixelFormat::Bgr24},
        {"tiff/libtiff/good/palette-1c-8b.tiff", "p.Tif", 157, 151, PixelFormat::Bgr24},
        {"tiff/libtiff/good/palette-1c-8b.tiff", "p.tiff", 157, 151, PixelFormat::Bgr24},
        {"pcx/zigimg/good/test-bpp8.pcx", "p.pcx", 27, 27, PixelFormat::Bgr24},
        {"dcx/twelvemonkeys/good/input.dcx", "p.DCX", 70, 46, PixelFormat::Bgr24},
        {"tga/truevision/good/UTC24.TGA", "p.tga", 128, 128, PixelFormat::Bgr24},
        {"gif/pygif/good/four-colors.gif", "p.Gif", 2, 2, PixelFormat::Bgr24},
        {"ico/pillow/good/hopper.ico", "p.ICO", 16, 16, PixelFormat::Bgr24},
    };
    for (const auto& c : cases) {
        const std::string path = copyAs(dir, c.source, c.name);
        // The target starts empty, so its size and format come entirely from the file.
        Raster target;
        readPicture(path, target);
        EXPECT_EQ(target.width(), c.width) << c.name;
        EXPECT_EQ(target.height(), c.height) << c.name;
        EXPECT_EQ(target.format(), c.format) << c.name;
    }
}

TEST(PictureFileTest, NothingReadLeavesTheTargetAsItWas)
{
    const TempDir dir;
    // This is a directory whose name looks like a BMP picture.
    fs::create_directory(dir.path() / "folder.bmp");
    // The cases are a known extension followed by another, no extension, PNG data under .bmp, a
    // damaged PNG, a missing file and a directory.
    const std::string cases[] = {
        copyAs(dir, "bmp/bmpsuite/good/pal8.bmp", "pal8.bmp.bak"),
        copyAs(dir, "bmp/bmpsuite/good/pal8.bmp", "pal8"),
        copyAs(dir, "png/pngsuite/good/basn3p08.png", "really-a-png.bmp"),
        copyAs(dir, "png/pngsuite/bad/xs1n0g01.png", "damaged.png"),
        (dir.path() / "missing.bmp").string(),
        (dir.path() / "folder.bmp").string(),
    };
    EXPECT_FALSE(PictureFile::open((dir.path() / "missing.bmp").string()));
    EXPECT_FALSE(PictureFile::open((dir.path() / "folder.bmp").string()));
    for (const std::string& path : cases) {
        // All six grey pixels must survive a failed or skipped read, so a decode that fails
        // part-way must not write into the target.
        Raster target = greyTarget(3, 2);
        readPicture(path, target);
        EXPECT_EQ(colors(target), std::vector<Color>(6, kGrey)) << path;

        Raster fresh;
        // An empty target must stay empty; a failed read does not size it either.
        readPicture(path, fresh);
        EXPECT_TRUE(fresh.empty()) << path;
    }
}

TEST(PictureFileTest, TransparentGifPixelsShowWhatTheTargetHeld)
{
    // transparent.gif: 2 x 2, its top-left pixel transparent.
    const TempDir dir;
    const std::string path = copyAs(dir, "gif/pygif/good/transparent.gif", "t.gif");
    Raster fresh;
    readPicture(path, fresh);
    // Over an empty target, the transparent pixel shows white, which is readPicture's default
    // fill.
    EXPECT_EQ(fresh.pixel(0, 0), kWhite);

    // Drawn over a 1 x 3 picture, which becomes 2 x 2: only the transparent
    // pixel keeps the old grey.
    Raster held = greyTarget(1, 3);
    readPicture(path, held);
    ASSERT_EQ(held.width(), 2);
    ASSERT_EQ(held.height(), 2);
    // Pixel (0, 0) lay inside the old 1 x 3 picture, so it keeps the grey. The other three must
    // match the fresh read.
    EXPECT_EQ(held.pixel(0, 0), kGrey);
    for (const auto& [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
        EXPECT_EQ(held.pixel(x, y), fresh.pixel(x, y)) << x << "," << y;
}

TEST(PictureFileTest, IconMaskShowsTheFillColorInNewArea)
{
    // hopper_mask.ico: 16 x 16 with masked-out pixels; over an empty target
    // with a fill colour, they show that colour.
    const TempDir dir;
    const std::string path = copyAs(dir, "ico/pillow/good/hopper_mask.ico", "m.ico");
    const Color fill = makeColor(1, 2, 3);
    Raster target;
    readPicture(path, target, fill);
    Raster white;
    readPicture(path, white);
    int masked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (target.pixel(x, y) == fill) {
                ++masked;
                EXPECT_EQ(white.pixel(x, y), kWhite);
            }
    // At least one masked pixel has to be found, or the loop above checks nothing.
    EXPECT_GT(masked, 0);
}

}  // namespace
}  // namespace qv::decode_test
