/*
 * Fits the rotation of each station interval from its gyro samples. ProcessInterval sets up State
 * from the interval's two stations, decides whether a fit applies, takes the stations' gyro means
 * as linear offsets, loads the samples and hands off by method and instrument generation. Each
 * block fit seeds a rotation from a grid search, fills a BlockFit and runs RunBlockFit:
 * Nelder–Mead passes, then restarts from the best vertex before and after an earth-rate
 * correction. The stepwise R4 fit follows the same outline with its own start rows. Any failure
 * sets State.FitFailed, which ends in NoFitResult, and the results end up in the start station.
 */
#include "brantholm/core/fit/Intervalfit.h"

#include "brantholm/core/fit/EarthRate.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/fit/LinearSolve3.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/fit/SimplexRestart.h"
#include "brantholm/core/fit/Simplextables.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Calib.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <limits>

// Reports the text with the file name and line of the place it is used; quiet goes on to
// ShowErrorAt unchanged.
#define FIT_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))
// An error that ends the program; met ahead of the interval's turn, it only
// marks the interval to be processed again in turn, where it is reported.
#define FIT_FAULT(text, code)                                                                                          \
    do {                                                                                                               \
        if (Ahead) {                                                                                                   \
            NeedsTurn = true;                                                                                          \
        } else {                                                                                                       \
            FIT_ERROR_AT(text, Context.QuietMode);                                                                     \
            ProgramExit(code);                                                                                         \
        }                                                                                                              \
    } while (false)

// What differs between the block fits of the generations.
struct TIntervalProcessor::BlockFit {
    // Number of fitted elements; the simplex has n + 1 rows of n elements.
    int n;
    // Start-row displacements, element e of row r at r * n + e; rows 0 to n are read, so it holds
    // at least (n + 1) * n values.
    std::span<const double> table;
    // Centre of every start row; elements whose factor is 0 stay at this value in every row.
    double base[17];
    double factor[17]; // 0: the element is not displaced
    // Scale of the first pass's displacements; its sign comes from the calibration flags.
    double s0;
    // Multiplies the scale once after the first pass; each later pass only flips its sign.
    double step;
    // Relative change between two passes' worst costs below which the passes stop.
    double passTolerance;
    // Passed unchanged to NelderMeadMinimise.
    bool absolute;
    // TFitCosts member that prices one row; it reads the residual sums held in State.
    double (TFitCosts::*cost)(const double *);
    // TFitCosts member that rebuilds the residual sums after the earth-rate correction; called
    // with false.
    void (TFitCosts::*residuals)(bool nonLinear);
    // Channel count handed to vEstimateEarthRateResiduals.
    int channels;
    bool rotationVector; // elements 0..2 a rotation vector; else axis with the angle in element 3
    int scaleFirst;      // element of the first gyro scale
    int scaleCount;
    int curveFirst;      // element of the first drift curve
    int curveCount;      // 0: the offset model is linear
    // The restarts' simplex steps follow the number of elements (many fewer
    // evaluations in ten dimensions and more); not for R4, whose axis has a
    // length the cost does not see, which only shrink steps close.
    bool dimensionSteps;
    // Diagnostic lines: the pass tags of the first and later passes, the last
    // line, and whether a pass line shows every vertex (else the best row).
    const char *firstPassTag;
    const char *laterPassTag;
    const char *bestFormat;
    bool everyVertex;
};

// Costs reads the same State that the fits fill in, so every cost sees the interval that
// ProcessInterval set up.
TIntervalProcessor::TIntervalProcessor(TProcessContext &context)
    : Costs(State, context.Switches, context.Parameters)
    , Context(context)
{
}

// In ahead mode the blocks read ahead for R9 are used; otherwise the context's shot store is used.
const TShotInterval &TIntervalProcessor::Shots() const
{
    return Blocks ? *Blocks : Context.ShotIntervals;
}

// Lets the host handle its events between passes; does nothing when no callback is set.
void TIntervalProcessor::Pump() const
{
    if (Context.ProcessMessages)
        Context.ProcessMessages();
}

// Keeps one simplex per dimension, built on first use and then reused for later intervals. When
// the allocation fails in turn, the error is reported and ProgramExit is called. Ahead, the
// interval is marked for its turn, the fit is marked failed and null comes back, so every caller
// checks for null.
Simplex *TIntervalProcessor::SimplexOf(int n)
{
    std::unique_ptr<Simplex> &slot = Simplices[n];
    if (!slot) {
        try {
            slot = std::make_unique<Simplex>(n);
        } catch (const std::bad_alloc &) {
            FIT_FAULT(QStringLiteral("Error allocating optimization memory"), 108);
            State.FitFailed = true;
            return nullptr;
        }
    }
    return slot.get();
}

// ---- diagnostic lines ----------------------------------------------------------------

bool TIntervalProcessor::DebugOn() const
{
    // Debug lines need one of the two debug switches and a line sink.
    return (Context.Switches.CheckDisplayDebugWindow || Context.Switches.CheckEnableDebugOutput) &&
           static_cast<bool>(Context.DebugLine);
}

void TIntervalProcessor::Debug(const char *format, ...) const
{
    if (!DebugOn())
        return;
    // vsnprintf cuts longer lines at 1023 characters.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Context.DebugLine(QByteArray(line));
}

