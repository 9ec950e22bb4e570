#include "brantholm/core/fit/Fitthreads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

struct TFitThreads {
    std::mutex Guard;
    std::condition_variable JobReady, JobDone;
    std::deque<std::pair<std::function<void()>, std::size_t *>> Jobs; // with their start's count
    std::size_t Free = 0; // threads not running a job

    void Serve()
    {
        std::unique_lock lock(Guard);
        for (;;) {
            JobReady.wait(lock, [this] { return !Jobs.empty(); });
            auto [job, running] = std::move(Jobs.front());
            Jobs.pop_front();
            --Free;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++Free;
            --*running;
            JobDone.notify_all();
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

TFitJobs::~TFitJobs()
{
    Wait();
}

std::size_t TFitJobs::Start(std::vector<std::function<void()>> jobs)
{
    TFitThreads &threads = Threads();
    const std::lock_guard lock(threads.Guard);
    std::size_t started = 0;
    for (std::function<void()> &job : jobs) {
        try {
            // A thread is free for this job and every job already waiting,
            // or a new one is started.
            if (threads.Free <= threads.Jobs.size()) {
                std::thread(&TFitThreads::Serve, &threads).detach();
                ++threads.Free;
            }
            threads.Jobs.emplace_back(std::move(job), &Running);
        } catch (const std::system_error &) {
            break; // no further thread
        } catch (const std::bad_alloc &) {
            break; // a thread started here stays free for later jobs
        }
        ++Running;
        ++started;
    }
    threads.JobReady.notify_all();
    return started;
}

void TFitJobs::Wait()
{
    TFitThreads &threads = Threads();
    std::unique_lock lock(threads.Guard);
    threads.JobDone.wait(lock, [this] { return Running == 0; });
}
