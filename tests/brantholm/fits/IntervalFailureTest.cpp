// Intervals that cannot be fitted: each gets the no-fit result (quality and
// penalty -9999, the toolface change as a turn about the tool axis) and never
// another interval's values; fatal data ends the program through the exit hook.
#include "FitHelpers.h"
#include "Synthetic.h"

#include "brantholm/core/fit/Intervalfit.h"

using namespace synthetic;

namespace {

// ExpectNoFit reads interval i from stations i and i+1. It expects the no-fit marks in quality and
// penalty, and the z axis as the rotation axis. The angle must be the toolface difference: for
// example, toolfaces 0.2 and 0.5 give an angle of 0.3.
class IntervalFailure : public FitTest {
protected:
    void ExpectNoFit(const Survey &s, int interval)
    {
        const ResultType &a = s.Stations.At(interval);
        const ResultType &b = s.Stations.At(interval + 1);
        EXPECT_EQ(a.Quality, RESULT_NO_FIT);
        EXPECT_EQ(a.Penalty, RESULT_NO_FIT);
        EXPECT_EQ(a.RotationAxis[0], 0);
        EXPECT_EQ(a.RotationAxis[1], 0);
        EXPECT_EQ(a.RotationAxis[2], 1);
        EXPECT_DOUBLE_EQ(a.RotationAngle, b.GravToolface - a.GravToolface);
    }
};

// Variant 0 brackets the interval with a pause start and stop. Variant 1 flags only the end
// station as a bad gyro. Both variants are expected to give the same no-fit result.
TEST_F(IntervalFailure, PauseAndBadGyroIntervalsAreNotFitted)
{
    for (int variant = 0; variant < 2; ++variant) {
        Design d;
        d.instrumentType = INSTRUMENT_R7;
        d.stations = 3;
        Survey s(d);
        if (variant == 0) {
            s.Stations.At(1).StationType = TARGET_PAUSE_START;
            s.Stations.At(2).StationType = TARGET_PAUSE_STOP;
        } else {
            s.Stations.At(2).StationType |= STATION_BAD_GYRO;
        }
        TIntervalProcessor processor(s.Context);
        processor.vProcessInterval(1);
        ExpectNoFit(s, 1);
    }
}

// Interval 0 is fitted first so that its good values sit in the processor. The second fit must
// then write the no-fit result and leave none of interval 0's values behind.
TEST_F(IntervalFailure, FailedFitDoesNotKeepThePreviousIntervalsResult)
{
    Design d;
    d.instrumentType = INSTRUMENT_R7;
    d.stations = 3;
    Survey s(d);
    TIntervalProcessor processor(s.Context);
    processor.vProcessInterval(0);
    ASSERT_GT(s.Stations.At(0).Quality, 0);
    // A zero calibrated scale makes every cost evaluation of the next fit fail.
    s.Calibration.GyroScale[2] = 0;
    processor.vProcessInterval(1);
    ExpectNoFit(s, 1);
}

// Each case leads to a division by zero unless it is caught. The cases are an R9 interval with
// zero duration, an R7 interval with four of its six channels flagged, and an R4 record marked
// invalid. The test expects the failure path in every case, with no NaN left in station 1's
// averages.
TEST_F(IntervalFailure, ZeroDivisorCasesTakeTheFailurePath)
{
    struct Case {
        const char *what;
        int instrumentType;
        int flaggedChannels; // channels whose flag byte is set in every block
        bool zeroDuration;
        // The value is -1 for the cases that are not about an invalid record.
        int invalidBlock;
    };
    const Case cases[] = {
        {"zero duration", INSTRUMENT_R9, 0, true, -1},
        {"two usable channels (R7)", INSTRUMENT_R7, 4, false, -1},
        {"invalid R4 station record", INSTRUMENT_R4, 0, false, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Design d;
        d.instrumentType = c.instrumentType;
        d.stations = 3;
        d.invalidBlock = c.invalidBlock;
        Survey s(d);
        // Setting the end time equal to the start time gives the interval a zero duration.
        if (c.zeroDuration)
            s.Stations.At(2).Time = s.Stations.At(1).Time;
        TIntervalProcessor processor(s.Context);
        if (c.flaggedChannels > 0) {
            // Build the interval once, then flag channels in its blocks and fit again.
            processor.vProcessInterval(1);
            // Only the first flaggedChannels flags are set, to 1. This is expected to fail the fit
            // without marking the end station as a bad gyro, unlike the all-flagged case in the
            // next test.
            for (int k = 0; k < c.flaggedChannels; ++k)
                processor.State.BlockChannelFlags[k] = 1;
            processor.vFitR7R8();
            EXPECT_TRUE(processor.State.FitFailed);
            EXPECT_EQ(s.Stations.At(2).StationType & STATION_BAD_GYRO, 0u);
            continue;
        }
        processor.vProcessInterval(1);
        ExpectNoFit(s, 1);
        for (double v : s.Stations.At(1).GyroAverage)
            EXPECT_FALSE(std::isnan(v));
    }
}

// Every block flag is set to 2 and the fit is run again directly. The end station is expected to
// gain STATION_BAD_GYRO and lose the STATION_OVERRANGE set beforehand. The state must carry the
// no-fit quality and the z axis.
TEST_F(IntervalFailure, AllChannelsFlaggedMarksTheEndStationBad)
{
    for (int type : {INSTRUMENT_R8, INSTRUMENT_R9}) {
        Design d;
        d.instrumentType = type;
        d.stations = 3;
        Survey s(d);
        s.Stations.At(2).StationType |= STATION_OVERRANGE;
        TIntervalProcessor processor(s.Context);
        processor.vProcessInterval(1);
        for (uint8_t &flag : processor.State.BlockChannelFlags)
            flag = 2;
        if (type == INSTRUMENT_R9)
            processor.vFitR9();
        else
            processor.vFitR7R8();
        EXPECT_NE(s.Stations.At(2).StationType & STATION_BAD_GYRO, 0u);
        EXPECT_EQ(s.Stations.At(2).StationType & STATION_OVERRANGE, 0u);
        EXPECT_EQ(processor.State.FitQuality, RESULT_NO_FIT);
        EXPECT_EQ(processor.State.IntervalRotationAxis[2], 1);
    }
}

TEST_F(IntervalFailure, TimeStepBackwardsEndsWithCode109)
{
    Design d;
    d.instrumentType = INSTRUMENT_R7;
    d.stations = 3;
    Survey s(d);
    // The end station is timed 5 before the start station. ExitCode then records the code given to
    // the exit hook.
    s.Stations.At(2).Time = s.Stations.At(1).Time - 5;
    TIntervalProcessor processor(s.Context);
    processor.vProcessInterval(1);
    EXPECT_EQ(ExitCode, 109);
}

TEST_F(IntervalFailure, UnknownInstrumentEndsWithCode112AndFailedRereadWith109)
{
    {
        Design d;
        d.instrumentType = INSTRUMENT_R7;
        d.stations = 2;
        Survey s(d);
        // The value 105 matches none of the instrument types that the processor is expected to
        // handle, so it must exit with code 112.
        s.Context.InstrumentType = 105;
        TIntervalProcessor processor(s.Context);
        processor.vProcessInterval(0);
        EXPECT_EQ(ExitCode, 112);
    }
    {
        // ExitCode is cleared so that the second block's expected 109 cannot come from the first
        // block.
        ExitCode = 0;
        Design d;
        d.instrumentType = INSTRUMENT_R9;
        d.stations = 2;
        Survey s(d);
        // The reread hook returns 3 for every interval, which is expected to count as a failed
        // reread and exit with code 109.
        s.Context.RereadR9Interval = [](int) { return 3; };
        TIntervalProcessor processor(s.Context);
        processor.vProcessInterval(0);
        EXPECT_EQ(ExitCode, 109);
    }
}

TEST_F(IntervalFailure, SameDepthGivesTheMinimumLengthAndReferenceStationsDisableDogleg)
{
    Design d;
    d.instrumentType = INSTRUMENT_R7;
    d.stations = 2;
    Survey s(d);
    // With equal depths the interval length is expected to be the minimum of 0.001. The
    // reference-data flag on the end station must set IntervalAtReference.
    s.Stations.At(1).Depth = s.Stations.At(0).Depth;
    s.Stations.At(1).StationType |= STATION_REFERENCE_DATA;
    TIntervalProcessor processor(s.Context);
    processor.vProcessInterval(0);
    EXPECT_EQ(processor.State.IntervalLength, 0.001);
    EXPECT_EQ(processor.State.IntervalAtReference, 1);
}

} // namespace

namespace {

TEST_F(IntervalFailure, PassBoundEndsTheFitAsFailed)
{
    // Both method 0 and method 1 on R4 data are expected to fail once the pass limit is 1. They
    // must store the no-fit quality and the z axis.
    for (int method : {0, 1}) {
        Design d;
        d.instrumentType = INSTRUMENT_R4;
        d.stations = 2;
        Survey s(d);
        s.Stations.At(0).Method = static_cast<int16_t>(method);
        TIntervalProcessor processor(s.Context);
        processor.MaxFitPasses = 1; // every fit needs more than one pass
        processor.vProcessInterval(0);
        EXPECT_EQ(s.Stations.At(0).Quality, RESULT_NO_FIT) << method;
        EXPECT_EQ(s.Stations.At(0).RotationAxis[2], 1) << method;
    }
}

} // namespace