// The prefix is a format that takes the number and the cost, for example "Vertex %2d : %10.3le (";
// then every element is added as %+8.5lf, separated by spaces, and the suffix closes the line.
void TIntervalProcessor::DebugVertex(const char *prefix, int number, double cost, std::span<const double> row,
                                     const char *suffix) const
{
    if (!DebugOn())
        return;
    char piece[400]; // room for any double in %lf
    std::snprintf(piece, sizeof piece, prefix, number, cost);
    QByteArray line(piece);
    for (std::size_t e = 0; e < row.size(); ++e) {
        std::snprintf(piece, sizeof piece, e == 0 ? "%+8.5lf" : " %+8.5lf", row[e]);
        line += piece;
    }
    Context.DebugLine(line + suffix);
}

// The point is passed as an int and cast back to the context's enum.
void TIntervalProcessor::Dump(int point) const
{
    if ((Context.Switches.CheckDisplayDebugWindow || Context.Switches.CheckEnableDebugOutput) && Context.DebugDump)
        Context.DebugDump(static_cast<TProcessContext::DebugDumpPoint>(point), State);
}

// ---- interval ----------------------------------------------------------------------

void TIntervalProcessor::NoFitResult()
{
    // With no fit the results are reset and the rotation is the change in gravity toolface, for
    // example 40 - 10 = 30 from a start at 10 to an end at 40.
    State.vResetResults();
    State.IntervalRotationAngle = End->GravToolface - Start->GravToolface;
}

// Averages every channel over the start and end station blocks, then seeds the linear drift:
// offset = start mean, slope = (end mean - start mean) / duration, curve 0. It returns false,
// leaving some means unset, as soon as a channel has no reading.
bool TIntervalProcessor::ComputeAverages(ResultType &start, ResultType &end)
{
    const int channels = State.ChannelCount();
    const TShotInterval &shots = Shots();
    ResultType *stations[2] = {&start, &end};
    for (int which = 0; which < 2; ++which) {
        ResultType &station = *stations[which];
        for (int k = 0; k < channels; ++k) {
            double sum = 0;
            int count = 0;
            if (State.InstrumentType == INSTRUMENT_R9) {
                // R9: the start station uses block 0 and the end station the last block; each mean
                // is over 5 * SamplingRate samples.
                const GYRO_R9_DATA_STORAGE_TYPE &block = shots.R9Record(which == 0 ? 0 : shots.LastR9Index());
                const int samples = 5 * State.SamplingRate;
                for (int j = 0; j < samples; ++j)
                    sum += block.Gyro[j][k];
                count = samples;
            } else {
                // The station's shot index is cut to 16 bits to pick its record.
                const auto index = static_cast<uint16_t>(station.ShotIndex);
                const GYRO_R4R7_DATA_STORAGE_TYPE &block = shots.R4R7Record(index);
                if (State.InstrumentType == INSTRUMENT_R4) {
                    // An invalid record carries no readings (divisor 0).
                    for (int j = 0; j < R4_SAMPLES; ++j)
                        if (block.Aux[j] != 0) {
                            sum += block.Samples[j][k] / block.Aux[j];
                            ++count;
                        }
                } else if (k == 0) {
                    // The Z channel reads four times per packet (three
                    // sub-samples before the main one) and the interval's
                    // sums take every reading: its offset is the mean of
                    // all of them over the still block, not of a quarter.
                    const GYRO_R4R7_DATA_STORAGE_Z_TYPE &z = shots.ZRecord(index);
                    for (int j = 0; j < R7R8_PACKETS; ++j)
                        sum += block.Samples[j][0] + z.ZSamples[j][0] + z.ZSamples[j][1] + z.ZSamples[j][2];
                    count = 4 * R7R8_PACKETS;
                } else {
                    for (int j = 0; j < R7R8_PACKETS; ++j)
                        sum += block.Samples[j][k];
                    count = R7R8_PACKETS;
                }
            }
            // A count of zero arises for R4 when every record's divisor is 0, or for R9 when the
            // sampling rate is 0.
            if (count == 0)
                return false;
            station.GyroAverage[k] = sum / count;
        }
    }
    for (int k = 0; k < channels; ++k) {
        State.IntervalGyroOffset[k] = start.GyroAverage[k];
        // Example: means of 100 and 130 over a duration of 60 give a slope of 0.5 per time unit.
        State.IntervalGyroSlope[k] = (end.GyroAverage[k] - start.GyroAverage[k]) / State.IntervalDuration;
        State.IntervalGyroCurve[k] = 0;
    }
    return true;
}

// The in-turn path: it looks up both stations of the interval and reads from the context's shot
// store, because Blocks is null.
void TIntervalProcessor::vProcessInterval(int index)
{
    const STATIC_STATION_INTERVAL_TYPE *interval = Context.StationIntervals.GetRecord(index);
    Start = interval ? Context.StaticStations.GetRecord(interval->StartStation) : nullptr;
    End = interval ? Context.StaticStations.GetRecord(interval->EndStation) : nullptr;
    if (!Start || !End)
        return; // no such interval: nothing to store
    Blocks = nullptr;
    ProcessInterval(index);
}

// Runs the full interval process on stations the caller supplies and, for R9, on blocks already
// read. It returns false when a fatal error was held back; that interval must run again in turn,
// where the error is reported. r9BlocksRead tells whether the blocks were used. The mode flags are
// set before the run and cleared after it.
bool TIntervalProcessor::vProcessIntervalAhead(int index, ResultType &start, ResultType &end,
                                               const TShotInterval *r9Blocks, bool &r9BlocksRead)
{
    Start = &start;
    End = &end;
    Blocks = r9Blocks;
    Ahead = true;
    NeedsTurn = false;
    BlocksTaken = false;
    ProcessInterval(index);
    Ahead = false;
    Blocks = nullptr;
    r9BlocksRead = BlocksTaken;
    return !NeedsTurn;
}

