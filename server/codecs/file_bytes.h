// Picture files read for the decoders: whole into memory, mapped, or in parts
// where a decoder wants them.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/raster.h"
#include "qv/file_descriptor.h"

namespace qv {

// An open regular file of a size a picture can have.
class FileHandle {
public:
    // Throws Error when the file cannot be opened, is not a regular file or
    // is too large.
    explicit FileHandle(const std::string& path);
    FileHandle(FileHandle&&) noexcept = default;

    // The open descriptor, for libraries that read it themselves.
    int descriptor() const { return fd_.get(); }

    // The size when the file was opened.
    std::uint64_t size() const { return size_; }

    // Fills the buffers one after another from offset on; returns how many
    // bytes arrived, fewer when the file ends (or fails) first.
    std::size_t readAt(std::uint64_t offset, std::span<const iovec> buffers) const;
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const;

private:
    FileDescriptor fd_;
    std::uint64_t size_ = 0;
};

class FileBytes {
public:
    // Reads the whole file from its start.
    explicit FileBytes(const FileHandle& file);

    std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }

private:
    PixelBuffer buffer_;
    std::size_t size_ = 0;
};

// The whole file mapped read-only, its pages brought in at once so that a
// decoder walking through them takes no page faults. A file that shrinks while
// mapped ends the process on access past its new end, as with any mapping of
// a file: for picture files the server itself reads, not for files being written.
class FileMapping {
public:
    // Throws Error when the file cannot be mapped; an empty file maps to no bytes.
    explicit FileMapping(const FileHandle& file);
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qv
