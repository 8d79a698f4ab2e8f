// Bounds that keep a hostile metafile's playback finite in time and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "base/work_limits.h"

namespace qv::metafile {

// Saved device contexts beyond this depth are not kept.
constexpr int kMaxSaveDepth = 256;
// Object table slots; indices beyond are ignored.
constexpr std::size_t kMaxObjects = 65536;
// Points of one flattened curve, ellipse or arc.
constexpr int kMaxCurveSegments = 4096;
// One pattern brush holds at most this many pixels, and all the pattern
// brushes of one playback together at most kMaxAllPatternPixels (they live in
// the object table); other bitmaps live for one record, bounded by the pixel
// ceiling.
constexpr std::uint64_t kMaxPatternPixels = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxAllPatternPixels = std::uint64_t{1} << 24;
// Points of one flattened curve record and of the path being built; further
// curves and figures are left out.
constexpr std::size_t kMaxFigurePoints = std::size_t{1} << 22;
// Points of wide-stroke pieces filled at once.
constexpr std::size_t kMaxStrokePoints = std::size_t{1} << 20;
// Work of one call of the text layer, in units of painted pixels.
constexpr std::uint64_t kTextCallCost = 16384;
// Fonts (face, size, style, angle) one playback may use: each new one costs
// the font system a search of up to a millisecond. Text in further fonts is
// not drawn.
constexpr std::size_t kMaxFonts = 512;
// Work of one dash or gap of a styled line beyond its points: the calls and
// the memory that setting up its stroke takes.
constexpr std::uint64_t kDashPieceCost = 64;
// Characters drawn by one text record.
constexpr std::size_t kMaxTextLength = 8192;

// Thrown when playback has used up its work: the picture keeps what was drawn.
class WorkExhausted : public std::exception {
public:
    const char* what() const noexcept override { return "Metafile playback work exhausted"; }
};

// Counts the work of one playback (pixels painted, edges crossed, records
// read) against a fixed allowance that grows with the picture's size.
class WorkBudget {
public:
    explicit WorkBudget(std::uint64_t units) : left_(units) {}
    // Sixteen times the picture's pixels and a fixed part for small pictures;
    // regions built from scan lines also cost their memory from it.
    static WorkBudget forPicture(int width, int height)
    {
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        return WorkBudget(pixels * 16 + (std::uint64_t{1} << 25));
    }
    // Every charge is also where playback meets the deadline of the work.
    void charge(std::uint64_t units)
    {
        checkDeadline();
        if (units > left_) {
            left_ = 0;
            throw WorkExhausted();
        }
        left_ -= units;
    }
    std::uint64_t left() const { return left_; }
    // Takes pattern pixels from their own allowance; false when it is used up.
    bool takePatternPixels(std::uint64_t pixels)
    {
        if (pixels > patternPixelsLeft_)
            return false;
        patternPixelsLeft_ -= pixels;
        return true;
    }

private:
    std::uint64_t left_;
    std::uint64_t patternPixelsLeft_ = kMaxAllPatternPixels;
};

}  // namespace qv::metafile