// Decides step by step whether this interval can be fitted; any failed check goes to NoFitResult.
// The results are written to the start station only when no fault returned early.
void TIntervalProcessor::ProcessInterval(int index)
{
    try {
        State.IntervalStart = Start;
        State.IntervalEnd = End;
        State.InstrumentType = Context.InstrumentType;
        State.SamplingRate = Context.SamplingRate;
        State.SamplePeriod = Context.SamplePeriod;
        State.GyroRateFactor = Context.GyroRateFactor;
        State.Calibration = Context.ActiveCalibration;
        State.vResetResults();

        // A bad-gyro end station, or an interval running from a pause start to a pause stop, gets
        // no fit.
        bool fit = (End->StationType & STATION_BAD_GYRO) == 0;
        State.IntervalAtReference =
            ((Start->StationType | End->StationType) & STATION_REFERENCE_DATA) != 0 ? 1 : 0;
        if (StationKind(Start->StationType) == TARGET_PAUSE_START && StationKind(End->StationType) == TARGET_PAUSE_STOP)
            fit = false;

        if (fit) {
            // Station times are subtracted as a signed 32-bit count; a negative step is a fault,
            // not just a skipped fit.
            const int32_t step = static_cast<int32_t>(End->Time - Start->Time);
            if (step < 0) {
                FIT_FAULT(QStringLiteral("Invalid time step %1 to %2. Please report.").arg(Start->Time).arg(End->Time), 109);
                return;
            }
            State.IntervalDuration = step;
            State.IntervalTimeOrigin = Start->Time + 2.5;
            // No time between the stations: no drift can be modelled.
            fit = step > 0 && State.Calibration != nullptr;
        }

        // A zero channel count is taken as an internal error, but only for an interval that would
        // be fitted.
        if (fit && State.ChannelCount() == 0) {
            FIT_FAULT(QStringLiteral("Invalid data revision number - Internal error"), 112);
            return;
        }

        if (fit) {
            if (State.InstrumentType == INSTRUMENT_R9) {
                // Blocks read ahead are used in place. Otherwise the R9 store is cleared and
                // re-read through the callback, and a missing callback counts as a failed re-read.
                int reread = 0;
                if (Blocks) {
                    BlocksTaken = true; // read ahead, in place
                } else {
                    Context.ShotIntervals.ClearR9();
                    reread = Context.RereadR9Interval ? Context.RereadR9Interval(index) : 1;
                }
                if (reread != 0) {
                    // Batch mode never waits on a box, this one included.
                    FIT_FAULT(QStringLiteral("Non-zero return re-reading gyro data. Internal error."), 109);
                    return;
                }
                State.FirstInterval = 1;
                // Blocks 1 to LastR9Index - 1 lie between the stations; block 0 and the last block
                // belong to the stations.
                State.LastInterval = Shots().LastR9Index() - 1;
                // The start and end station each need a block of their own.
                fit = Shots().LastR9Index() >= 1;
            } else {
                // R4/R7/R8: the samples are the records strictly between the two stations' shots,
                // and the shots must be in order and within the stored range.
                const int first = static_cast<uint16_t>(Start->ShotIndex);
                const int last = static_cast<uint16_t>(End->ShotIndex);
                State.FirstInterval = first + 1;
                State.LastInterval = last - 1;
                fit = first <= last && last <= Shots().LastIndex(State.InstrumentType);
            }
        }

        if (fit) {
            Dump(static_cast<int>(TProcessContext::DebugDumpPoint::Stations));
            fit = ComputeAverages(*Start, *End);
        }
        if (fit)
            Dump(static_cast<int>(TProcessContext::DebugDumpPoint::Averages));

        if (fit) {
            State.vLoadIntervalSamples(Shots());
            const TProcessSwitches &sw = Context.Switches;
            // With the dogleg switch, the user's limit is scaled by the depth factor over the
            // angle factor; without it, the parameter default is used.
            State.DoglegLimit =
                sw.CheckDogleg ? sw.EditDoglegLimit * sw.DepthFactor / sw.AngleFactor : Context.Parameters.DoglegDefault;
            // The length is kept at 0.001 or more, even for stations at the same depth.
            State.IntervalLength = std::max(std::fabs(End->Depth - Start->Depth), 0.001);

            // Method 0 is the block fit of the generation. Method 1 is the stepwise fit for R4;
            // other generations fall back to the block fit and the start station's method is
            // rewritten to 0. Any other method gets no fit.
            switch (Start->Method) {
            case 0:
                if (State.InstrumentType == INSTRUMENT_R4)
                    vFitR4();
                else if (State.InstrumentType == INSTRUMENT_R9)
                    vFitR9();
                else
                    vFitR7R8();
                break;
            case 1:
                if (State.InstrumentType != INSTRUMENT_R4) {
                    // The stepwise fit integrates R4 records only; the other
                    // generations take their block fit.
                    Start->Method = 0;
                    if (State.InstrumentType == INSTRUMENT_R9)
                        vFitR9();
                    else
                        vFitR7R8();
                    break;
                }
                vFitRawGyro();
                // Hybrid: when the stepwise fit sets HybridUseGenerationFit and the expert method
                // is 2, its results are dropped and the R4 block fit runs in their place, recorded
                // as method 0.
                if (State.HybridUseGenerationFit && !State.FitFailed && sw.ExpertProcessingMethod == 2) {
                    Start->Method = 0;
                    State.vResetResults();
                    vFitR4();
                }
                break;
            default:
                fit = false;
                break;
            }
            if (State.FitFailed)
                fit = false;
        }
        if (!fit)
            NoFitResult();
    }
    VORTREL_CATCH("TBrantholm", NoFitResult())

    Start->Quality = State.FitQuality;
    Start->Penalty = State.FitPenalty;
    Start->RotationAngle = State.IntervalRotationAngle;
    for (int i = 0; i < 3; ++i)
        Start->RotationAxis[i] = State.IntervalRotationAxis[i];
    Dump(static_cast<int>(TProcessContext::DebugDumpPoint::Results));
}

