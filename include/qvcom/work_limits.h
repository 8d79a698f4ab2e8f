// Limits on the work done for one request: a deadline and a budget of picture
// memory. A host (the page host) installs them on the thread that serves the
// request; in-process servers check the deadline in their long loops and
// charge their big buffers to the budget. They live in the runtime because
// both the host and every server library it loads link it.
#pragma once

#include <cstdint>

#ifndef QVCOM_API
#define QVCOM_API extern "C" __attribute__((visibility("default")))
#endif

struct QvWorkLimits;

// New limits with one reference: the deadline is timeLimitMs from now (0: no
// deadline), the budget pictureBytes (0: no budget).
QVCOM_API QvWorkLimits* QvWorkLimitsCreate(std::uint64_t timeLimitMs, std::uint64_t pictureBytes);
QVCOM_API void QvWorkLimitsAddRef(QvWorkLimits* limits);
QVCOM_API void QvWorkLimitsRelease(QvWorkLimits* limits);

// Non-zero once the deadline has passed (read from a coarse clock, a few
// nanoseconds, so that loops may ask once per row).
QVCOM_API int QvWorkLimitsExpired(const QvWorkLimits* limits);
// Takes bytes from the budget: non-zero when they fit, 0 (nothing taken) when not.
QVCOM_API int QvWorkLimitsCharge(QvWorkLimits* limits, std::uint64_t bytes);
// Gives back bytes taken by QvWorkLimitsCharge; any thread may do it.
QVCOM_API void QvWorkLimitsRefund(QvWorkLimits* limits, std::uint64_t bytes);
QVCOM_API std::uint64_t QvWorkLimitsBudget(const QvWorkLimits* limits);
QVCOM_API std::uint64_t QvWorkLimitsCharged(const QvWorkLimits* limits);

// The limits installed on the calling thread (null: none). Installing takes
// no reference: the installer keeps the limits alive while they are installed.
// Returns the limits installed before.
QVCOM_API QvWorkLimits* QvSetThreadWorkLimits(QvWorkLimits* limits);
QVCOM_API QvWorkLimits* QvThreadWorkLimits();

namespace qvcom {

// Owns one reference to work limits.
class WorkLimits {
public:
    WorkLimits(std::uint64_t timeLimitMs, std::uint64_t pictureBytes)
        : p_(QvWorkLimitsCreate(timeLimitMs, pictureBytes))
    {
    }
    WorkLimits(const WorkLimits&) = delete;
    WorkLimits& operator=(const WorkLimits&) = delete;
    ~WorkLimits() { QvWorkLimitsRelease(p_); }

    QvWorkLimits* get() const { return p_; }
    bool expired() const { return QvWorkLimitsExpired(p_) != 0; }

private:
    QvWorkLimits* p_;
};

// Installs limits on the calling thread for the scope's lifetime, then puts
// back what was installed before.
class ThreadWorkLimitsScope {
public:
    explicit ThreadWorkLimitsScope(QvWorkLimits* limits) : previous_(QvSetThreadWorkLimits(limits)) {}
    ThreadWorkLimitsScope(const ThreadWorkLimitsScope&) = delete;
    ThreadWorkLimitsScope& operator=(const ThreadWorkLimitsScope&) = delete;
    ~ThreadWorkLimitsScope() { QvSetThreadWorkLimits(previous_); }

private:
    QvWorkLimits* previous_;
};

}  // namespace qvcom
