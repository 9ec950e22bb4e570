#include "brantholm/core/fit/Intervalworkers.h"

#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/fit/Intervalfit.h"
#include "lib/common/Dialogs.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sched.h>
#include <thread>

struct TIntervalWorkers::Task {
    int Index = 0;
    int StartStation = -1, EndStation = -1;
    bool Ready = false; // stations found: fit ahead
    int FirstBlock = -1, LastBlock = -1; // R9: the blocks the worker reads first (-1: none)
    ResultType StartFound{}, EndFound{}; // the stations as the interval found them
    ResultType Start{}, End{};           // and as it left them
    LogCapture::Held ReadLog; // log lines of the blocks' reading
    bool BlocksRead = false;
    // The diagnostic lines and dumps, to be written in the interval's turn.
    std::vector<std::function<void()>> Diagnostics;
    bool Done = false; // guarded by the workers' mutex
    bool Fitted = false;
};

// One thread's processor, with a context whose diagnostic hooks hold their
// output back in the task being fitted.
struct TIntervalWorkers::Worker {
    explicit Worker(const TProcessContext &shared)
        : Context(shared)
        , Processor(Context)
    {
        Context.RereadR9Interval = {};
        Context.MakeR9BlockReader = {};
        if (shared.MakeR9BlockReader)
            ReadBlocks = shared.MakeR9BlockReader();
        Context.WriteBreakout = {};
        Context.ProcessMessages = {};
        const TProcessContext *real = &shared;
        if (shared.DebugLine)
            Context.DebugLine = [this, real](const QByteArray &line) {
                Current->Diagnostics.push_back([real, line] { real->DebugLine(line); });
            };
        if (shared.DebugDump)
            Context.DebugDump = [this, real](TProcessContext::DebugDumpPoint point, const TFitState &state) {
                // The dump is written with the state of now, pointing at the real stations.
                auto copy = std::make_shared<TFitState>(state);
                Task *task = Current;
                Current->Diagnostics.push_back([real, point, copy, task] {
                    copy->IntervalStart = real->StaticStations.GetRecord(task->StartStation);
                    copy->IntervalEnd = real->StaticStations.GetRecord(task->EndStation);
                    real->DebugDump(point, *copy);
                });
            };
    }

    TProcessContext Context;
    TIntervalProcessor Processor;
    TProcessContext::R9BlockReader ReadBlocks; // this thread's own
    // The R9 blocks of the interval being fitted. The records stay for the
    // next interval, whose blocks take them over without clearing them whole.
    TShotInterval Blocks;
    Task *Current = nullptr;
};

TIntervalWorkers::TIntervalWorkers(TProcessContext &context, TIntervalProcessor &inTurn)
    : Context(context)
    , InTurn(inTurn)
{
    const int threads = ThreadCount();
    if (threads < 2)
        return;
    Window = 2 * static_cast<std::size_t>(threads);
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < threads; ++i) {
        Workers.push_back(std::make_unique<Worker>(Context));
        Worker *worker = Workers.back().get();
        worker->Processor.MaxFitPasses = InTurn.MaxFitPasses;
        jobs.emplace_back([this, worker] { Work(*worker); });
    }
    Parallel = Jobs.Start(std::move(jobs)) > 0;
}

TIntervalWorkers::~TIntervalWorkers()
{
    {
        const std::lock_guard lock(Guard);
        Stopping = true;
        Queue.clear(); // not started: dropped
    }
    WorkReady.notify_all();
    Jobs.Wait();
}

int TIntervalWorkers::ThreadCount()
{
    if (const char *text = std::getenv("VORTREL_FIT_THREADS")) {
        char *end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n > 0)
            return static_cast<int>(std::min<long>(n, 256));
    }
    // The CPUs the process may run on (as `taskset` sets them), not the
    // machine's: more threads than those only take turns on them.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); // more CPUs than a cpu_set_t holds
}

void TIntervalWorkers::Plan(std::vector<int> intervals)
{
    Planned = std::move(intervals);
    NextPlanned = 0;
}

void TIntervalWorkers::Prepare(Task &task)
{
    const STATIC_STATION_INTERVAL_TYPE *interval = Context.StationIntervals.GetRecord(task.Index);
    if (!interval)
        return;
    task.StartStation = interval->StartStation;
    task.EndStation = interval->EndStation;
    const ResultType *start = Context.StaticStations.GetRecord(task.StartStation);
    const ResultType *end = Context.StaticStations.GetRecord(task.EndStation);
    if (!start || !end || start == end)
        return;
    std::memcpy(&task.StartFound, start, sizeof(ResultType));
    std::memcpy(&task.EndFound, end, sizeof(ResultType));
    std::memcpy(&task.Start, start, sizeof(ResultType));
    std::memcpy(&task.End, end, sizeof(ResultType));
    if (Context.InstrumentType == INSTRUMENT_R9) {
        if (!Context.MakeR9BlockReader)
            return;
        task.FirstBlock = static_cast<uint16_t>(start->ShotIndex);
        task.LastBlock = static_cast<uint16_t>(end->ShotIndex);
    }
    task.Ready = true;
}