// ---- initial guesses ------------------------------------------------------------------

const TGuessGrid &TIntervalProcessor::GuessGrid(bool upperHalf)
{
    // Keeps one grid for each half and rebuilds it when InitialEstimatorStep has changed; a NaN
    // step never compares equal, so that grid is rebuilt on every call. The reference stays valid
    // until the same half is rebuilt.
    std::shared_ptr<const TGuessGrid> &grid = upperHalf ? UpperGrid : FullGrid;
    const double step = Context.Parameters.InitialEstimatorStep;
    double &builtStep = upperHalf ? UpperGridStep : FullGridStep;
    if (!grid || !(builtStep == step)) {
        grid = GuessGridOf(step, upperHalf);
        builtStep = step;
    }
    return *grid;
}

// R4 seeds the search with the residual sums times GyroRateFactor, the calibrated scales and the
// three-axis cosines, over the full grid.
bool TIntervalProcessor::vGuessRotationR4(double &angle, double (&axis)[3])
{
    const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
    TGuessChannels channels;
    channels.Count = 3;
    channels.SpreadCount = 3;
    for (int k = 0; k < 3; ++k) {
        channels.Residual[k] = State.GyroRateFactor * State.GyroResiduals[k];
        channels.Scale[k] = cal.GyroScale[k];
        for (int i = 0; i < 3; ++i)
            channels.Cosines[k][i] = cal.GyroCosines3[k][i];
    }
    return TakePick(GuessSearchR4(GuessGrid(false), channels), angle, axis);
}

// R7 and R9 search the upper half grid. They use the threshold parameter and the channel flags as
// exclusions, and keep the pick's spread in GuessSpread for the debug line.
bool TIntervalProcessor::GuessRotationR7R9(int count, bool r9, double &angle, double (&axis)[3])
{
    const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
    TGuessChannels channels;
    channels.Count = count;
    // The R9 ZH channel enters the spread only when the flags of channels 1
    // to 3 share a bit (all three left out alike).
    const bool zhSpread = r9 && (State.IntervalChannelFlags[1] & State.IntervalChannelFlags[2] &
                                 State.IntervalChannelFlags[3]) != 0;
    // Example: R9 without zhSpread has Count 7 and SpreadCount 6, so channel 6 moves only the
    // mean; R7 has 6 and 6.
    channels.SpreadCount = r9 && !zhSpread ? 6 : count;
    channels.Threshold = Context.Parameters.InitialEstimatorDotProductThreshold;
    for (int k = 0; k < count; ++k) {
        // Each residual sum becomes an angle through its sample period: the R9 sample period, or
        // for R7 a quarter of the others' period on channel 0, in line with its four readings per
        // packet.
        const double dt = r9 ? State.SamplePeriod : (k == 0 ? 0.025 : 0.1);
        channels.Residual[k] = State.GyroResiduals[k] * dt;
        channels.Scale[k] = cal.GyroScale[k];
        for (int i = 0; i < 3; ++i)
            channels.Cosines[k][i] = cal.GyroCosines[k][i];
        channels.Excluded[k] = State.IntervalChannelFlags[k];
    }
    const TGuessPick pick = GuessSearchR7R9(GuessGrid(true), channels);
    GuessSpread = pick.Spread;
    return TakePick(pick, angle, axis);
}

// When nothing was found, angle and axis keep the caller's values and false comes back.
bool TIntervalProcessor::TakePick(const TGuessPick &pick, double &angle, double (&axis)[3])
{
    if (pick.Found) {
        angle = pick.Angle;
        for (int i = 0; i < 3; ++i)
            axis[i] = pick.Axis[i];
    }
    return pick.Found;
}

bool TIntervalProcessor::vGuessRotationR7(double &angle, double (&axis)[3])
{
    return GuessRotationR7R9(6, false, angle, axis);
}

bool TIntervalProcessor::vGuessRotationR9(double &angle, double (&axis)[3])
{
    return GuessRotationR7R9(7, true, angle, axis);
}

// ---- block fits ---------------------------------------------------------------------------

namespace {

// The fraction of its start rows to which a pass's simplex may shrink before the pass ends.
constexpr double PASS_SIZE_TOLERANCE = 1e-3;

} // namespace

