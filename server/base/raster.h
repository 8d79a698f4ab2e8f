// Rasters: width x height pixels, rows top to bottom, each row padded to a
// multiple of 4 bytes. 24-bit pixels are stored blue, green, red; 32-bit ones
// blue, green, red, unused; 16-bit ones as 5-5-5 little-endian words; 1, 4 and
// 8 bits are indexes into the colour table, the leftmost pixel in the high bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/color.h"
#include "base/work_limits.h"

namespace qv {

enum class PixelFormat : std::uint8_t {
    Indexed1 = 1,
    Indexed4 = 4,
    Indexed8 = 8,
    Rgb555 = 16,
    Bgr24 = 24,
    Bgrx32 = 32,
};

constexpr int bitsPerPixel(PixelFormat f)
{
    return static_cast<int>(f);
}
constexpr bool isIndexed(PixelFormat f)
{
    return bitsPerPixel(f) <= 8;
}

// Bytes in one stored row: width pixels rounded up to whole 32-bit words.
std::size_t rowStride(int width, PixelFormat format);
// Bytes that width pixels of the given size take in a row, without padding.
constexpr std::size_t usedRowBytes(int width, int bits)
{
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8;
}

// The most pixels one raster or scratch buffer may hold: QV_MAX_PIXELS from
// the environment, else 268,435,456.
std::uint64_t pixelCeiling();

// Memory for pixels: page-aligned when large, then also asking for transparent
// huge pages; smaller ones may be reused from buffers this thread released.
// Charged, by the bytes asked for, to the picture memory budget of the work it
// was made for. Contents are undefined until written.
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t bytes);  // throws Error on failure
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    PixelBuffer(PixelBuffer&& o) noexcept;
    PixelBuffer& operator=(PixelBuffer&& o) noexcept;
    ~PixelBuffer();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void release() noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // what was allocated or mapped, which may exceed size_
    bool mapped_ = false;
    MemoryCharge charge_;
};

class Raster {
public:
    // A raster without pixels (0 x 0).
    Raster() = default;
    // A new raster with every byte 0xFF: white in the direct formats. Throws
    // Error when the size passes the pixel ceiling or memory runs out.
    Raster(int width, int height, PixelFormat format = PixelFormat::Bgr24);
    // A new raster whose pixel bytes are left as the memory held them, for a
    // decoder that writes every pixel itself; the row padding is 0xFF, as in
    // any new raster. Fails as the constructor does.
    static Raster forOverwrite(int width, int height, PixelFormat format = PixelFormat::Bgr24);

    Raster(Raster&&) noexcept = default;
    Raster& operator=(Raster&&) noexcept = default;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
    Raster copy() const;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    PixelFormat format() const { return format_; }
    int bitsPerPixel() const { return qv::bitsPerPixel(format_); }
    std::size_t stride() const { return stride_; }

    // Row y, checked: an index outside the raster fails with
    // "Scan line index out of range".
    std::uint8_t* row(int y);
    const std::uint8_t* row(int y) const;
    // Row 0, for loops that step by stride() themselves.
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }

    // The colour table of an indexed raster (2, 16 or 256 entries as loaded).
    std::vector<Color>& palette() { return palette_; }
    const std::vector<Color>& palette() const { return palette_; }

    // The colour of pixel (x, y) in any format; x and y must be inside.
    Color pixel(int x, int y) const;

    // Brings the raster to 24 bits per pixel; a 24-bit raster is left alone.
    void convertTo24();

    // Changes the size without scaling: pixels keep their coordinates, pixels
    // beyond the new size are dropped, new area is filled with fill. 24- and
    // 32-bit rasters keep their format; others are brought to 24 bits first.
    // On failure the raster is unchanged.
    void resizeCanvas(int width, int height, Color fill);

    // Fills every pixel of a 24-bit raster with one colour.
    void fill(Color c);

private:
    // A raster of that size whose bytes are left as the memory held them, for
    // callers that write every byte themselves.
    static Raster unfilled(int width, int height, PixelFormat format);
    // Sets the bytes of every row from usedBytes to the stride to 0xFF.
    void fillRowPadding(std::size_t usedBytes);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Bgr24;
    std::size_t stride_ = 0;
    PixelBuffer pixels_;
    std::vector<Color> palette_;
};

}  // namespace qv
