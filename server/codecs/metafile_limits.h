// Bounds that keep a hostile metafile's playback finite in time and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

namespace qv::metafile {

// Saved device contexts beyond this depth are not kept.
constexpr int kMaxSaveDepth = 256;
// Object table slots; indices beyond are ignored.
constexpr std::size_t kMaxObjects = 65536;
// Points of one flattened curve, ellipse or arc.
constexpr int kMaxCurveSegments = 4096;
// Pixels of all the bitmaps that objects and records hold at one time is
// bounded by the pixel ceiling; one pattern brush holds at most this many.
constexpr std::uint64_t kMaxPatternPixels = std::uint64_t{1} << 22;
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
    static WorkBudget forPicture(int width, int height)
    {
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        return WorkBudget(pixels * 32 + (std::uint64_t{1} << 26));
    }
    void charge(std::uint64_t units)
    {
        if (units > left_) {
            left_ = 0;
            throw WorkExhausted();
        }
        left_ -= units;
    }
    std::uint64_t left() const { return left_; }

private:
    std::uint64_t left_;
};

}  // namespace qv::metafile
