// Byte sinks that encoders write complete files into: memory for page output,
// a file for file output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/file_descriptor.h"

namespace qv {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all n bytes or throws Error.
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
    // A hint before the first write: the file will take about this many
    // bytes. A sink may set room aside; memory not written to costs nothing.
    virtual void expectSize(std::size_t bytes) {}
    // A promise before the first write: the file will take exactly this many
    // bytes. A sink may then collect it in its final place at once.
    virtual void expectExactSize(std::size_t bytes) { expectSize(bytes); }
};

class MemorySink final : public ByteSink {
public:
    void write(const std::uint8_t* data, std::size_t n) override;
    // Reserves the room at once: growing a large buffer step by step copies
    // it and touches fresh pages again at every step.
    void expectSize(std::size_t bytes) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A file created on construction and locked against other writers while
// open; an existing file is emptied only once the lock is taken, so a writer
// that cannot lock it changes nothing. Every write is checked; finish()
// flushes and closes and throws when the file did not reach the disk whole.
// A sink destroyed without a successful finish() removes its file if it is a
// regular one, so no partial file is left behind.
class FileSink final : public ByteSink {
public:
    explicit FileSink(const std::string& path);  // throws Error when it cannot be opened
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override;

    void write(const std::uint8_t* data, std::size_t n) override;
    void finish();

private:
    void flushBuffer();
    void writeAll(const std::uint8_t* data, std::size_t n);
    std::string path_;
    FileDescriptor fd_;
    bool finished_ = false;
    bool regularFile_ = false;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace qv
