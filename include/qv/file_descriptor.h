// An owned POSIX file descriptor, closed when its owner goes. Header-only so
// that the runtime, the page host and the image code share it without
// depending on one another.
#pragma once

#include <unistd.h>

#include <utility>

namespace qv {

class FileDescriptor {
public:
    // Takes fd, which may be negative for "none" (as a failed open returns).
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    // Gives the descriptor up without closing it: for a caller that closes it
    // itself to see whether the close succeeded.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace qv
