// Picture files read for the decoders.
#include "codecs/file_bytes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/error.h"

namespace qv {

namespace {

// Larger files are not pictures this system can hold: the biggest raster the
// pixel ceiling allows at 32 bits per pixel is 1 GiB.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{4} << 30;

[[noreturn]] void cannotRead(const std::string& path)
{
    throw Error("Cannot read the file \"" + path + "\"");
}

}  // namespace

FileHandle::FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (fd_.get() < 0)
        cannotRead(path);
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxFileSize)
        cannotRead(path);
    size_ = static_cast<std::uint64_t>(info.st_size);
}

std::size_t FileHandle::readAt(std::uint64_t offset, std::span<const iovec> buffers) const
{
    // A copy that the loop below advances past what has arrived.
    std::vector<iovec> left(buffers.begin(), buffers.end());
    std::size_t first = 0;
    std::size_t done = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t n = ::preadv(fd_.get(), left.data() + first, count, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the file shrank or failed while being read: keep what arrived
        done += static_cast<std::size_t>(n);
        for (std::size_t got = static_cast<std::size_t>(n); got > 0 && first < left.size();) {
            iovec& b = left[first];
            const std::size_t step = std::min(got, b.iov_len);
            b.iov_base = static_cast<std::uint8_t*>(b.iov_base) + step;
            b.iov_len -= step;
            got -= step;
            if (b.iov_len == 0)
                ++first;
        }
        while (first < left.size() && left[first].iov_len == 0)
            ++first;
    }
    return done;
}

std::size_t FileHandle::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_.get(), out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // the file shrank or failed while being read: keep what arrived
        done += static_cast<std::size_t>(got);
    }
    return done;
}

FileBytes::FileBytes(const FileHandle& file)
{
    buffer_ = PixelBuffer(static_cast<std::size_t>(file.size()));
    size_ = file.readAt(0, buffer_.data(), buffer_.size());
}

FileMapping::FileMapping(const FileHandle& file) : size_(static_cast<std::size_t>(file.size()))
{
    if (size_ == 0)
        return;
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.descriptor(), 0);
    if (p == MAP_FAILED) {
        size_ = 0;
        throw Error("Cannot map the file");
    }
    data_ = static_cast<const std::uint8_t*>(p);
}

FileMapping::~FileMapping()
{
    if (data_)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace qv
