// The number of fit threads follows the CPUs the process may run on (as
// `taskset` sets them), not the processors of the machine, and
// VORTREL_FIT_THREADS still overrides it. The test narrows its own thread's
// CPU set, from which threads started later inherit theirs.
#include "brantholm/core/fit/Intervalworkers.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <sched.h>
#include <vector>

namespace {

// The CPUs this thread may run on now, in order.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

bool RestrictTo(const std::vector<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

class FitThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        Allowed = AllowedCpus();
        ASSERT_FALSE(Allowed.empty());
        qunsetenv("VORTREL_FIT_THREADS");
    }
    void TearDown() override
    {
        RestrictTo(Allowed);
        qunsetenv("VORTREL_FIT_THREADS");
    }
    std::vector<int> Allowed;
};

TEST_F(FitThreads, FollowTheCpusTheProcessMayRunOn)
{
    EXPECT_EQ(TIntervalWorkers::ThreadCount(), static_cast<int>(Allowed.size()));
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (count > Allowed.size())
            continue; // a machine with one CPU only
        SCOPED_TRACE(count);
        ASSERT_TRUE(RestrictTo({Allowed.end() - static_cast<std::ptrdiff_t>(count), Allowed.end()}));
        EXPECT_EQ(TIntervalWorkers::ThreadCount(), static_cast<int>(count));
    }
}

TEST_F(FitThreads, TheEnvironmentOverridesTheCpuSet)
{
    ASSERT_TRUE(RestrictTo({Allowed.front()}));
    const struct {
        const char *value;
        int threads;
    } cases[] = {{"3", 3}, {"1", 1}, {"0", 1}, {"x", 1}, {"", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("VORTREL_FIT_THREADS", c.value);
        EXPECT_EQ(TIntervalWorkers::ThreadCount(), c.threads);
    }
}

} // namespace