// Runs the block fit that fit describes and leaves the rotation and the fitted scales in State, or
// sets FitFailed.
void TIntervalProcessor::RunBlockFit(const BlockFit &fit)
{
    const int n = fit.n;
    Simplex *rows = SimplexOf(n);
    if (!rows)
        return;
    Simplex &simplex = *rows;
    const int maxIterations = Context.Parameters.MaxAmIterations;
    // A positive MaxAmIterations is used, capped at 65535 to fit 16 bits; zero or a negative value
    // gives 4000.
    const uint16_t cap = static_cast<uint16_t>(maxIterations > 0 ? std::min(maxIterations, 65535) : 4000);
    const double tolerance = Context.Parameters.AmTolerance;
    auto cost = [this, &fit](const double *p) { return (Costs.*fit.cost)(p); };

    // Row r, element e = base + s * table[r * n + e] * factor, or just base where the factor is 0.
    // Later passes rebuild rows 0 to n-1 around the same base and keep row n from the previous
    // pass.
    auto buildRows = [&](int count, double s, bool show) {
        for (int r = 0; r < count; ++r) {
            std::span<double> row = simplex.Row(r);
            for (int e = 0; e < n; ++e)
                row[static_cast<std::size_t>(e)] =
                    fit.factor[e] != 0 ? fit.base[e] + s * fit.table[static_cast<std::size_t>(r * n + e)] * fit.factor[e]
                                       : fit.base[e];
            simplex.Cost(r) = cost(row.data());
            if (show)
                DebugVertex("Vertex %2d : %10.3le (", r, simplex.Cost(r), row, ")");
        }
    };
    auto passLine = [&](int pass, double result) {
        if (!DebugOn())
            return;
        const char *tag = pass == 1 ? fit.firstPassTag : fit.laterPassTag;
        if (fit.everyVertex) {
            for (int r = 0; r <= n; ++r)
                DebugVertex("Pass %d: %10.6le (", pass, simplex.Cost(r), std::as_const(simplex).Row(r), tag);
        } else {
            DebugVertex("Pass %d: %10.6le (", pass, result, std::as_const(simplex).Row(0), tag);
        }
    };

    // Each pass also ends once its simplex has shrunk to a thousandth of its
    // start rows in every element: the cap would only let it crawl on, and
    // the restarts after the passes take the minimum from there.
    double reach[NELDER_MEAD_MAX_DIMENSIONS] = {};
    for (int r = 0; r <= n; ++r)
        for (int e = 0; e < n; ++e)
            reach[e] = std::max(reach[e], std::fabs(fit.table[static_cast<std::size_t>(r * n + e)] * fit.factor[e]));
    auto minimise = [&](double s) {
        NelderMeadOptions options;
        options.SizeScale = std::span<const double>(reach, static_cast<std::size_t>(n));
        options.SizeTolerance = PASS_SIZE_TOLERANCE * std::fabs(s);
        return NelderMeadMinimise(simplex, tolerance, cost, cap, fit.absolute, options).WorstCost;
    };

    // Scale sequence: s0, then s0 * step, then alternating signs. For R4 with s0 = 1 and step 2
    // this is 1, 2, -2, 2, ...; for R7 with step -4 it is 1, 4, -4, 4, ...
    double s = fit.s0;
    buildRows(n + 1, s, true);
    double cur = minimise(s);
    int pass = 1;
    passLine(pass, cur);
    Pump();
    s *= fit.step;
    double prev = 1e100;
    while (!State.FitFailed) {
        // prev starts at 1e100, so the first check gives a ratio near 1 and a second pass always
        // runs. When both costs are 0 the ratio is NaN, fails the test, and only the pass limits
        // end the loop.
        const double rel = std::fabs(prev - cur) / (std::fabs(cur) + std::fabs(prev));
        if (rel < fit.passTolerance && cur <= prev)
            break;
        // Past six passes, any pass that does not raise the cost ends the loop; reaching
        // MaxFitPasses first fails the fit.
        if (cur <= prev && pass > 6)
            break;
        if (pass >= MaxFitPasses) {
            State.FitFailed = true;
            break;
        }
        s = -s;
        prev = cur;
        buildRows(n, s, false);
        cur = minimise(s);
        ++pass;
        passLine(pass, cur);
        Pump();
    }
    if (State.FitFailed)
        return;

    // The passes stop far from the minimum of the steep cost: carry on from
    // the best vertex with the first pass's start rows until a restart no
    // longer lowers the cost, with straight drift first. The best vertex ends
    // in row 0.
    double offsets[NELDER_MEAD_MAX_DIMENSIONS * NELDER_MEAD_MAX_DIMENSIONS];
    for (int r = 0; r < n; ++r)
        for (int e = 0; e < n; ++e)
            offsets[r * n + e] = fit.s0 * fit.table[static_cast<std::size_t>(r * n + e)] * fit.factor[e];
    const std::span<const double> offsetRows(offsets, static_cast<std::size_t>(n * n));
    SimplexRestartRules rules;
    rules.Offsets = offsetRows;
    // The restart watches the three rotation-vector elements, or the axis and angle.
    rules.Watched = fit.rotationVector ? 3 : 4;
    rules.Ftol = tolerance;
    rules.IterationCap = cap;
    rules.DimensionSteps = fit.dimensionSteps;
    auto converge = [&] {
        RestartFromStraightDrift(simplex, cost, rules, fit.curveFirst, fit.curveCount, State.FitFailed);
    };
    converge();
    // With the turn known, the part of the earth's rate that the linear
    // offsets miss comes off the residual sums, and the fit carries on.
    const std::span<const double> best = std::as_const(simplex).Row(0);
    // The turn is the rotation vector itself, or the axis times the angle divided by the axis
    // length. Example: axis (0, 0, 2) with angle 0.5 gives (0, 0, 0.5).
    double turn[3];
    for (int i = 0; i < 3; ++i)
        turn[i] = fit.rotationVector ? best[static_cast<std::size_t>(i)] : best[static_cast<std::size_t>(i)] * best[3];
    if (!fit.rotationVector) {
        const double length = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
        for (double &t : turn)
            t /= length;
    }
    // Only when the estimate changed the residuals are the sums rebuilt (linear) and every vertex
    // priced again before the restart; otherwise the first converge stands.
    if (vEstimateEarthRateResiduals(State, fit.channels, turn)) {
        (Costs.*fit.residuals)(false);
        simplex.EvaluateAll(cost);
        converge();
    }
    // The reported quality is the cost of the final best row.
    State.FitQuality = cost(best.data());
    if (State.FitFailed)
        return;
    Debug(fit.bestFormat, State.FitQuality);

    // A rotation vector's length is the angle and its direction is the axis. Example: (0.3, 0,
    // 0.4) gives 0.5 about (0.6, 0, 0.8). A zero angle leaves the axis as it was reset.
    if (fit.rotationVector) {
        const double angle = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
        State.IntervalRotationAngle = angle;
        if (angle > 0)
            for (int i = 0; i < 3; ++i)
                State.IntervalRotationAxis[i] = best[static_cast<std::size_t>(i)] / angle;
    } else {
        const double length = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
        for (int i = 0; i < 3; ++i)
            State.IntervalRotationAxis[i] = best[static_cast<std::size_t>(i)] / length;
        State.IntervalRotationAngle = best[3];
    }
    // The scales occupy scaleCount elements starting at scaleFirst.
    for (int k = 0; k < fit.scaleCount; ++k)
        State.FittedGyroScale[k] = best[static_cast<std::size_t>(fit.scaleFirst + k)];
}

