#pragma once
// The state of the one station interval being fitted: its two stations, its
// raw gyro samples laid out per channel, the offset-drift model, the residual
// sums and the fit results. Interval processing fills it before a fit; the
// cost functions read it at every evaluation; nothing else changes it while a
// fit runs. Its buffers keep their capacity from interval to interval, so the
// fits and costs allocate nothing once the largest interval has been seen.
#include "lib/common/ResultType.h"

#include <array>
#include <cstdint>
#include <vector>

struct CALIBRATION_RECORD_TYPE;
class TShotInterval;

inline constexpr int FIT_CHANNELS = 7;
// Cost of a parameter vector whose evaluation failed (a zero divisor, a value
// that is not finite): far above any real cost, so the minimiser never keeps it.
inline constexpr double FIT_FAILED_COST = 1e200;

// The samples of one gyro channel over the interval, in time order. R4
// samples are sums of Weight readings; the other generations leave Weight
// empty (one reading per sample). A channel's model times are the interval's
// shared sample times, except for a channel with readings of its own timing
// (the R7/R8 Z channel), which keeps them in OwnTime and OwnTime2.
struct TChannelSamples {
    std::vector<double> Value;
    std::vector<double> Weight;
    std::vector<double> OwnTime;
    std::vector<double> OwnTime2;

    void Clear();
    int Count() const { return static_cast<int>(Value.size()); }
};

// A channel's residual sum expanded into sums over its samples that the
// offset model's slope and curve do not change, so that the sum for any slope
// and curve takes a few operations:
//   sum of (value - w (offset + slope t + curve t^2))
//     = Base - (slope - Slope) * Time - curve * Time2,
// w the sample's weight (an R4 reading's count of summed samples, 1 for the
// other generations), Base the sum with the straight model of slope Slope,
// Time and Time2 the sums of w t and w t^2. Taken about the slope of the
// first call, the expansion subtracts only the small change of the model from
// the sum, and the straight model of that slope gets Base itself, the sum
// taken sample by sample. Computed when first needed after the samples are
// loaded, again for another offset.
struct TResidualMoments {
    bool Valid = false;
    double Offset = 0;
    double Slope = 0;
    double Base = 0;
    double Time = 0;
    double Time2 = 0;
};

struct TFitState {
    // ---- the interval ----
    const ResultType *IntervalStart = nullptr;
    const ResultType *IntervalEnd = nullptr;
    int FirstInterval = 0; // first and last raw block between the stations, inclusive
    int LastInterval = -1;
    uint8_t IntervalAtReference = 0; // either station is a reference reading: no dogleg term
    int InstrumentType = 0;
    int SamplingRate = 0;       // R9 samples per second
    double SamplePeriod = 0;    // 1 / SamplingRate
    double GyroRateFactor = 0;  // R4 sample sums to radians
    const CALIBRATION_RECORD_TYPE *Calibration = nullptr; // the active calibration

    double IntervalDuration = 0;   // seconds
    double IntervalTimeOrigin = 0; // start time + 2.5 s
    double IntervalLength = 0.001; // metres, at least 0.001
    double DoglegLimit = 0;        // rad per metre

    // ---- offset model and residuals, per channel ----
    double IntervalGyroOffset[FIT_CHANNELS] = {};
    double IntervalGyroSlope[FIT_CHANNELS] = {};
    double IntervalGyroCurve[FIT_CHANNELS] = {};
    uint8_t BlockChannelFlags[FIT_CHANNELS] = {};    // OR of the interval blocks' flag bytes
    uint8_t IntervalChannelFlags[FIT_CHANNELS] = {}; // non-zero: channel excluded
    double GyroResiduals[FIT_CHANNELS] = {};
    // What the linear offset model leaves of the earth's rate in each residual
    // sum while the tool turns (see EarthRate.h); taken off the sums. 0 until
    // a fit has found the interval's turn.
    double EarthRateResidual[FIT_CHANNELS] = {};
    TChannelSamples Channels[FIT_CHANNELS];
    TResidualMoments Moments[FIT_CHANNELS]; // invalid once new samples are loaded
    // Model time of each sample (seconds from the middle of the start
    // station's block) and its square, shared by the channels.
    std::vector<double> SampleTime;
    std::vector<double> SampleTime2;

    // ---- stepwise (raw-gyro) fit ----
    std::vector<std::array<double, 3>> RawGyroReadings;
    // What the linear offset model leaves of the earth's rate in each
    // reading (see EarthRate.h), taken off the readings; empty until the fit
    // has found the interval's turn.
    std::vector<std::array<double, 3>> RawGyroEarthRate;
    int RawGyroReadingCount = 0;
    double RawGyroNormalMatrix[3][3] = {};
    double RawGyroLuMatrix[3][3] = {};
    int32_t RawGyroLuIndex[3] = {0, 1, 2};
    bool RawFitFinalEvaluation = false;

    // ---- results of the last fit ----
    double IntervalRotationAxis[3] = {0, 0, 1}; // unit, start station's tool axes
    double IntervalRotationAngle = 0;
    double FittedGyroScale[FIT_CHANNELS] = {};
    double FitQuality = RESULT_NO_FIT;
    double FitPenalty = RESULT_NO_FIT;
    uint8_t HybridUseGenerationFit = 0;
    // Set by a cost evaluation that failed and by a fit that reached its pass
    // bound; such a fit stores no result of its own.
    bool FitFailed = false;

    // Channels and samples per raw block of the instrument type (3/10, 6/50,
    // 7/5 x SamplingRate); 0 channels for an unknown type.
    int ChannelCount() const;
    // The model times of channel k's samples and their squares.
    const double *Time(int k) const;
    const double *Time2(int k) const;

    // Fills Channels and BlockChannelFlags from the blocks FirstInterval ..
    // LastInterval of the store (R4/R7/R8 records, or the decoded R9 blocks),
    // model time from 2.5 s in steps of the block's sample spacing.
    void vLoadIntervalSamples(const TShotInterval &shots);

    // Clears the results to "no fit" before a fit.
    void vResetResults();
};
