// Rasters and their pixel memory.
#include "base/raster.h"

#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "base/error.h"

namespace qv {

namespace {

// Buffers from this size on are mapped directly and asked to be backed by huge
// pages. Below it a 2 MiB page would mostly be cleared for nothing: a chart of
// 400 x 300 pixels then pays for clearing five times its own size.
constexpr std::size_t kHugePageThreshold = std::size_t{8} << 20;

// Smaller buffers that are released go to a cache of the thread that released
// them, for the next buffer of about their size: pages already touched cost
// nothing to write again, where fresh ones fault in one by one. Pages drawn per
// request make the same few rasters every time.
constexpr std::size_t kCacheSlots = 4;
constexpr std::size_t kCacheBytes = std::size_t{4} << 20;
// Of the mapped buffers, the thread keeps the last one released up to this
// size (a picture of 20 megapixels at 3 bytes): loading, turning or resizing a
// photograph releases one picture and makes the next of about its size, and
// faulting tens of megabytes in again costs more than decoding them.
constexpr std::size_t kKeptMappingBytes = std::size_t{64} << 20;

class BufferCache {
public:
    BufferCache() = default;
    BufferCache(const BufferCache&) = delete;
    BufferCache& operator=(const BufferCache&) = delete;
    ~BufferCache();

    // A held buffer of at least bytes and at most twice as many, else null;
    // capacity is set to its real size.
    std::uint8_t* take(std::size_t bytes, std::size_t& capacity);
    // False when the cache is full: the caller frees the buffer.
    bool keep(std::uint8_t* data, std::size_t capacity);
    // The same for mapped buffers; the cache unmaps what it lets go of.
    std::uint8_t* takeMapping(std::size_t bytes, std::size_t& capacity);
    bool keepMapping(std::uint8_t* data, std::size_t capacity);

private:
    struct Slot {
        std::uint8_t* data = nullptr;
        std::size_t capacity = 0;

        bool fits(std::size_t bytes) const { return data && capacity >= bytes && capacity / 2 <= bytes; }
    };
    std::array<Slot, kCacheSlots> slots_{};
    std::size_t held_ = 0;
    Slot mapping_;
};

// Set once the thread's cache is gone: buffers released during thread exit
// after that are freed directly.
thread_local bool cacheClosed = false;

BufferCache::~BufferCache()
{
    cacheClosed = true;
    for (Slot& slot : slots_)
        std::free(slot.data);
    if (mapping_.data)
        munmap(mapping_.data, mapping_.capacity);
}

std::uint8_t* BufferCache::take(std::size_t bytes, std::size_t& capacity)
{
    for (Slot& slot : slots_) {
        if (slot.fits(bytes)) {
            capacity = slot.capacity;
            held_ -= slot.capacity;
            return std::exchange(slot.data, nullptr);
        }
    }
    return nullptr;
}

bool BufferCache::keep(std::uint8_t* data, std::size_t capacity)
{
    if (capacity > kCacheBytes - held_)
        return false;
    for (Slot& slot : slots_) {
        if (!slot.data) {
            slot = Slot{data, capacity};
            held_ += capacity;
            return true;
        }
    }
    return false;
}

std::uint8_t* BufferCache::takeMapping(std::size_t bytes, std::size_t& capacity)
{
    if (!mapping_.fits(bytes))
        return nullptr;
    capacity = mapping_.capacity;
    return std::exchange(mapping_.data, nullptr);
}

bool BufferCache::keepMapping(std::uint8_t* data, std::size_t capacity)
{
    if (capacity > kKeptMappingBytes)
        return false;
    if (mapping_.data)
        munmap(mapping_.data, mapping_.capacity);
    mapping_ = Slot{data, capacity};
    return true;
}

BufferCache& bufferCache()
{
    thread_local BufferCache cache;
    return cache;
}

}  // namespace

void throwOutOfMemory()
{
    throw Error("Out of memory");
}

std::size_t rowStride(int width, PixelFormat format)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitsPerPixel(format);
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

std::uint64_t pixelCeiling()
{
    constexpr std::uint64_t kDefault = 268435456;
    const char* text = std::getenv("QV_MAX_PIXELS");
    if (!text || !*text)
        return kDefault;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    return (*end == '\0' && v > 0) ? v : kDefault;
}

PixelBuffer::PixelBuffer(std::size_t bytes) : size_(bytes)
{
    if (bytes == 0)
        return;
    charge_ = MemoryCharge(bytes);
    if (bytes >= kHugePageThreshold) {
        mapped_ = true;
        capacity_ = bytes;
        if (!cacheClosed)
            data_ = bufferCache().takeMapping(bytes, capacity_);
        if (data_)
            return;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            size_ = 0;
            throwOutOfMemory();
        }
        madvise(p, bytes, MADV_HUGEPAGE);
        data_ = static_cast<std::uint8_t*>(p);
    } else {
        capacity_ = bytes;
        if (!cacheClosed)
            data_ = bufferCache().take(bytes, capacity_);
        if (!data_)
            data_ = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (!data_) {
            size_ = 0;
            throwOutOfMemory();
        }
    }
}

