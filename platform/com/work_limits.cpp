// Work limits of a request: a deadline on the coarse monotonic clock, a budget
// of picture memory counted atomically (buffers may be freed on another
// thread than the one that charged them), and the thread's installed limits.
#include "qvcom/work_limits.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <limits>

// Holds one request's limits. references starts at 1 for the creator. deadlineNs is an absolute
// time on the coarse monotonic clock, and budget counts bytes. In both, 0 means no limit. charged
// is the running total of bytes that QvWorkLimitsCharge has accepted.
struct QvWorkLimits {
    std::atomic<unsigned> references{1};
    std::int64_t deadlineNs = 0;  // 0: none
    std::uint64_t budget = 0;     // 0: none
    std::atomic<std::uint64_t> charged{0};
};

namespace {

// The calling thread's current limits. QvSetThreadWorkLimits stores the pointer without taking a
// reference, so the caller keeps the object alive while it is installed.
thread_local QvWorkLimits* threadLimits = nullptr;

std::int64_t coarseNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

QVCOM_API QvWorkLimits* QvWorkLimitsCreate(std::uint64_t timeLimitMs, std::uint64_t pictureBytes)
{
    auto* limits = new QvWorkLimits;
    if (timeLimitMs > 0) {
        // Milliseconds are capped so that the limit times 1000000 stays at or below half of the
        // int64 maximum, which leaves room to add the current time without overflow.
        constexpr std::uint64_t kLongest = std::numeric_limits<std::int64_t>::max() / 2000000;
        limits->deadlineNs = coarseNowNs() +
                             static_cast<std::int64_t>(timeLimitMs < kLongest ? timeLimitMs : kLongest) *
                                 1000000;
    }
    limits->budget = pictureBytes;
    return limits;
}

QVCOM_API void QvWorkLimitsAddRef(QvWorkLimits* limits)
{
    if (limits)
        limits->references.fetch_add(1, std::memory_order_relaxed);
}

QVCOM_API void QvWorkLimitsRelease(QvWorkLimits* limits)
{
    // Only the release that drops the count from 1 deletes. acq_rel makes the other threads'
    // earlier writes visible before the delete.
    if (limits && limits->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete limits;
}

QVCOM_API int QvWorkLimitsExpired(const QvWorkLimits* limits)
{
    // A null object, or one with no deadline, never expires. The coarse clock moves in ticks, so
    // expiry can be noticed somewhat late.
    return limits && limits->deadlineNs != 0 && coarseNowNs() >= limits->deadlineNs;
}

QVCOM_API int QvWorkLimitsCharge(QvWorkLimits* limits, std::uint64_t bytes)
{
    if (!limits)
        return 1;
    const std::uint64_t budget = limits->budget;
    std::uint64_t charged = limits->charged.load(std::memory_order_relaxed);
    // A failed compare-exchange reloads charged and the check runs again, so a charge that would
    // pass the budget is never stored. With budget 100, charged 70 and bytes 40, the room is 30,
    // so the call returns 0 and charged stays 70.
    do {
        if (budget != 0 && bytes > budget - std::min(budget, charged))
            return 0;
    } while (!limits->charged.compare_exchange_weak(charged, charged + bytes, std::memory_order_relaxed));
    return 1;
}

QVCOM_API void QvWorkLimitsRefund(QvWorkLimits* limits, std::uint64_t bytes)
{
    if (limits)
        limits->charged.fetch_sub(bytes, std::memory_order_relaxed);
}

QVCOM_API std::uint64_t QvWorkLimitsBudget(const QvWorkLimits* limits)
{
    return limits ? limits->budget : 0;
}

QVCOM_API std::uint64_t QvWorkLimitsCharged(const QvWorkLimits* limits)
{
    return limits ? limits->charged.load(std::memory_order_relaxed) : 0;
}

// Returns the previous limits so that the caller can put them back afterwards.
QVCOM_API QvWorkLimits* QvSetThreadWorkLimits(QvWorkLimits* limits)
{
    QvWorkLimits* previous = threadLimits;
    threadLimits = limits;
    return previous;
}

QVCOM_API QvWorkLimits* QvThreadWorkLimits()
{
    return threadLimits;
}
