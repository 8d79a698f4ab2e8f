// Memory and file sinks.
#include "codecs/byte_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"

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

// Opened without emptying it: a writer that does not get the lock must leave
// the file of the writer that holds it as it is.
FileSink::FileSink(const std::string& path)
    : path_(path),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666))
{
    if (fd_.get() < 0)
        throwFileError("Cannot create file", path, errno);
    // Not shared while open: a second writer of the same file waits for none
    // and fails instead of interleaving its bytes.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0)
        throwFileError("Cannot lock file", path, errno);
    struct stat opened {};
    if (::fstat(fd_.get(), &opened) != 0)
        throwFileError("Cannot lock file", path, errno);
    if (S_ISREG(opened.st_mode)) {
        // A writer that failed removes its file while it holds the lock; a
        // lock then taken on the removed file would guard nothing.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino)
            throwFileError("Cannot lock file", path, EAGAIN);
        if (::ftruncate(fd_.get(), 0) != 0)
            throwFileError("Cannot empty file", path, errno);
        regularFile_ = true;
    }
    buffer_.reserve(kFileBufferSize);
}

FileSink::~FileSink()
{
    // Only a regular file is removed: a device or pipe the name points to
    // stays. It goes while the lock is still held (the descriptor closes
    // after this body), so that it is never another writer's file.
    if (!finished_ && regularFile_)
        ::unlink(path_.c_str());
}

void FileSink::write(const std::uint8_t* data, std::size_t n)
{
    if (buffer_.size() + n > kFileBufferSize)
        flushBuffer();
    if (n >= kFileBufferSize) {
        writeAll(data, n);
        return;
    }
    buffer_.insert(buffer_.end(), data, data + n);
}

void FileSink::flushBuffer()
{
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void FileSink::writeAll(const std::uint8_t* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = ::write(fd_.get(), data, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot write file", path_, errno);
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

void FileSink::finish()
{
    flushBuffer();
    if (::close(fd_.release()) != 0)
        throwFileError("Cannot close file", path_, errno);
    finished_ = true;
}

}  // namespace qv
