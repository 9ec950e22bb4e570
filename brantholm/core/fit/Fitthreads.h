#pragma once
// The threads the interval fits run on. Starting and ending a thread costs
// far more on a virtual machine than on bare hardware (eight of them take
// 3-7 ms here, as long as fitting a short hole on all cores), so the threads
// stay once started: a thread whose job has returned waits for the next one
// (the next hole's fits), and the threads are never ended before the
// process ends.
#include <cstddef>
#include <functional>
#include <vector>

// Jobs started together on the fit threads.
class TFitJobs {
public:
    TFitJobs() = default;
    ~TFitJobs(); // waits for the jobs
    TFitJobs(const TFitJobs &) = delete;
    TFitJobs &operator=(const TFitJobs &) = delete;

    // Starts every job on a thread of its own, at once, whatever the other
    // threads are busy with; returns how many were started (fewer only when
    // the system gives no further thread: the jobs from that one on are not
    // run).
    std::size_t Start(std::vector<std::function<void()>> jobs);
    // Until every started job has returned and its thread is free again.
    void Wait();

private:
    std::size_t Running = 0; // guarded by the threads' mutex
};