PixelBuffer::PixelBuffer(PixelBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      mapped_(std::exchange(o.mapped_, false)),
      charge_(std::move(o.charge_))
{
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& o) noexcept
{
    if (this != &o) {
        release();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        mapped_ = std::exchange(o.mapped_, false);
        charge_ = std::move(o.charge_);
    }
    return *this;
}

PixelBuffer::~PixelBuffer()
{
    release();
}

void PixelBuffer::release() noexcept
{
    if (!data_)
        return;
    if (mapped_) {
        if (cacheClosed || !bufferCache().keepMapping(data_, capacity_))
            munmap(data_, capacity_);
    } else if (cacheClosed || !bufferCache().keep(data_, capacity_))
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    charge_ = MemoryCharge();
}

Raster::Raster(int width, int height, PixelFormat format) : Raster(unfilled(width, height, format))
{
    if (pixels_.size() != 0)
        std::memset(pixels_.data(), 0xFF, pixels_.size());
}

Raster Raster::unfilled(int width, int height, PixelFormat format)
{
    if (width < 0 || height < 0)
        throw Error("Invalid raster size");
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > pixelCeiling())
        throwOutOfMemory();
    const std::size_t stride = rowStride(width, format);
    if (height != 0 && stride > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height))
        throwOutOfMemory();
    Raster r;
    r.format_ = format;
    r.pixels_ = PixelBuffer(stride * static_cast<std::size_t>(height));
    r.width_ = width;
    r.height_ = height;
    r.stride_ = stride;
    return r;
}

Raster Raster::forOverwrite(int width, int height, PixelFormat format)
{
    Raster r = unfilled(width, height, format);
    r.fillRowPadding(usedRowBytes(width, qv::bitsPerPixel(format)));
    return r;
}

void Raster::fillRowPadding(std::size_t usedBytes)
{
    if (usedBytes == stride_)
        return;
    for (int y = 0; y < height_; ++y)
        std::memset(pixels_.data() + static_cast<std::size_t>(y) * stride_ + usedBytes, 0xFF,
                    stride_ - usedBytes);
}

Raster Raster::copy() const
{
    Raster r = unfilled(width_, height_, format_);
    if (pixels_.size() != 0)
        std::memcpy(r.pixels_.data(), pixels_.data(), pixels_.size());
    r.palette_ = palette_;
    return r;
}

std::uint8_t* Raster::row(int y)
{
    if (y < 0 || y >= height_)
        throw Error("Scan line index out of range");
    return pixels_.data() + static_cast<std::size_t>(y) * stride_;
}

const std::uint8_t* Raster::row(int y) const
{
    return const_cast<Raster*>(this)->row(y);
}