// The R4 elements are axis 0 to 2, angle 3, scales 4 to 6 and drift curves 7 to 9 with a zero
// base; the grid pick seeds the axis and the angle.
void TIntervalProcessor::vFitR4()
{
    try {
        Costs.GyroResidualSumsR4(false);
        const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
        const TProcessParameters &par = Context.Parameters;
        double angle = 0;
        double axis[3] = {0, 0, 1};
        if (!vGuessRotationR4(angle, axis)) {
            State.FitFailed = true;
            return;
        }
        // 57.29577951308232 converts radians to degrees.
        Debug("Best initial R4 guess Rot: %+5.1lfdeg (%+6.3lf %+6.3lf %+6.3lf) %+6.3lf", angle * 57.29577951308232,
              axis[0], axis[1], axis[2], angle);
        BlockFit fit{};
        fit.n = 10;
        fit.table = SimplexTableR4();
        for (int i = 0; i < 3; ++i) {
            fit.base[i] = axis[i];
            fit.base[4 + i] = cal.GyroScale[i];
            fit.factor[i] = par.VecFactorR4;
            fit.factor[4 + i] = par.ScaleFactorR4;
            fit.factor[7 + i] = par.OffsetFactorR4;
        }
        fit.base[3] = angle;
        fit.factor[3] = par.RotFactorR4;
        // The start sign is negative only when the calibration has R axes without the no-negation
        // flag.
        fit.s0 = (cal.Flags & CALIBRATION_R_AXES) && !(cal.Flags & CALIBRATION_NO_NEGATION) ? -1 : 1;
        fit.step = 2;
        fit.passTolerance = 0.0005;
        fit.absolute = true;
        fit.cost = &TFitCosts::CostR4;
        fit.residuals = &TFitCosts::GyroResidualSumsR4;
        fit.channels = 3;
        fit.rotationVector = false;
        fit.scaleFirst = 4;
        fit.scaleCount = 3;
        fit.curveFirst = 7;
        // Without the non-linear switch the restart treats the drift as linear.
        fit.curveCount = Context.Switches.CheckNonLinearR4 ? 3 : 0;
        fit.firstPassTag = ") {1}";
        fit.laterPassTag = ") {2}";
        fit.bestFormat = "Best fit: %10.3le";
        fit.everyVertex = false;
        RunBlockFit(fit);
    }
    VORTREL_CATCH("TBrantholm", State.FitFailed = true)
}

namespace {

// Fewer usable channels than this cannot determine a rotation.
constexpr int MIN_FIT_CHANNELS = 3;
constexpr char kStars[] = "********************************************************************************";

} // namespace

// The R7/R8 elements are rotation vector 0 to 2, scales 3 to 8 and curves 9 to 14. The linear fit
// has n = 9, so the curve factors set below are never read there.
void TIntervalProcessor::vFitR7R8()
{
    try {
        Costs.GyroResidualSumsR7R8(false);
        int usable = 0;
        for (int k = 0; k < 6; ++k)
            usable += State.IntervalChannelFlags[k] == 0;
        if (usable == 0) {
            // With no usable channel, the end station is marked bad gyro with its overrange bit
            // cleared. FitFailed stays false, so these no-fit results are the ones stored.
            End->StationType = (End->StationType | STATION_BAD_GYRO) & ~STATION_OVERRANGE;
            NoFitResult();
            return;
        }
        double angle = 0;
        double axis[3] = {0, 0, 1};
        // Fewer than three usable channels, or a search that finds no axis, fails the fit.
        if (usable < MIN_FIT_CHANNELS || !vGuessRotationR7(angle, axis)) {
            State.FitFailed = true;
            return;
        }
        Debug("%s\nBest initial R7 guess Rot: %+5.1lfdeg on vector (%+6.3lf %+6.3lf %+6.3lf); Fit: %0.3le", kStars,
              angle * 57.29577951308232, axis[0], axis[1], axis[2], GuessSpread);
        const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
        const TProcessParameters &par = Context.Parameters;
        const bool nonLinear = Context.Switches.CheckNonLinearR7R9;
        BlockFit fit{};
        fit.n = nonLinear ? 15 : 9;
        fit.table = nonLinear ? SimplexTableR7() : SimplexTableR7Linear();
        for (int i = 0; i < 3; ++i) {
            fit.base[i] = angle * axis[i];
            fit.factor[i] = par.VecFactorR7;
        }
        for (int k = 0; k < 6; ++k) {
            fit.base[3 + k] = cal.GyroScale[k];
            fit.factor[3 + k] = par.ScaleFactorR7;
            fit.factor[9 + k] = par.OffsetFactorR7;
        }
        fit.s0 = (cal.Flags & CALIBRATION_R_AXES) ? -1 : 1;
        fit.step = -4;
        fit.passTolerance = 0.0005;
        fit.absolute = true;
        fit.cost = &TFitCosts::CostR7R8;
        fit.residuals = &TFitCosts::GyroResidualSumsR7R8;
        fit.channels = 6;
        fit.rotationVector = true;
        fit.scaleFirst = 3;
        fit.scaleCount = 6;
        fit.curveFirst = 9;
        fit.curveCount = nonLinear ? 6 : 0;
        fit.dimensionSteps = true;
        fit.firstPassTag = ") {3}";
        fit.laterPassTag = ") {4}";
        fit.bestFormat = "Best fit: %10.3le";
        fit.everyVertex = false;
        RunBlockFit(fit);
        // The debug dump shows the residuals of the final model.
        if (Context.Switches.CheckEnableDebugOutput)
            Costs.GyroResidualSumsR7R8(nonLinear);
    }
    VORTREL_CATCH("TBrantholm", State.FitFailed = true)
}

