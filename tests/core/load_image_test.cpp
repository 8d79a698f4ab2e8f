// Loading picture files into the working picture (the three load modes) and
// laying them over it (position, stretching, opacity, key colour), on files
// written here and taken from the public test data.
#include <gtest/gtest.h>

#include <cstring>

#include "adjust/blend_picture.h"
#include "adjust/resample.h"
#include "codecs/bmp_write.h"
#include "codecs/byte_sink.h"
#include "core/adjust_fixtures.h"
#include "core/decode_test_support.h"
#include "core/draw_test_support.h"
#include "load/load_image.h"

namespace qv::decode_test {
namespace {

using qv::test::filledPicture;
using qv::test::patternPicture;
using qv::test::pictureOf;
using qv::test::samePicture;

// The fill of every working picture. Pixels still this grey show where a load or overlay left the
// old picture.
const Color kGrey = makeColor(90, 90, 90);

// Encodes picture as BMP into dir under name. The path is returned only after sink.finish(), so
// callers open a file whose encoding has ended.
std::string writeBmp(const TempDir& dir, const std::string& name, const Raster& picture)
{
    const std::string path = (dir.path() / name).string();
    FileSink sink(path);
    EncodeBmp(picture, sink);
    sink.finish();
    return path;
}

// Only the raster is filled; the picture's state, such as the brush, keeps its defaults.
Picture workingPicture(int width, int height, Color color = kGrey)
{
    Picture p;
    p.raster = filledPicture(width, height, color);
    return p;
}

// Loads as a page does: a file that cannot be opened loads nothing.
void load(Picture& picture, const std::string& path, LoadMode mode, Sampling sampling = Sampling::Automatic)
{
    // loadInto runs only when open succeeds.
    if (const auto file = PictureFile::open(path))
        loadInto(picture, *file, mode, sampling);
}

// The top-left width x height of a picture.
Raster topLeft(const Raster& r, int width, int height)
{
    // Copies width * 3 bytes per row, which assumes 3-byte pixels and that r is at least width x
    // height.
    Raster out(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.row(y), r.row(y), static_cast<std::size_t>(width) * 3);
    return out;
}

TEST(LoadIntoTest, PasteShowsTheTopLeftAndKeepsTheSize)
{
    const TempDir dir;
    const Raster large = patternPicture(64, 48);
    Picture p = workingPicture(32, 24);
    // A 64 x 48 file pasted into a 32 x 24 picture must give exactly the file's top-left 32 x 24.
    load(p, writeBmp(dir, "large.bmp", large), LoadMode::Paste);
    EXPECT_TRUE(samePicture(p.raster, topLeft(large, 32, 24)));

    // A smaller picture covers its own area; the rest stays.
    const Raster small = patternPicture(10, 5);
    Picture q = workingPicture(32, 24);
    load(q, writeBmp(dir, "small.bmp", small), LoadMode::Paste);
    EXPECT_TRUE(samePicture(topLeft(q.raster, 10, 5), small));
    // (10, 0) is just right of the pasted 10 x 5 area and (0, 5) just below it.
    EXPECT_EQ(q.raster.pixel(10, 0), kGrey);
    EXPECT_EQ(q.raster.pixel(0, 5), kGrey);
    EXPECT_EQ(q.raster.width(), 32);
}

TEST(LoadIntoTest, ScaleToFitFollowsTheImageQuality)
{
    const TempDir dir;
    const Raster source = patternPicture(64, 48);
    const std::string file = writeBmp(dir, "p.bmp", source);
    Raster stretched(32, 24), boxed(32, 24);
    // The same 64 x 48 to 32 x 24 reduction done both ways. The ASSERT makes sure the two results
    // differ, so each case shows which sampling was used.
    StretchNearest(source, stretched);
    BoxResample(source, boxed);
    ASSERT_FALSE(samePicture(stretched, boxed));

    // At this size, Automatic is expected to match nearest stretching and Smooth to match box
    // averaging.
    const struct {
        Sampling sampling;
        const Raster* expected;
    } cases[] = {
        {Sampling::Automatic, &stretched}, {Sampling::Nearest, &stretched}, {Sampling::Smooth, &boxed}};
    for (const auto& c : cases) {
        Picture p = workingPicture(32, 24);
        load(p, file, LoadMode::ScaleToFit, c.sampling);
        EXPECT_TRUE(samePicture(p.raster, *c.expected)) << static_cast<int>(c.sampling);
    }

    // Under automatic quality, a picture wider than 2048 and higher than 1536
    // is box-averaged.
    const Raster big = patternPicture(2049, 1537);
    // 2049 and 1537 are each one past the limits 2048 and 1536, so Automatic switches to box
    // averaging.
    Raster bigBoxed(32, 24);
    BoxResample(big, bigBoxed);
    Picture p = workingPicture(32, 24);
    load(p, writeBmp(dir, "big.bmp", big), LoadMode::ScaleToFit);
    EXPECT_TRUE(samePicture(p.raster, bigBoxed));
}

TEST(LoadIntoTest, ReplaceTakesTheFileSizeAndDepth)
{
    const TempDir dir;
    Picture p = workingPicture(32, 24);
    load(p, writeBmp(dir, "p.bmp", patternPicture(100, 50)), LoadMode::Replace);
    EXPECT_EQ(p.raster.width(), 100);
    EXPECT_EQ(p.raster.height(), 50);

    Picture indexed = workingPicture(32, 24);
    // The palette file's picture stays Indexed8 at 127 pixels wide, so Replace takes the file's
    // depth too.
    load(indexed, testData("bmp/bmpsuite/good/pal8.bmp").string(), LoadMode::Replace);
    EXPECT_EQ(indexed.raster.format(), PixelFormat::Indexed8);
    EXPECT_EQ(indexed.raster.width(), 127);
}

TEST(LoadIntoTest, TransparentPixelsShowWhiteOrTheOldPicture)
{
    // transparent.gif is 2 x 2 with its top-left pixel transparent.
    const std::string gif = testData("gif/pygif/good/transparent.gif").string();
    Picture pasted = workingPicture(4, 4);
    load(pasted, gif, LoadMode::Paste);
    // Paste shows white under the transparent top-left pixel, not the old grey. The opaque pixel
    // at (1, 0) must not be grey either.
    EXPECT_EQ(pasted.raster.pixel(0, 0), kWhite);
    EXPECT_NE(pasted.raster.pixel(1, 0), kGrey);

    Picture replaced = workingPicture(4, 4);
    load(replaced, gif, LoadMode::Replace);
    EXPECT_EQ(replaced.raster.width(), 2);
    // Replace shrinks the picture to the file's 2 x 2 but keeps the old grey under the transparent
    // pixel.
    EXPECT_EQ(replaced.raster.pixel(0, 0), kGrey);

    // New area under masked-out icon pixels takes the brush colour.
    Picture icon = workingPicture(1, 1);
    // An unusual brush colour, so any pixel of it can only come from the area under the icon's
    // mask.
    icon.state.brush.color = makeColor(1, 2, 3);
    load(icon, testData("ico/pillow/good/hopper_mask.ico").string(), LoadMode::Replace);
    ASSERT_EQ(icon.raster.width(), 16);
    EXPECT_GT(test::countColor(icon.raster, makeColor(1, 2, 3)), 0);
}

TEST(LoadIntoTest, MetafilesPlayOverWhiteOrTheOldPicture)
{
    for (const char* file : {"wmf/pillow/good/drawing.wmf", "emf/pillow/good/drawing.emf"}) {
        const std::string path = testData(file).string();
        // 2000 x 2000 is larger than either metafile, so the width check shows Replace took the
        // file's own size.
        Picture replaced = workingPicture(2000, 2000);
        load(replaced, path, LoadMode::Replace);
        ASSERT_LT(replaced.raster.width(), 2000) << file;  // the metafile's own size
        // Under Replace, some grey shows through where the metafile paints nothing.
        EXPECT_GT(test::countColor(replaced.raster, kGrey), 0) << file;

        // Paste onto a grey picture of the same size must leave no grey: each pixel the metafile
        // does not paint becomes white, so the white count equals the grey count left by Replace.
        Picture fresh = workingPicture(replaced.raster.width(), replaced.raster.height());
        load(fresh, path, LoadMode::Paste);
        EXPECT_EQ(test::countColor(fresh.raster, kGrey), 0) << file;
        EXPECT_EQ(test::countColor(fresh.raster, kWhite), test::countColor(replaced.raster, kGrey)) << file;
    }
}

TEST(LoadIntoTest, NothingReadLeavesThePicture)
{
    const TempDir dir;
    // A file that begins like a PNG but stops after six bytes.
    const std::string damaged = dir.write("damaged.png", {0x89, 'P', 'N', 'G', 0, 0});
    // A valid BMP under an unknown extension, one with no extension, and a path that does not
    // exist. In each mode, every one must leave the 5 x 4 grey picture unchanged.
    const std::string unknown = writeBmp(dir, "p.bmp.bak", patternPicture(8, 8));
    const std::string noDot = writeBmp(dir, "picture", patternPicture(8, 8));
    const std::string missing = (dir.path() / "missing.bmp").string();
    for (const std::string& file : {damaged, unknown, noDot, missing}) {
        for (LoadMode mode : {LoadMode::Paste, LoadMode::ScaleToFit, LoadMode::Replace}) {
            Picture p = workingPicture(5, 4);
            load(p, file, mode);
            EXPECT_TRUE(samePicture(p.raster, filledPicture(5, 4, kGrey)))
                << file << " mode " << static_cast<int>(mode);
        }
    }
}

// The expected values match two separately truncated quotients. For target 100, source 200,
// opacity 100: 200*100/255 = 78 and 100*155/255 = 60 give 138, where one combined quotient would
// give 139.
TEST(BlendPictureTest, ChannelsMixByTruncatedQuotients)
{
    const struct {
        int target;
        int source;
        int opacity;
        int expected;
    } cases[] = {
        {255, 0, 128, 127}, {0, 255, 128, 128}, {100, 200, 100, 138}, {37, 201, 255, 201}, {37, 201, 0, 37},
    };
    for (const auto& c : cases) {
        Raster target = filledPicture(1, 1, makeColor(c.target, c.target, c.target));
        BlendPicture(target, filledPicture(1, 1, makeColor(c.source, c.source, c.source)), 0, 0, c.opacity, 0,
                     false);
        EXPECT_EQ(target.pixel(0, 0), makeColor(c.expected, c.expected, c.expected))
            << c.target << " " << c.source << " " << c.opacity;
    }
}

TEST(BlendPictureTest, KeyColorPixelsAndPixelsOutsideAreLeftOut)
{
    // Only the exact key colour is left out; the fourth pixel falls outside.
    const Color red = makeColor(255, 0, 0);
    const Color nearRed = makeColor(255, 0, 1);
    // Placed at (2, 1) on a 5 x 2 picture, the four pixels fall at x = 2 to 5 of row 1, and x = 5
    // is outside. So red (keyed) stays grey, then white, then near-red.
    const Raster source = pictureOf(4, 1, {red, kWhite, nearRed, makeColor(0, 0, 255)});
    Raster target = filledPicture(5, 2, kGrey);
    BlendPicture(target, source, 2, 1, 255, red, true);
    EXPECT_EQ(colors(target),
              (std::vector<Color>{kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kWhite, nearRed}));
}

// Each test gets a new folder and a new 10 x 8 file.
class OverlayTest : public testing::Test {
protected:
    // 10 x 8 file: pattern with a white top row.
    OverlayTest() : source_(patternPicture(10, 8))
    {
        std::uint8_t* top = source_.row(0);
        // The 30 bytes are the 10 pixels of row 0, made white so that a white key colour has
        // pixels to remove.
        std::memset(top, 255, 30);
        file_ = writeBmp(dir_, "logo.bmp", source_);
    }

