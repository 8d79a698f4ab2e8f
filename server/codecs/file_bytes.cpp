// Whole files read into memory.
#include "codecs/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "draw/error.h"

namespace qv {

namespace {

// Larger files are not pictures this system can hold: the biggest raster the
// pixel ceiling allows at 32 bits per pixel is 1 GiB.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{4} << 30;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void cannotRead(const std::string& path)
{
    throw Error("Cannot read the file \"" + path + "\"");
}

}  // namespace

FileBytes::FileBytes(const std::string& path)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        cannotRead(path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        cannotRead(path);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxFileSize)
        cannotRead(path);
    buffer_ = PixelBuffer(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.get(), buffer_.data() + done, static_cast<std::size_t>(size) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the file shrank while being read: keep what arrived
        done += static_cast<std::size_t>(n);
    }
    size_ = done;
}

}  // namespace qv