// The R9 elements are rotation vector 0 to 2, scales 3 to 9 and curves 10 to 16; element 16 keeps
// factor 0 from the value initialisation.
void TIntervalProcessor::vFitR9()
{
    try {
        Costs.GyroResidualSumsR9(false);
        int usable = 0;
        for (int k = 0; k < 7; ++k)
            usable += State.IntervalChannelFlags[k] == 0;
        if (usable == 0) {
            End->StationType = (End->StationType | STATION_BAD_GYRO) & ~STATION_OVERRANGE;
            NoFitResult();
            return;
        }
        double angle = 0;
        double axis[3] = {0, 0, 1};
        if (usable < MIN_FIT_CHANNELS || !vGuessRotationR9(angle, axis)) {
            State.FitFailed = true;
            return;
        }
        Debug("%s\nBest initial R9 guess Rot: %+5.1lfdeg on vector (%+6.3lf %+6.3lf %+6.3lf); Guess Fit: %0.3le",
              kStars, angle * 57.29577951308232, axis[0], axis[1], axis[2], GuessSpread);
        const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
        const TProcessParameters &par = Context.Parameters;
        const bool nonLinear = Context.Switches.CheckNonLinearR7R9;
        BlockFit fit{};
        fit.n = nonLinear ? 17 : 10;
        fit.table = nonLinear ? SimplexTableR9() : SimplexTableR9Linear();
        for (int i = 0; i < 3; ++i) {
            fit.base[i] = angle * axis[i];
            fit.factor[i] = par.VecFactorR9;
        }
        for (int k = 0; k < 7; ++k) {
            fit.base[3 + k] = cal.GyroScale[k];
            fit.factor[3 + k] = par.ScaleFactorR9;
        }
        for (int k = 0; k < 6; ++k) // the last curve coefficient is never displaced
            fit.factor[10 + k] = par.OffsetFactorR9;
        fit.s0 = (cal.Flags & CALIBRATION_R_AXES) ? -1 : 1;
        fit.step = -2;
        // Looser than R4 and R7, so the passes stop sooner.
        fit.passTolerance = 0.005;
        fit.absolute = false;
        fit.cost = &TFitCosts::CostR9;
        fit.residuals = &TFitCosts::GyroResidualSumsR9;
        fit.channels = 7;
        fit.rotationVector = true;
        fit.scaleFirst = 3;
        fit.scaleCount = 7;
        fit.curveFirst = 10;
        fit.curveCount = nonLinear ? 7 : 0;
        fit.dimensionSteps = true;
        fit.firstPassTag = ") {5}";
        fit.laterPassTag = ") {6}";
        fit.bestFormat = "Best R9 fit: %10.3le";
        fit.everyVertex = true;
        RunBlockFit(fit);
        if (Context.Switches.CheckEnableDebugOutput)
            Costs.GyroResidualSumsR9(nonLinear);
    }
    VORTREL_CATCH("TBrantholm", State.FitFailed = true)
}

// For each R4 reading the line shows its record (FirstInterval + n / R4_SAMPLES) and sample, the
// time, the raw value, the weighted linear drift model, the reading and the reading scaled by
// GyroRateFactor * 80.
void TIntervalProcessor::DebugRawReadings() const
{
    if (!DebugOn())
        return;
    Context.DebugLine(QByteArrayLiteral("Raw Gyro readings:"));
    for (int n = 0; n < State.RawGyroReadingCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        double raw[3], model[3];
        for (int k = 0; k < 3; ++k) {
            const TChannelSamples &c = State.Channels[k];
            raw[k] = c.Value[i];
            model[k] = c.Weight[i] * (State.IntervalGyroOffset[k] + State.IntervalGyroSlope[k] * State.SampleTime[i]);
        }
        const std::array<double, 3> &r = State.RawGyroReadings[i];
        const double f = State.GyroRateFactor * 80;
        Debug("%2.2d:%2.2d %8.1lf : (%12.1lf %12.1lf %12.1lf) %12.1lf %12.1lf %12.1lf -> %12.1lf %12.1lf %12.1lf -> "
              "%12.7lf %12.7lf %12.7lf {2}",
              State.FirstInterval + n / R4_SAMPLES, n % R4_SAMPLES, State.SampleTime[i], raw[0], raw[1], raw[2],
              model[0], model[1], model[2], r[0], r[1], r[2], r[0] * f, r[1] * f, r[2] * f);
    }
}

// ---- stepwise fit --------------------------------------------------------------------------


