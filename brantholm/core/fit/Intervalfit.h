#pragma once
// Interval processing: for one station interval, the static gyro averages at
// both ends, the offset-drift model, the alignment fit that the start
// station's Method asks for, and the rotation found (axis and angle in the
// start station's tool axes), its quality and penalty stored in the start
// station.
//
// Block fits (method 0), one per generation, start from a grid search for the
// rotation and run simplex passes over the rotation, the gyro scales and,
// optionally, quadratic drift coefficients. The stepwise fit (method 1)
// integrates the R4 rate samples one by one. The hybrid choice runs the
// stepwise fit and falls back to the block fit for a small rotation of poor
// quality.
//
// Every fit is bounded: a pass loop that reaches MAX_FIT_PASSES, a cost
// evaluation that fails, or a guess without a usable candidate ends the fit
// as failed, and the interval then gets the no-fit result (quality and penalty
// -9999, the toolface change as a turn about the tool axis), never another
// interval's values.
#include "brantholm/core/fit/Fitcost.h"
#include "brantholm/core/fit/Fitstate.h"
#include "brantholm/core/fit/Guessgrid.h"
#include "brantholm/core/fit/Guesssearch.h"
#include "brantholm/core/fit/NelderMead.h"

#include <array>
#include <memory>
#include <vector>

struct TProcessContext;
class TShotInterval;
struct ResultType;

inline constexpr int MAX_FIT_PASSES = 40;

class TIntervalProcessor {
public:
    explicit TIntervalProcessor(TProcessContext &context);

    // Processes interval `index`; the start station receives the results.
    // Ends the program (exit hook) with 109 for a time step backwards or a
    // failed R9 re-read and with 112 for an unknown instrument type.
    void vProcessInterval(int index);
    // The same ahead of the interval's turn, on any thread: on copies of its
    // start and end station, with its R9 blocks read ahead (nullptr for the
    // other generations, whose store is only read; `r9BlocksRead` tells
    // whether the interval got as far as reading them), and without a box or
    // an exit. False when the interval met an error and must be processed
    // again in turn; the copies are then to be dropped.
    bool vProcessIntervalAhead(int index, ResultType &start, ResultType &end, const TShotInterval *r9Blocks,
                               bool &r9BlocksRead);

    // The fits; they read the interval state set by vProcessInterval.
    void vFitR4();
    void vFitR7R8();
    void vFitR9();
    void vFitRawGyro();
    // The best grid rotation from the current residual sums. False when no
    // candidate has a usable channel.
    bool vGuessRotationR4(double &angle, double (&axis)[3]);
    bool vGuessRotationR7(double &angle, double (&axis)[3]);
    bool vGuessRotationR9(double &angle, double (&axis)[3]);

    TFitState State;
    TFitCosts Costs;
    // Passes a fit may run before it ends as failed.
    int MaxFitPasses = MAX_FIT_PASSES;

private:
    struct BlockFit;
    void ProcessInterval(int index);
    const TShotInterval &Shots() const; // the raw store the interval reads
    void RunBlockFit(const BlockFit &fit);
    bool GuessRotationR7R9(int count, bool r9, double &angle, double (&axis)[3]);
    static bool TakePick(const TGuessPick &pick, double &angle, double (&axis)[3]);
    const TGuessGrid &GuessGrid(bool upperHalf);
    // The rows of a fit with n parameters, allocated once per processor;
    // nullptr (after the message and exit 108) when memory runs out.
    Simplex *SimplexOf(int n);
    bool ComputeAverages(ResultType &start, ResultType &end);
    void NoFitResult();
    void Pump() const;
    bool DebugOn() const;
    void Debug(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void DebugVertex(const char *prefix, int number, double cost, std::span<const double> row,
                     const char *suffix) const;
    void Dump(int point) const;
    void DebugRawReadings() const;

    TProcessContext &Context;
    ResultType *Start = nullptr;
    ResultType *End = nullptr;
    const TShotInterval *Blocks = nullptr; // R9 blocks read ahead
    bool Ahead = false;                    // processing ahead of the interval's turn
    bool NeedsTurn = false;                // an error met ahead
    bool BlocksTaken = false;              // the blocks read ahead were used
    std::unique_ptr<Simplex> Simplices[NELDER_MEAD_MAX_DIMENSIONS + 1];
    // Unit candidate axes of the initial guess, shared by the processors.
    std::shared_ptr<const TGuessGrid> FullGrid, UpperGrid;
    double GuessSpread = 0; // spread of the last R7/R8 or R9 guess
    double FullGridStep = 0, UpperGridStep = 0;
};
