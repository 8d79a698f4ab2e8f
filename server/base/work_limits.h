// The limits of the work in progress, as the host that runs it set them for
// the calling thread: a deadline that long loops check about once per row,
// and a budget of picture memory that rasters and big scratch buffers are
// charged to. Without limits installed, nothing is checked or counted.
#pragma once

#include <cstddef>
#include <cstdint>

struct QvWorkLimits;

namespace qv {

// Throws Error "The page's time limit was reached" once the deadline of the
// calling thread's limits has passed. Costs a few nanoseconds.
void checkDeadline();
// The same test without throwing, for loops inside C libraries that must be
// left by the library's own error path; their caller then calls checkDeadline().
bool deadlinePassed();

// Bytes charged to the picture memory budget of the calling thread's limits,
// given back when the charge ends (on any thread).
class MemoryCharge {
public:
    MemoryCharge() = default;
    // Throws the out-of-memory Error when the bytes do not fit the budget.
    explicit MemoryCharge(std::size_t bytes);
    MemoryCharge(MemoryCharge&& o) noexcept;
    MemoryCharge& operator=(MemoryCharge&& o) noexcept;
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    ~MemoryCharge();

private:
    void refund() noexcept;
    QvWorkLimits* limits_ = nullptr;
    std::uint64_t bytes_ = 0;
};

}  // namespace qv