    // The working picture after drawing the file with these arguments.
    Raster draw(int x, int y, int width, int height, bool stretch, int opacity, const char* key = "")
    {
        // Each call starts from a new 32 x 24 grey picture and reopens the file. Dereferencing
        // assumes the file opens.
        Raster picture = filledPicture(32, 24, kGrey);
        overlay(picture, *PictureFile::open(file_), x, y, width, height, stretch, opacity, key);
        return picture;
    }

    // A grey working picture with source laid on at (x, y), opaque.
    Raster expected(const Raster& source, int x, int y) const
    {
        // Lays source on at (x, y), clipped only at the right and bottom, so callers pass
        // non-negative positions.
        Raster picture = filledPicture(32, 24, kGrey);
        for (int r = 0; r < source.height() && y + r < 24; ++r)
            for (int c = 0; c < source.width() && x + c < 32; ++c)
                std::memcpy(picture.row(y + r) + 3 * (x + c), source.row(r) + 3 * c, 3);
        return picture;
    }

    TempDir dir_;
    Raster source_;
    std::string file_;
};

TEST_F(OverlayTest, PositionsAreNormalisedAsPassed)
{
    // A negative position, or an x or y past the edge (500, 25), is drawn at 0. x = 32, exactly at
    // the edge, is kept and draws nothing. (28, 20) is kept and clipped to 4 x 4.
    const struct {
        const char* name;
        int x, y;
        int drawnX, drawnY;
    } cases[] = {
        {"inside", 5, 3, 5, 3},
        {"x past the right edge", 500, 3, 0, 3},
        {"negative x", -4, 3, 0, 3},
        {"negative y", 5, -1, 5, 0},
        {"y past the bottom", 5, 25, 5, 0},
        {"at the right edge: nothing visible", 32, 0, 32, 0},
        {"partly outside: clipped", 28, 20, 28, 20},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(samePicture(draw(c.x, c.y, 0, 0, false, 255), expected(source_, c.drawnX, c.drawnY)))
            << c.name;
}

TEST_F(OverlayTest, OpacityZeroToTwoFiftyFive)
{
    EXPECT_TRUE(samePicture(draw(0, 0, 0, 0, false, 0), filledPicture(32, 24, kGrey)));
    // Opacities of 300 and -1 draw as fully opaque, like 255.
    for (int opaque : {255, 300, -1})
        EXPECT_TRUE(samePicture(draw(2, 2, 0, 0, false, opaque), expected(source_, 2, 2))) << opaque;

    Raster half = filledPicture(32, 24, kGrey);
    // The half-opacity reference comes from BlendPicture itself, with the key turned off, so
    // overlay at 128 must blend the same way.
    BlendPicture(half, source_, 2, 2, 128, 0, false);
    EXPECT_TRUE(samePicture(draw(2, 2, 0, 0, false, 128), half));
}

TEST_F(OverlayTest, AKeyColorLeavesItsPixelsOut)
{
    Raster keyed = expected(source_, 1, 1);
    // The source's white top row lands on row 1, at x = 1 to 10. With white as the key, those
    // pixels keep the grey 90.
    for (int x = 1; x < 11; ++x)
        std::memset(keyed.row(1) + 3 * x, 90, 3);  // the white row stays grey
    EXPECT_TRUE(samePicture(draw(1, 1, 0, 0, false, 255, "FFFFFF"), keyed));
    // The key text may carry a leading #, lower-case digits and surrounding spaces. A key of only
    // spaces means no key.
    EXPECT_TRUE(samePicture(draw(1, 1, 0, 0, false, 255, " #ffffff "), keyed));
    EXPECT_TRUE(samePicture(draw(1, 1, 0, 0, false, 255, "   "), expected(source_, 1, 1)));
}

TEST_F(OverlayTest, StretchingOnlyWithAPositiveBox)
{
    Raster stretched(20, 12);
    StretchNearest(source_, stretched);
    EXPECT_TRUE(samePicture(draw(3, 4, 20, 12, true, 255), expected(stretched, 3, 4)));

    // A box past the picture becomes the room left: 32 - 12 by 24 - 4.
    Raster toEdge(20, 20);
    // The height of -5 is treated like a too-large one: both become the room left, 20 x 20.
    StretchNearest(source_, toEdge);
    EXPECT_TRUE(samePicture(draw(12, 4, 1000, -5, true, 255), expected(toEdge, 12, 4)));

    // A zero width, or stretch turned off, draws the file at its own 10 x 8 even when a box is
    // given.
    EXPECT_TRUE(samePicture(draw(3, 4, 0, 12, true, 255), expected(source_, 3, 4)));
    EXPECT_TRUE(samePicture(draw(3, 4, 20, 12, false, 255), expected(source_, 3, 4)));
}

TEST_F(OverlayTest, AFileThatCannotBeReadChangesNothing)
{
    // A file holding only the start of a GIF header. It still opens, but overlay draws nothing,
    // with or without stretching.
    const std::string damaged = dir_.write("damaged.gif", {'G', 'I', 'F', '8', '9', 'a'});
    for (bool stretch : {false, true}) {
        Raster picture = filledPicture(32, 24, kGrey);
        const auto file = PictureFile::open(damaged);
        ASSERT_TRUE(file);
        overlay(picture, *file, 0, 0, 10, 10, stretch, 255, "");
        EXPECT_TRUE(samePicture(picture, filledPicture(32, 24, kGrey))) << stretch;
    }
}

}  // namespace
}  // namespace qv::decode_test
