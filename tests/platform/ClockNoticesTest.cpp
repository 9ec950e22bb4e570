// The Linux clock-change and sleep notices.
#include "platform/ClockNotices.h"

#include <gtest/gtest.h>
#include <vector>

TEST(ClockNotices, ClockChangeTimerIsArmed)
{
    int changes = 0;
    platform::ClockNotices notices([&] { ++changes; }, {}, {});
    EXPECT_TRUE(notices.ClockChangeArmed());
    EXPECT_EQ(changes, 0);
}

TEST(ClockNotices, SleepIsAGrowthOfBootTimeOverMonotonic)
{
    std::vector<int64_t> slept = {100, 150, 1900, 9000, 9000, 9500};
    size_t at = 0;
    std::vector<std::string> seen;
    platform::ClockNotices notices({}, [&] { seen.push_back("sleep " + std::to_string(at)); },
                                   [&] { seen.push_back("wake " + std::to_string(at)); });
    notices.SleptMs = [&] { return slept[at++]; };
    while (at < slept.size())
        notices.Poll();
    // Only the look that follows the 7.1-s growth saw a sleep: the sleep
    // notice first, then the wake.
    EXPECT_EQ(seen, (std::vector<std::string>{"sleep 4", "wake 4"}));
}

TEST(ClockNotices, RealClocksShowNoSleepBetweenTwoLooks)
{
    int sleeps = 0;
    platform::ClockNotices notices({}, [&] { ++sleeps; }, {});
    notices.Poll();
    notices.Poll();
    EXPECT_EQ(sleeps, 0);
    EXPECT_GE(platform::SleptSinceBootMs(), 0);
}