void TIntervalProcessor::vFitRawGyro()
{
    try {
        const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
        if (!Context.Switches.CheckNonLinearR4) {
            Costs.vBuildRawGyroReadings(false);
            DebugRawReadings();
        }
        // The normal matrix is the sum over channels k of c_k[a] * c_k[b]; a singular one fails
        // the fit.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += cal.GyroCosines3[k][a] * cal.GyroCosines3[k][b];
                State.RawGyroNormalMatrix[a][b] = sum;
                State.RawGyroLuMatrix[a][b] = sum;
            }
        double d = 0;
        if (!LuDecompose(State.RawGyroLuMatrix, State.RawGyroLuIndex, d)) {
            State.FitFailed = true;
            return;
        }
        State.RawFitFinalEvaluation = false;

        Simplex *rows = SimplexOf(6);
        if (!rows)
            return;
        Simplex &simplex = *rows;
        auto cost = [this](const double *p) { return Costs.CostRawGyro(p); };
        const double base[6] = {cal.GyroScale[0], cal.GyroScale[1], cal.GyroScale[2], 0, 0, 0};
        auto setRow = [&](int r, std::initializer_list<std::pair<int, double>> changes) {
            std::span<double> row = simplex.Row(r);
            std::copy(std::begin(base), std::end(base), row.begin());
            for (const auto &[e, delta] : changes)
                row[static_cast<std::size_t>(e)] += delta;
            simplex.Cost(r) = cost(row.data());
        };
        // Row 0 is the base. Rows 1 to 3 move 0.1 of scale from one channel to the next. Rows 4 to
        // 6 displace curve k by 0.05 and scale k by 0.01.
        setRow(0, {});
        setRow(1, {{0, 0.1}, {1, -0.1}});
        setRow(2, {{1, 0.1}, {2, -0.1}});
        setRow(3, {{2, 0.1}, {0, -0.1}});
        setRow(4, {{3, 0.05}, {0, 0.01}});
        setRow(5, {{4, 0.05}, {1, 0.01}});
        setRow(6, {{5, 0.05}, {2, 0.01}});
        for (int r = 0; r <= 6; ++r)
            Debug("Vertex %d : %lf", r, simplex.Cost(r));

        double prev = 1e100;
        int pass = 1;
        double cur = NelderMeadMinimise(simplex, 1e-9, cost, 2000, true).WorstCost;
        // The passes repeat while the relative gain 2 (prev - cur) / (prev + cur) is above 0.001;
        // with prev = 1e100 the first check is near 2, so a second pass always runs. Each pass
        // rebuilds rows 0 to 5 from the base plus 0.1 on their own element and keeps row 6.
        while (!State.FitFailed && 2 * (prev - cur) / (prev + cur) > 0.001) {
            if (pass >= MaxFitPasses) {
                State.FitFailed = true;
                break;
            }
            prev = cur;
            for (int j = 0; j < 6; ++j)
                setRow(j, {{j, 0.1}});
            ++pass;
            cur = NelderMeadMinimise(simplex, 1e-9, cost, 2000, true).WorstCost;
            Pump();
        }
        if (State.FitFailed)
            return;

        // With the turn the passes found, the part of the earth's rate that
        // the linear offsets miss comes off every reading; then, as the block
        // fits, on from the best vertex until it no longer improves, with
        // straight drift first.
        const bool nonLinear = Context.Switches.CheckNonLinearR4;
        // The restart offsets are 0.1 on each element alone.
        double offsets[6 * 6] = {};
        for (int j = 0; j < 6; ++j)
            offsets[j * 6 + j] = 0.1;
        auto converge = [&] {
            SimplexRestartRules rules;
            rules.Offsets = offsets;
            rules.Ftol = 1e-9;
            rules.IterationCap = 2000;
            RestartFromStraightDrift(simplex, cost, rules, 3, nonLinear ? 3 : 0, State.FitFailed);
            State.RawFitFinalEvaluation = true;
            // The quality is priced with the final-evaluation flag set and then cleared, so later
            // costs run as usual.
            State.FitQuality = cost(std::as_const(simplex).Row(0).data());
            State.RawFitFinalEvaluation = false;
        };
        // The lowest-cost row is evaluated with the flag set; the turn below is built from the
        // rotation that State holds after this.
        int bestRow = 0;
        for (int r = 1; r <= 6; ++r)
            if (simplex.Cost(r) < simplex.Cost(bestRow))
                bestRow = r;
        State.RawFitFinalEvaluation = true;
        cost(std::as_const(simplex).Row(bestRow).data());
        State.RawFitFinalEvaluation = false;
        if (State.FitFailed)
            return;
        const double turn[3] = {State.IntervalRotationAxis[0] * State.IntervalRotationAngle,
                                State.IntervalRotationAxis[1] * State.IntervalRotationAngle,
                                State.IntervalRotationAxis[2] * State.IntervalRotationAngle};
        // When the estimate applies, the linear readings are rebuilt and every vertex is priced
        // again; converge runs in either case.
        if (vEstimateEarthRateReadings(State, turn)) {
            if (!nonLinear)
                Costs.vBuildRawGyroReadings(false);
            simplex.EvaluateAll(cost);
        }
        converge();
        const std::span<const double> best = std::as_const(simplex).Row(0);
        if (State.FitFailed)
            return;
        for (int k = 0; k < 3; ++k)
            State.FittedGyroScale[k] = best[static_cast<std::size_t>(k)];
        const TProcessParameters &par = Context.Parameters;
        // A small rotation with a quality above the threshold asks ProcessInterval to rerun the
        // interval with the R4 block fit.
        State.HybridUseGenerationFit =
            State.IntervalRotationAngle <= par.HybridDoglegThreshold && State.FitQuality > par.HybridQualityThreshold;
    }
    VORTREL_CATCH("TBrantholm", State.FitFailed = true)
}
