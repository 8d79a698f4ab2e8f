// Memory and file sinks.
#include "codecs/byte_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "draw/error.h"

namespace qv {

namespace {

constexpr std::size_t kFileBufferSize = 64 * 1024;

[[noreturn]] void throwFileError(const char* what, const std::string& path, int err)
{
    throw Error(std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

}  // namespace

void MemorySink::write(const std::uint8_t* data, std::size_t n)
{
    bytes_.insert(bytes_.end(), data, data + n);
}

void MemorySink::expectSize(std::size_t bytes)
{
    if (bytes > bytes_.capacity() - bytes_.size())
        bytes_.reserve(bytes_.size() + bytes);
}

FileSink::FileSink(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throwFileError("Cannot create file", path, errno);
    // Not shared while open: a second writer of the same file waits for none
    // and fails instead of interleaving its bytes.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throwFileError("Cannot lock file", path, err);
    }
    struct stat info {};
    regularFile_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    buffer_.reserve(kFileBufferSize);
}

FileSink::~FileSink()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Only a regular file is removed: a device or pipe the name points to stays.
    if (!finished_ && regularFile_)
        ::unlink(path_.c_str());
}

void FileSink::write(const std::uint8_t* data, std::size_t n)
{
    if (buffer_.size() + n > kFileBufferSize)
        flushBuffer();
    if (n >= kFileBufferSize) {
        buffer_.assign(data, data + n);
        flushBuffer();
        return;
    }
    buffer_.insert(buffer_.end(), data, data + n);
}

void FileSink::flushBuffer()
{
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot write file", path_, errno);
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void FileSink::finish()
{
    flushBuffer();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throwFileError("Cannot close file", path_, errno);
    finished_ = true;
}

}  // namespace qv
