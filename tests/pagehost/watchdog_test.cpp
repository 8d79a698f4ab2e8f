// The watchdog: a page that runs its grace period past its time limit is
// reported once; pages that end in time, or have no limit, never are.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "watchdog.h"

namespace pagehost {
namespace {

using std::chrono::milliseconds;

class WatchdogTest : public ::testing::Test {
protected:
    std::vector<std::string> overruns() const
    {
        const std::lock_guard lock(mutex_);
        return overruns_;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> overruns_;
    Watchdog dog_{milliseconds(100), [this](const std::string& name) {
                      const std::lock_guard lock(mutex_);
                      overruns_.push_back(name);
                  }};
};

TEST_F(WatchdogTest, ReportsAPageRunningPastLimitAndGraceOnce)
{
    const Watchdog::Watch stuck(dog_, "/stuck.asp", milliseconds(100));
    const Watchdog::Watch quick(dog_, "/quick.asp", milliseconds(60000));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(overruns().empty());
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_EQ(overruns(), std::vector<std::string>{"/stuck.asp"});
}

TEST_F(WatchdogTest, PagesThatEndInTimeOrHaveNoLimitAreNotReported)
{
    {
        const Watchdog::Watch finished(dog_, "/finished.asp", milliseconds(100));
    }
    const Watchdog::Watch unlimited(dog_, "/unlimited.asp", milliseconds(0));
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_TRUE(overruns().empty());
}

}  // namespace
}  // namespace pagehost
