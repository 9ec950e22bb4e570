#pragma once
// Everything hole and interval processing work on: the survey's containers,
// the active calibration, the survey values the reader found, the command-line
// values that steer processing, the switches and the parameters. The shell
// (or a test) fills one and keeps it alive while holes are processed.
#include <QByteArray>
#include <QString>
#include <functional>

struct CALIBRATION_RECORD_TYPE;
struct TProcessSwitches;
struct TFitState;
struct TProcessParameters;
class THoles;
class TStaticStation;
class TStationInterval;
class TShotInterval;
class TProcessShot;
namespace platform {
class Settings;
}

struct TProcessContext {
    THoles &Holes;
    TStaticStation &StaticStations;
    TStationInterval &StationIntervals;
    TShotInterval &ShotIntervals;
    TProcessShot &ProcessShot;
    const TProcessSwitches &Switches;
    const TProcessParameters &Parameters;

    // The calibration chosen for the survey (its "R" axes already applied to
    // the gyro cosines).
    const CALIBRATION_RECORD_TYPE *ActiveCalibration = nullptr;

    // From the survey files.
    int InstrumentType = 0;      // 101 R4, 102 R7, 103 R8, 104 R9
    int SamplingRate = 0;        // R9 samples per second
    double SamplePeriod = 0;     // 1 / SamplingRate
    double GyroRateFactor = 0;   // R4 sample sums to radians, by hardware revision
    // Decodes the R9 blocks of one interval into the raw store (block 0 the
    // start station's, the last the end station's). 0 ok.
    std::function<int(int intervalIndex)> RereadR9Interval;
    // A reader of R9 blocks for one thread that fits intervals ahead of their
    // turn: it decodes the blocks first..last of the station pass (the start
    // and end stations' ShotIndex) into a store of the caller's, showing no
    // box (the caller holds back its log lines). Not 0: read the interval
    // again in its turn, where its errors show. Each call of the maker gives
    // a reader of its own, free to run beside the others. Empty: R9
    // intervals are fitted in turn only.
    using R9BlockReader = std::function<int(int first, int last, TShotInterval &into)>;
    std::function<R9BlockReader()> MakeR9BlockReader;

    // Batch mode: no window, no box; every question takes its default.
    bool QuietMode = false;

    // Command-line values (radians, metres).
    bool HasPrimaryOffsetOverride = false;
    bool HasSecondaryOffsetOverride = false;
    bool HasZeroDepthOverride = false;
    double ZeroDepthValue = 0;
    bool HasUserAzimuth = false;
    double UserAzimuth = 0;
    bool HasSightedAzimuth = false;
    double SightedAzimuth = 0;

    // Toolface offsets in force (updated from toolface sight stations).
    double CurrentPrimaryOffset = 0;
    double CurrentSecondaryOffset = 0;

    // Do-not-show-again keys of the messages (none: every box is shown).
    platform::Settings *Settings = nullptr;

    // Diagnostic output of the fits while a debug box is ticked: one line
    // (without a line end) for the debug window and the debug file, and the
    // interval dumps at their three points (the stations before the fit, the
    // gyro averages and slopes, the results).
    enum class DebugDumpPoint { Stations, Averages, Results };
    std::function<void(const QByteArray &line)> DebugLine;
    std::function<void(DebugDumpPoint point, const TFitState &state)> DebugDump;
    // The hole's breakout file (written only while it is open and debugging
    // output is on): one line per station of the station math.
    std::function<void(const QByteArray &line)> WriteBreakout;

    // Lets the application process its pending window messages; called
    // between intervals and between the passes of a fit. Empty: nothing.
    std::function<void()> ProcessMessages;
};
