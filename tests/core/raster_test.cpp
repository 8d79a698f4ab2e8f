// Rasters: new rasters are white, rows are checked, other depths convert to
// 24 bits, size changes keep the top-left content, the pixel ceiling holds,
// memory a thread released is reused with every byte set and charged exactly,
// and rasters made for a decoder to overwrite keep white row padding.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include <qvcom/work_limits.h>

#include "base/error.h"
#include "base/raster.h"

namespace qv {
namespace {

TEST(RasterTest, NewRasterIsWhiteWithPaddedRows)
{
    const struct {
        int width;
        std::size_t stride;
    } cases[] = {{1, 4}, {4, 12}, {5, 16}, {7, 24}};
    for (const auto& c : cases) {
        Raster r(c.width, 3);
        EXPECT_EQ(r.stride(), c.stride) << c.width;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(r.pixel(x, y), kWhite);
    }
}

TEST(RasterTest, RowOutsideTheRasterFails)
{
    Raster r(2, 2);
    for (int y : {-1, 2, 1000}) {
        try {
            r.row(y);
            ADD_FAILURE() << y;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Scan line index out of range");
        }
    }
}

TEST(RasterTest, IndexedAndPackedFormatsConvertTo24)
{
    Raster mono(9, 1, PixelFormat::Indexed1);
    mono.palette() = {makeColor(0, 0, 0), makeColor(10, 20, 30)};
    mono.row(0)[0] = 0b01000000;  // pixel 1 set
    mono.row(0)[1] = 0b10000000;  // pixel 8 set

    Raster nibble(3, 1, PixelFormat::Indexed4);
    nibble.palette().assign(16, kBlack);
    nibble.palette()[2] = makeColor(1, 2, 3);
    nibble.palette()[15] = makeColor(200, 100, 50);
    nibble.row(0)[0] = 0x2F;
    nibble.row(0)[1] = 0x20;

    Raster packed(1, 1, PixelFormat::Rgb555);
    packed.row(0)[0] = 0x1F;  // blue 31
    packed.row(0)[1] = 0x7C;  // red 31

    Raster wide(1, 1, PixelFormat::Bgrx32);
    wide.row(0)[0] = 3;
    wide.row(0)[1] = 2;
    wide.row(0)[2] = 1;

    struct Case {
        Raster* raster;
        std::vector<Color> want;
    };
    const Case cases[] = {
        {&mono,
         {kBlack, makeColor(10, 20, 30), kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
          makeColor(10, 20, 30)}},
        {&nibble, {makeColor(1, 2, 3), makeColor(200, 100, 50), makeColor(1, 2, 3)}},
        {&packed, {makeColor(255, 0, 255)}},
        {&wide, {makeColor(1, 2, 3)}},
    };
    for (const Case& c : cases) {
        c.raster->convertTo24();
        ASSERT_EQ(c.raster->format(), PixelFormat::Bgr24);
        for (int x = 0; x < c.raster->width(); ++x)
            EXPECT_EQ(c.raster->pixel(x, 0), c.want[x]) << x;
    }
}

TEST(RasterTest, ResizeCanvasKeepsTopLeftAndFillsNewArea)
{
    const Color red = makeColor(255, 0, 0);
    const Color blue = makeColor(0, 0, 255);
    Raster r(4, 2);
    r.fill(blue);
    r.resizeCanvas(2, 2, red);  // drop two columns
    r.resizeCanvas(5, 3, red);  // they come back in the fill colour
    ASSERT_EQ(r.width(), 5);
    ASSERT_EQ(r.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(r.pixel(x, y), (x < 2 && y < 2) ? blue : red) << x << "," << y;
}

TEST(RasterTest, PixelCeilingFailsCleanlyAndKeepsTheRaster)
{
    setenv("QV_MAX_PIXELS", "1000", 1);
    EXPECT_THROW(Raster(1001, 1), Error);
    Raster r(10, 10);
    EXPECT_THROW(r.resizeCanvas(101, 10, kBlack), Error);
    EXPECT_EQ(r.width(), 10);
    unsetenv("QV_MAX_PIXELS");
    EXPECT_THROW(Raster(2000000000, 240), Error);
    EXPECT_THROW(Raster(-1, 1), Error);
}

// Releases rasters of the given size with every byte scribbled over, so that
// the next rasters of about that size on this thread get their memory back.
void releaseDirty(int width, int height)
{
    Raster dirty[3] = {Raster(width, height), Raster(width, height), Raster(width, height)};
    for (Raster& r : dirty)
        std::memset(r.data(), 0x5A, r.stride() * static_cast<std::size_t>(height));
}

// Small buffers come from the thread's cache, large ones (from 8 MiB) from the
// mapping it keeps; the reused bytes are whatever the last raster left there.
TEST(RasterTest, ReusedMemoryHasEveryByteSetAsInFreshMemory)
{
    const Color blue = makeColor(0, 0, 255);
    for (const auto& [width, height] : {std::pair{101, 50}, std::pair{1701, 1700}}) {
        const struct {
            const char* name;
            std::function<Raster()> make;
            Color inside;
        } cases[] = {
            {"new", [&] { return Raster(width, height); }, kWhite},
            {"copy", [&] { return Raster(width, height).copy(); }, kWhite},
            {"resized",
             [&] {
                 Raster r(width - 41, height);
                 r.fill(blue);
                 r.resizeCanvas(width, height, blue);
                 return r;
             },
             blue},
            {"converted",
             [&] {
                 Raster r(width, height, PixelFormat::Indexed8);
                 r.palette().assign(256, makeColor(0, 0, 255));
                 std::memset(r.data(), 7, r.stride() * static_cast<std::size_t>(height));
                 r.convertTo24();
                 return r;
             },
             blue},
        };
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + " x " + std::to_string(height));
            releaseDirty(width, height);
            const Raster r = c.make();
            ASSERT_EQ(r.stride(), stride);
            for (int y = 0; y < r.height(); ++y) {
                for (int x = 0; x < r.width(); ++x)
                    ASSERT_EQ(r.pixel(x, y), c.inside) << x << "," << y;
                ASSERT_EQ(r.row(y)[stride - 1], 0xFF) << "padding of row " << y;
            }
        }
    }
}

TEST(RasterTest, RasterForOverwriteHasItsSizeAndWhitePadding)
{
    // Pixel bytes are the decoder's to write; only the padding is set.
    const struct {
        int width;
        PixelFormat format;
        std::size_t usedBytes;
        std::size_t stride;
    } cases[] = {
        {101, PixelFormat::Bgr24, 303, 304}, {100, PixelFormat::Bgr24, 300, 300},
        {9, PixelFormat::Indexed1, 2, 4},    {3, PixelFormat::Indexed4, 2, 4},
        {5, PixelFormat::Indexed8, 5, 8},
    };
    for (const auto& c : cases) {
        releaseDirty(101, 50);
        Raster r = Raster::forOverwrite(c.width, 50, c.format);
        ASSERT_EQ(r.width(), c.width);
        ASSERT_EQ(r.height(), 50);
        ASSERT_EQ(r.format(), c.format);
        ASSERT_EQ(r.stride(), c.stride) << c.width;
        for (int y = 0; y < 50; ++y)
            for (std::size_t i = c.usedBytes; i < c.stride; ++i)
                ASSERT_EQ(r.row(y)[i], 0xFF) << c.width << " wide, row " << y << ", byte " << i;
    }
    EXPECT_THROW(Raster::forOverwrite(-1, 1), Error);
    EXPECT_TRUE(Raster::forOverwrite(0, 0).empty());
}

TEST(RasterTest, ReusedMemoryIsChargedByTheBytesAskedFor)
{
    // Each smaller raster may take the larger buffer released before it.
    const struct {
        int releasedWidth, releasedHeight, width, height;
    } cases[] = {
        {400, 300, 300, 300},      // 360,000 and 270,000 bytes, from the cache
        {2000, 2000, 1800, 1800},  // 12,000,000 and 9,720,000 bytes, the kept mapping
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        releaseDirty(c.releasedWidth, c.releasedHeight);
        const qvcom::WorkLimits limits(0, 1 << 24);
        const qvcom::ThreadWorkLimitsScope installed(limits.get());
        {
            const Raster smaller(c.width, c.height);
            EXPECT_EQ(QvWorkLimitsCharged(limits.get()),
                      smaller.stride() * static_cast<std::size_t>(c.height));
        }
        EXPECT_EQ(QvWorkLimitsCharged(limits.get()), 0u);
    }
}

}  // namespace
}  // namespace qv