Color Raster::pixel(int x, int y) const
{
    const std::uint8_t* p = row(y);
    auto fromPalette = [this](unsigned index) { return index < palette_.size() ? palette_[index] : kBlack; };
    switch (format_) {
    case PixelFormat::Indexed1: return fromPalette((p[x >> 3] >> (7 - (x & 7))) & 1);
    case PixelFormat::Indexed4: return fromPalette((p[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case PixelFormat::Indexed8: return fromPalette(p[x]);
    case PixelFormat::Rgb555: {
        const unsigned w = p[2 * x] | (p[2 * x + 1] << 8);
        // 5-bit channels widened to 8 bits by repeating their top bits.
        auto widen = [](unsigned v) { return static_cast<int>((v << 3) | (v >> 2)); };
        return makeColor(widen((w >> 10) & 31), widen((w >> 5) & 31), widen(w & 31));
    }
    case PixelFormat::Bgr24: return makeColor(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
    case PixelFormat::Bgrx32: return makeColor(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
    }
    return kBlack;
}

void Raster::convertTo24()
{
    if (format_ == PixelFormat::Bgr24)
        return;
    Raster out = unfilled(width_, height_, PixelFormat::Bgr24);
    out.fillRowPadding(static_cast<std::size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        checkDeadline();
        std::uint8_t* d = out.row(y);
        if (format_ == PixelFormat::Bgrx32) {
            const std::uint8_t* s = row(y);
            for (int x = 0; x < width_; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        } else {
            for (int x = 0; x < width_; ++x, d += 3) {
                const Color c = pixel(x, y);
                d[0] = static_cast<std::uint8_t>(blueOf(c));
                d[1] = static_cast<std::uint8_t>(greenOf(c));
                d[2] = static_cast<std::uint8_t>(redOf(c));
            }
        }
    }
    *this = std::move(out);
}

void Raster::fill(Color c)
{
    if (format_ != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
    if (empty())
        return;
    std::uint8_t* first = row(0);
    for (int x = 0; x < width_; ++x) {
        first[3 * x] = static_cast<std::uint8_t>(blueOf(c));
        first[3 * x + 1] = static_cast<std::uint8_t>(greenOf(c));
        first[3 * x + 2] = static_cast<std::uint8_t>(redOf(c));
    }
    for (int y = 1; y < height_; ++y)
        std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * stride_, first, stride_);
}

void Raster::resizeCanvas(int width, int height, Color fill)
{
    if (width == width_ && height == height_)
        return;
    const PixelFormat format = (format_ == PixelFormat::Bgrx32) ? format_ : PixelFormat::Bgr24;
    const std::size_t bytesPerPixel = static_cast<std::size_t>(qv::bitsPerPixel(format) / 8);
    // Every byte of the new raster is written below: kept pixels, fill and the
    // row padding (0xFF, as in any new raster).
    Raster out = unfilled(width, height, format);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    out.fillRowPadding(rowBytes);
    const std::uint8_t fillPixel[4] = {static_cast<std::uint8_t>(blueOf(fill)),
                                       static_cast<std::uint8_t>(greenOf(fill)),
                                       static_cast<std::uint8_t>(redOf(fill)), 0};
    std::vector<std::uint8_t> fillRow(rowBytes);
    for (std::size_t x = 0; x < rowBytes; x += bytesPerPixel)
        std::memcpy(fillRow.data() + x, fillPixel, bytesPerPixel);
    if (format_ != format) {
        Raster converted = copy();
        converted.convertTo24();
        *this = std::move(converted);
    }
    const std::size_t keepBytes = static_cast<std::size_t>(width < width_ ? width : width_) * bytesPerPixel;
    const int keepH = height < height_ ? height : height_;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = out.row(y);
        std::size_t x = 0;
        if (y < keepH) {
            std::memcpy(d, row(y), keepBytes);
            x = keepBytes;
        }
        std::memcpy(d + x, fillRow.data() + x, rowBytes - x);
    }
    *this = std::move(out);
}

}  // namespace qv
