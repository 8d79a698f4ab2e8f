// Metafile recognition and picture size.
#include "metafile/header.h"

#include <limits>

#include "metafile/record.h"
#include "base/error.h"

namespace qv::metafile {

namespace {

// Every failure in reading a header ends in this one error.
[[noreturn]] void notValid()
{
    throw Error("Metafile is not valid");
}

// a * b / c rounded to the nearest integer, halves away from zero, in 64 bits;
// fails unless the result is a positive 32-bit value.
int scaledSize(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // Zero or negative extents, resolutions and divisors fail here, so an inverted frame or box is
    // rejected instead of giving a negative size.
    if (c <= 0 || b <= 0 || a <= 0)
        notValid();
    const std::int64_t product = a * b;  // both below 2^32: no overflow
    // Adds half the divisor before dividing, to round to the nearest value. A frame 21000
    // hundredths of a millimetre wide, on a device 1920 pixels over 320 mm, gives (40320000 +
    // 16000) / 32000 = 1260.
    const std::int64_t rounded = (product + c / 2) / c;
    if (rounded < 1 || rounded > std::numeric_limits<int>::max())
        notValid();
    return static_cast<int>(rounded);
}

bool isEnhanced(std::span<const std::uint8_t> file)
{
    // Files of 100 bytes or less are never enhanced and go on to the placeable check.
    if (file.size() <= 100)
        return false;
    RecordReader in(file);
    if (in.u32() != 1)
        return false;
    in.seek(40);
    return in.u32() == kEnhancedSignature;
}

Header readEnhanced(std::span<const std::uint8_t> file)
{
    RecordReader in(file);
    Header h;
    h.kind = Kind::Enhanced;
    in.seek(24);
    // Read into 64-bit values so that the differences below cannot overflow.
    const std::int64_t frameLeft = in.i32(), frameTop = in.i32(), frameRight = in.i32(),
                       frameBottom = in.i32();
    in.seek(52);
    in.u32();  // record count: the player goes by the records themselves
    h.handleCount = in.u16();
    in.seek(72);
    const std::int64_t deviceX = in.i32(), deviceY = in.i32(), millimetresX = in.i32(),
                       millimetresY = in.i32();
    h.width = scaledSize(frameRight - frameLeft, deviceX, millimetresX * 100);
    h.height = scaledSize(frameBottom - frameTop, deviceY, millimetresY * 100);
    // The same ratio in floating point, pixels per hundredth of a millimetre. It turns the frame
    // into the reference device's pixels for the player.
    const double perHundredthX = static_cast<double>(deviceX) / (static_cast<double>(millimetresX) * 100);
    const double perHundredthY = static_cast<double>(deviceY) / (static_cast<double>(millimetresY) * 100);
    h.pixelsPerMmX = perHundredthX * 100;
    h.pixelsPerMmY = perHundredthY * 100;
    h.frameLeft = static_cast<double>(frameLeft) * perHundredthX;
    h.frameTop = static_cast<double>(frameTop) * perHundredthY;
    h.frameWidth = static_cast<double>(frameRight - frameLeft) * perHundredthX;
    h.frameHeight = static_cast<double>(frameBottom - frameTop) * perHundredthY;
    return h;
}

Header readPlaceable(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kPlaceableSize = 22;
    constexpr std::size_t kStandardHeaderWords = 9;
    if (file.size() < kPlaceableSize)
        notValid();
    RecordReader in(file);
    if (in.u32() != kPlaceableKey)
        notValid();
    in.seek(0);
    std::uint16_t checksum = 0;
    // The checksum is the XOR of the first ten 16-bit words, and must equal the eleventh.
    for (int i = 0; i < 10; ++i)
        checksum ^= in.u16();
    if (in.u16() != checksum)
        notValid();

    Header h;
    h.kind = Kind::Placeable;
    in.seek(6);
    h.boxLeft = in.i16();
    h.boxTop = in.i16();
    h.boxRight = in.i16();
    h.boxBottom = in.i16();
    std::int64_t unitsPerInch = in.u16();
    // A zero falls back to the display resolution, so one unit becomes one pixel.
    if (unitsPerInch == 0)
        unitsPerInch = kDisplayDpi;
    // A box 1440 units wide at 1440 units per inch is 96 pixels.
    h.width = scaledSize(h.boxRight - h.boxLeft, kDisplayDpi, unitsPerInch);
    h.height = scaledSize(h.boxBottom - h.boxTop, kDisplayDpi, unitsPerInch);

    // The standard header gives its own length in words; records follow it.
    std::size_t headerWords = kStandardHeaderWords;
    // Only a file that holds the whole standard header has its length and object count read.
    // Otherwise nine words are assumed and objectCount stays 0.
    if (file.size() >= kPlaceableSize + kStandardHeaderWords * 2) {
        in.seek(kPlaceableSize + 2);
        const std::uint16_t words = in.u16();
        // A declared length below nine words is ignored, so records never start inside the
        // standard header.
        if (words >= kStandardHeaderWords)
            headerWords = words;
        in.seek(kPlaceableSize + 10);
        h.objectCount = in.u16();
    }
    h.recordsOffset = kPlaceableSize + headerWords * 2;
    return h;
}

}  // namespace

Header readHeader(std::span<const std::uint8_t> file)
{
    // A BadRecord from the reader becomes the same not-valid error as every other failure.
    try {
        return isEnhanced(file) ? readEnhanced(file) : readPlaceable(file);
    } catch (const BadRecord&) {
        notValid();
    }
}

}  // namespace qv::metafile
