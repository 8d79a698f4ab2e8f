// Recognising a metafile and finding its picture size.
//
// An enhanced metafile is longer than 100 bytes, starts with the header record
// (type 1) and has the signature " EMF" at byte 40; its size is the frame
// rectangle (0.01 mm) converted to pixels through the reference device that
// the header records. Anything else must be a placeable Windows metafile: the
// 22-byte header with the key 0x9AC6CDD7 and a correct checksum; its size is
// the bounding box over the units per inch (96 when 0) at 96 dots per inch.
// Everything else, and a size below one pixel, fails with
// "Metafile is not valid".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::metafile {

enum class Kind { Enhanced, Placeable };

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEnhancedSignature = 0x464D4520;
constexpr int kDisplayDpi = 96;

struct Header {
    Kind kind = Kind::Enhanced;
    int width = 0;  // picture pixels
    int height = 0;

    // Enhanced: the frame in the reference device's pixels, which the player
    // maps onto the picture, and the object table size the file declares.
    double frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
    double pixelsPerMmX = kDisplayDpi / 25.4, pixelsPerMmY = kDisplayDpi / 25.4;
    std::uint32_t handleCount = 0;

    // Placeable: the bounding box in the file's logical units and where the
    // records start (after the standard header that follows the 22 bytes).
    int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    std::size_t recordsOffset = 0;
    std::uint32_t objectCount = 0;
};

Header readHeader(std::span<const std::uint8_t> file);

}  // namespace qv::metafile
