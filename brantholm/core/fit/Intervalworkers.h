#pragma once
// The interval fits of a hole on all cores. Once a hole's stations are read
// its intervals are independent: each reads its two stations, the
// calibration and its samples, and writes its start station. So every
// interval is fitted ahead on a worker thread, on copies of its two stations
// (an R9 interval's worker first reads the blocks it needs, with a survey
// reader of its own, into the worker's own store); its turn still comes in
// interval order on this thread. There its results are taken over when the stations it read are
// still as it found them, and its diagnostic lines and held-back log lines
// are written; an interval that met an error ahead, or whose stations an
// earlier interval changed meanwhile, is processed again in its turn as on
// one thread. Results, boxes, log lines and diagnostic lines are therefore
// those of one thread, in the same order.
//
// One thread per CPU the process may run on; VORTREL_FIT_THREADS=n sets n
// threads instead, 1 fits every interval in turn with no worker thread. The
// workers run on the fit threads (Fitthreads.h), which stay for the next hole.
#include "brantholm/core/fit/Fitthreads.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct TProcessContext;
class TIntervalProcessor;

class TIntervalWorkers {
public:
    // `inTurn` processes the intervals that are not taken over.
    TIntervalWorkers(TProcessContext &context, TIntervalProcessor &inTurn);
    ~TIntervalWorkers();
    TIntervalWorkers(const TIntervalWorkers &) = delete;
    TIntervalWorkers &operator=(const TIntervalWorkers &) = delete;

    // The threads fits use: VORTREL_FIT_THREADS when set to a positive
    // number, else the number of CPUs the process may run on (its CPU
    // affinity).
    static int ThreadCount();

    // The intervals whose turns will come, in their order: they are fitted
    // ahead as threads come free.
    void Plan(std::vector<int> intervals);
    // Interval `index` in its turn (whether planned or not).
    void Process(int index);

private:
    struct Task;
    struct Worker;
    void Fill();
    void Prepare(Task &task);
    void Retire(); // the first interval ahead, after its turn
    bool TakeOver(Task &task) const;
    void Work(Worker &worker);

    TProcessContext &Context;
    TIntervalProcessor &InTurn;
    std::vector<int> Planned;
    std::size_t NextPlanned = 0;
    std::size_t Window = 0; // intervals fitted ahead at most at a time
    std::deque<std::unique_ptr<Task>> Ahead; // in plan order

    std::mutex Guard;
    std::condition_variable WorkReady, WorkDone;
    std::deque<Task *> Queue;
    bool Stopping = false;
    std::vector<std::unique_ptr<Worker>> Workers;
    TFitJobs Jobs;         // the workers' loops
    bool Parallel = false; // some workers run
};
