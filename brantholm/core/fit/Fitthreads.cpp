#include "brantholm/core/fit/Fitthreads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct TFitThreads {
    std::mutex Guard;
    std::condition_variable JobReady;
    std::deque<std::function<void()>> Jobs;
    std::size_t Free = 0; // threads not running a job

    void Serve()
    {
        std::unique_lock lock(Guard);
        for (;;) {
            JobReady.wait(lock, [this] { return !Jobs.empty(); });
            std::function<void()> job = std::move(Jobs.front());
            Jobs.pop_front();
            --Free;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++Free;
        }
    }
};

TFitThreads &Threads()
{
    // Never destroyed: its threads wait in it until the process ends, even
    // when the process ends by exit() while fits run.
    static TFitThreads *threads = new TFitThreads;
    return *threads;
}

} // namespace

std::size_t StartOnFitThreads(std::vector<std::function<void()>> jobs)
{
    TFitThreads &threads = Threads();
    const std::lock_guard lock(threads.Guard);
    std::size_t started = 0;
    for (std::function<void()> &job : jobs) {
        // Every job runs at once: a thread is free for it and for every job
        // already waiting, or a new one is started.
        if (threads.Free <= threads.Jobs.size()) {
            try {
                std::thread(&TFitThreads::Serve, &threads).detach();
            } catch (const std::system_error &) {
                break;
            }
            ++threads.Free;
        }
        threads.Jobs.push_back(std::move(job));
        ++started;
    }
    threads.JobReady.notify_all();
    return started;
}
