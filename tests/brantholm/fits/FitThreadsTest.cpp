// The number of fit threads follows the CPUs the process may run on (as
// `taskset` sets them), not the processors of the machine, and
// VORTREL_FIT_THREADS still overrides it. The test narrows its own thread's
// CPU set, from which threads started later inherit theirs.
#include "brantholm/core/fit/Fitthreads.h"
#include "brantholm/core/fit/Intervalworkers.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sched.h>
#include <set>
#include <string>
#include <unistd.h>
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

// The threads stay for the next hole's workers, and every job starts at
// once whatever the threads are busy with: a hole's workers wait for one
// another's tasks, so a job left waiting for a thread would stop the hole.
TEST(FitThreadPool, JobsRunAtOnceAndThreadsServeTheNextJobs)
{
    std::mutex guard;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    const auto jobs = [&](std::set<pid_t> &ids, int count) {
        std::vector<std::function<void()>> list;
        for (int i = 0; i < count; ++i)
            list.emplace_back([&] {
                std::unique_lock lock(guard);
                ids.insert(gettid());
                ++running;
                changed.notify_all();
                changed.wait(lock, [&] { return release; }); // busy until every job of the round runs
            });
        return list;
    };
    const auto round = [&](std::set<pid_t> &ids) {
        {
            const std::lock_guard lock(guard);
            running = 0;
            release = false;
        }
        // Two starts, the second while the first's jobs hold their threads.
        TFitJobs one, two;
        ASSERT_EQ(one.Start(jobs(ids, 3)), 3u);
        ASSERT_EQ(two.Start(jobs(ids, 3)), 3u);
        {
            std::unique_lock lock(guard);
            changed.wait(lock, [&] { return running == 6; });
            release = true;
            changed.notify_all();
        }
        one.Wait();
        two.Wait();
    };
    // The process's threads now, whichever earlier tests started them.
    const auto threads = [] {
        std::set<pid_t> ids;
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
            ids.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
        return ids;
    };
    std::set<pid_t> first, second;
    round(first);
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(first.count(gettid()), 0u);
    const std::set<pid_t> before = threads();
    round(second);
    EXPECT_EQ(second.size(), 6u);
    for (const pid_t id : second)
        EXPECT_EQ(before.count(id), 1u) << "a new thread was started for the next jobs";
}

} // namespace
