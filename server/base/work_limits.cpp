// The work limits of the image code, read from the runtime's per-thread slot
// (see qvcom/work_limits.h), so that the host that loads this library sets them.
#include "base/work_limits.h"

#include <string>
#include <utility>

#include <qvcom/work_limits.h>

#include "base/error.h"

namespace qv {

bool deadlinePassed()
{
    return QvWorkLimitsExpired(QvThreadWorkLimits()) != 0;
}

void checkDeadline()
{
    if (deadlinePassed())
        throw Error("The page's time limit was reached");
}

MemoryCharge::MemoryCharge(std::size_t bytes)
{
    QvWorkLimits* limits = QvThreadWorkLimits();
    // Without limits for this thread the charge holds nothing, and its end refunds nothing.
    if (!limits)
        return;
    // The budget is reported in whole MiB, truncated by the shift: 1.5 MiB reads as 1.
    if (!QvWorkLimitsCharge(limits, bytes))
        throw Error("Out of memory (the page's picture memory of " +
                    std::to_string(QvWorkLimitsBudget(limits) >> 20) + " MiB is used up)");
    // The reference keeps the limits object alive for as long as the charge exists, because the
    // refund may run on another thread.
    QvWorkLimitsAddRef(limits);
    limits_ = limits;
    bytes_ = bytes;
}

MemoryCharge::MemoryCharge(MemoryCharge&& o) noexcept
    : limits_(std::exchange(o.limits_, nullptr)),
      bytes_(std::exchange(o.bytes_, 0))
{
}

MemoryCharge& MemoryCharge::operator=(MemoryCharge&& o) noexcept
{
    if (this != &o) {
        // The charge held so far is given back before another one is taken over; otherwise those
        // bytes would stay charged to the budget.
        refund();
        limits_ = std::exchange(o.limits_, nullptr);
        bytes_ = std::exchange(o.bytes_, 0);
    }
    return *this;
}

MemoryCharge::~MemoryCharge()
{
    refund();
}

void MemoryCharge::refund() noexcept
{
    if (!limits_)
        return;
    // The refund comes before the release, because the release may drop the last reference to the
    // limits object.
    QvWorkLimitsRefund(limits_, bytes_);
    QvWorkLimitsRelease(limits_);
    limits_ = nullptr;
    bytes_ = 0;
}

}  // namespace qv
