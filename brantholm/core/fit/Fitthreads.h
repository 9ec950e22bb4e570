#pragma once
// The threads the interval fits run on. Starting and ending a thread costs
// far more on a virtual machine than on bare hardware (eight of them take
// 3-7 ms here, as long as fitting a short hole on all cores), so the threads
// stay once started: a thread whose job has returned waits for the next one
// (the next hole's fits), and the threads are never ended before the
// process ends.
#include <functional>
#include <vector>

// Starts every job on a thread of its own, at once; returns how many were
// started (fewer only when the system gives no further thread: the jobs
// from that one on are not run).
std::size_t StartOnFitThreads(std::vector<std::function<void()>> jobs);