void TIntervalWorkers::Fill()
{
    while (Parallel && Ahead.size() < Window && NextPlanned < Planned.size()) {
        auto task = std::make_unique<Task>();
        task->Index = Planned[NextPlanned++];
        Prepare(*task);
        Task *queued = task.get();
        Ahead.push_back(std::move(task));
        {
            const std::lock_guard lock(Guard);
            if (queued->Ready)
                Queue.push_back(queued);
            else
                queued->Done = true;
        }
        WorkReady.notify_one();
    }
}

void TIntervalWorkers::Work(Worker &worker)
{
    for (;;) {
        Task *task = nullptr;
        {
            std::unique_lock lock(Guard);
            WorkReady.wait(lock, [this] { return Stopping || !Queue.empty(); });
            if (Queue.empty())
                return;
            task = Queue.front();
            Queue.pop_front();
        }
        worker.Current = task;
        bool fitted = false;
        bool read = true;
        const bool r9 = task->FirstBlock >= 0;
        if (r9) {
            worker.Blocks.ClearR9();
            LogCapture capture;
            try {
                read = worker.ReadBlocks && worker.ReadBlocks(task->FirstBlock, task->LastBlock, worker.Blocks) == 0;
            } catch (...) {
                read = false;
            }
            task->ReadLog = capture.Take(); // read again in turn, where the error shows, when not read
        }
        if (read) {
            // A log line (a caught exception) is an error met ahead.
            LogCapture capture;
            try {
                fitted = worker.Processor.vProcessIntervalAhead(task->Index, task->Start, task->End,
                                                                r9 ? &worker.Blocks : nullptr, task->BlocksRead);
            } catch (...) {
                fitted = false;
            }
            fitted = fitted && capture.Empty();
        }
        worker.Current = nullptr;
        {
            const std::lock_guard lock(Guard);
            task->Fitted = fitted;
            task->Done = true;
        }
        WorkDone.notify_all();
    }
}

namespace {

bool SameBytes(const ResultType &a, const ResultType &b, std::size_t from, std::size_t to)
{
    return std::memcmp(reinterpret_cast<const char *>(&a) + from, reinterpret_cast<const char *>(&b) + from,
                       to - from) == 0;
}

bool SameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// True when the interval's result can be taken over: the stations are as it
// found them, apart from gyro averages that it wrote before reading them (an
// interval reads no average it has not written, its dumps included).
bool TIntervalWorkers::TakeOver(Task &task) const
{
    const ResultType *records[2] = {Context.StaticStations.GetRecord(task.StartStation),
                                    Context.StaticStations.GetRecord(task.EndStation)};
    const ResultType *found[2] = {&task.StartFound, &task.EndFound};
    ResultType *worked[2] = {&task.Start, &task.End};
    constexpr std::size_t from = offsetof(ResultType, GyroAverage);
    constexpr std::size_t to = from + sizeof(ResultType::GyroAverage);
    for (int s = 0; s < 2; ++s) {
        const ResultType *now = records[s];
        if (!now || !SameBytes(*now, *found[s], 0, from) || !SameBytes(*now, *found[s], to, sizeof(ResultType)))
            return false;
    }
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 7; ++k) {
            const double was = found[s]->GyroAverage[k];
            if (!SameDouble(worked[s]->GyroAverage[k], was))
                continue; // written by the interval
            if (!SameDouble(records[s]->GyroAverage[k], was)) {
                // Changed by an earlier interval: written or not by this one?
                // Unknown, so this interval is processed again.
                return false;
            }
        }
    return true;
}

void TIntervalWorkers::Process(int index)
{
    Fill();
    // Intervals planned but skipped in turn are dropped once done.
    while (!Ahead.empty() && Ahead.front()->Index != index) {
        bool planned = false;
        for (const auto &task : Ahead)
            planned = planned || task->Index == index;
        if (!planned)
            break;
        {
            std::unique_lock lock(Guard);
            WorkDone.wait(lock, [&] { return Ahead.front()->Done; });
        }
        Retire();
        Fill();
    }
    if (Ahead.empty() || Ahead.front()->Index != index) {
        InTurn.vProcessInterval(index);
        return;
    }
    Task &task = *Ahead.front();
    {
        std::unique_lock lock(Guard);
        while (!task.Done) {
            // Windows keep being served while the fit runs.
            if (!Context.ProcessMessages) {
                WorkDone.wait(lock, [&] { return task.Done; });
                break;
            }
            WorkDone.wait_for(lock, std::chrono::milliseconds(50), [&] { return task.Done; });
            if (!task.Done) {
                lock.unlock();
                Context.ProcessMessages();
                lock.lock();
            }
        }
    }
    if (task.Fitted && TakeOver(task)) {
        std::memcpy(Context.StaticStations.GetRecord(task.StartStation), &task.Start, sizeof(ResultType));
        std::memcpy(Context.StaticStations.GetRecord(task.EndStation), &task.End, sizeof(ResultType));
        if (task.BlocksRead)
            LogCapture::Replay(task.ReadLog);
        for (const auto &write : task.Diagnostics)
            write();
        if (Context.ProcessMessages)
            Context.ProcessMessages();
    } else {
        InTurn.vProcessInterval(index);
    }
    Retire();
    Fill();
}

void TIntervalWorkers::Retire()
{
    Ahead.pop_front();
}
