// Metafile recognition and picture size: the enhanced metafile test and its
// frame through the reference device, the placeable header with its key,
// checksum and units per inch, and the failure for everything else.
#include <gtest/gtest.h>

#include <string>

#include "metafile/header.h"
#include "metafile/read.h"
#include "base/error.h"
#include "metafile_builder.h"

namespace qv {
namespace {

using test::EmfBuilder;
using test::WmfBuilder;

// Decodes the bytes onto a 3 x 2 raster filled with a known colour and requires an Error with
// exactly the message "Metafile is not valid"; an accepted file is reported under its label.
// Afterwards the width and a sample pixel must be unchanged, so a rejected metafile must leave the
// target as it was.
void expectNotValid(const std::vector<std::uint8_t>& bytes, const char* what)
{
    Raster target(3, 2);
    target.fill(makeColor(1, 2, 3));
    try {
        DecodeMetafileData(bytes, target, kWhite);
        ADD_FAILURE() << what << " was accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Metafile is not valid") << what;
    }
    EXPECT_EQ(target.width(), 3) << what;
    EXPECT_EQ(target.pixel(1, 1), makeColor(1, 2, 3)) << what;
}

// Each case gives the bounding box and units per inch, then the expected pixel size: the box
// extent times 96 over units per inch. In the letter-sized case, 27940 / 2540 is 11 inches, so 11
// * 96 = 1056 pixels across, and 21590 / 2540 is 8.5 inches, so 816 down.
TEST(MetafileHeaderTest, PlaceableSizeIsTheBoxOverUnitsPerInchAt96Dpi)
{
    const struct {
        int left, top, right, bottom, inch;
        int width, height;
    } cases[] = {
        {0, 0, 1440, 720, 1440, 96, 48},
        {-100, -50, 100, 50, 96, 200, 100},
        {0, 0, 27940, 21590, 2540, 1056, 816},
        {0, 0, 50, 25, 0, 50, 25},         // 0 units per inch counts as 96
        {0, 0, 1005, 1020, 3000, 32, 33},  // 32.16 and 32.64 round to the nearest
        {0, 0, 3, 1, 192, 2, 1},           // 1.5 and 0.5 round away from zero
    };
    for (const auto& c : cases) {
        const auto bytes = WmfBuilder(c.left, c.top, c.right, c.bottom, c.inch).bytes();
        const metafile::Header h = metafile::readHeader(bytes);
        EXPECT_EQ(h.kind, metafile::Kind::Placeable);
        // The right edge is streamed so that a failure names its case.
        EXPECT_EQ(h.width, c.width) << c.right;
        EXPECT_EQ(h.height, c.height) << c.right;
    }
}

// The frame is in hundredths of a millimetre, and the reference device gives pixels per millimetre
// as its pixel size over its size in millimetres. In the first case, 1000 is 10 mm at 2540 / 254 =
// 10 pixels a millimetre, so 100 pixels. In the third, 25.4 mm times 1024 / 270 is about 96.3 and
// rounds to 96.
TEST(MetafileHeaderTest, EnhancedSizeIsTheFrameThroughTheReferenceDevice)
{
    const struct {
        int frameRight, frameBottom, deviceX, deviceY, mmX, mmY;
        int width, height;
    } cases[] = {
        {1000, 500, 2540, 2540, 254, 254, 100, 50},  // 10 pixels a millimetre
        {29699, 20999, 10205, 13181, 216, 279, 14031, 9921},
        {2540, 2540, 1024, 768, 270, 203, 96, 96},  // 25.4 mm at 1024 / 270 and 768 / 203
        {16510, 12383, 1280, 800, 320, 240, 660, 413},
    };
    for (const auto& c : cases) {
        // EmfBuilder takes the frame's right and bottom edges, then the reference device's size in
        // pixels and then in millimetres.
        const auto bytes =
            EmfBuilder(c.frameRight, c.frameBottom, c.deviceX, c.deviceY, c.mmX, c.mmY).bytes();
        const metafile::Header h = metafile::readHeader(bytes);
        EXPECT_EQ(h.kind, metafile::Kind::Enhanced);
        EXPECT_EQ(h.width, c.width) << c.frameRight;
        EXPECT_EQ(h.height, c.height) << c.frameRight;
    }
}

TEST(MetafileHeaderTest, AnythingElseIsNotValid)
{
    // Each damaged file below starts from a well-formed one and changes one thing.
    auto wrongChecksum = WmfBuilder(0, 0, 96, 96, 96).bytes();
    // Flipping the lowest bit of byte 20 leaves the key in place but makes the stored checksum
    // disagree.
    wrongChecksum[20] ^= 1;
    auto wrongKey = WmfBuilder(0, 0, 96, 96, 96).bytes();
    wrongKey[0] = 0;
    auto emfWithoutSignature = EmfBuilder(1000, 1000).bytes();
    emfWithoutSignature[40] = 'X';
    auto emfWrongFirstValue = EmfBuilder(1000, 1000).bytes();
    emfWrongFirstValue[0] = 2;
    auto shortEmf = EmfBuilder(1000, 1000).bytes();
    // Cut to 100 bytes, so the enhanced file ends partway through what the builder wrote.
    shortEmf.resize(100);
    // A standard (non-placeable) metafile header alone.
    std::vector<std::uint8_t> standardOnly = WmfBuilder(0, 0, 96, 96, 96).bytes();
    // Dropping the first 22 bytes removes the placeable header and keeps what follows it.
    standardOnly.erase(standardOnly.begin(), standardOnly.begin() + 22);

    expectNotValid({}, "empty file");
    expectNotValid({0xD7, 0xCD, 0xC6, 0x9A}, "key alone");
    expectNotValid(wrongChecksum, "wrong checksum");
    expectNotValid(wrongKey, "wrong key");
    expectNotValid(emfWithoutSignature, "enhanced file without signature");
    expectNotValid(emfWrongFirstValue, "enhanced file whose first value is not 1");
    expectNotValid(shortEmf, "enhanced file of 100 bytes");
    expectNotValid(standardOnly, "non-placeable metafile");
    // Left equal to right gives a box of zero width; the next case swaps left and right.
    expectNotValid(WmfBuilder(0, 0, 0, 96, 96).bytes(), "empty bounding box");
    expectNotValid(WmfBuilder(96, 0, 0, 96, 96).bytes(), "reversed bounding box");
    // A reference device 0 mm wide would give no pixels per millimetre.
    expectNotValid(EmfBuilder(1000, 1000, 2540, 2540, 0, 254).bytes(), "reference device of 0 mm");
    expectNotValid(EmfBuilder(1000, 0).bytes(), "empty frame");
}

// Reading a path that does not exist fails with the same message as bad data, and a
// default-constructed target stays empty.
TEST(MetafileHeaderTest, FileThatCannotBeReadIsNotValid)
{
    Raster target;
    try {
        DecodeMetafile("/nonexistent/picture.wmf", target, kWhite);
        ADD_FAILURE() << "missing file accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Metafile is not valid");
    }
    EXPECT_TRUE(target.empty());
}

}  // namespace
}  // namespace qv
