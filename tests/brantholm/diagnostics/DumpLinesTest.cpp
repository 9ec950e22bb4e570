// The interval dumps and the R9 block statistics on hand-made values.
#include "brantholm/core/diagnostics/Debugoutput.h"
#include "brantholm/core/fit/Fitstate.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/read/Surveyreader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The lines one dump adds to the debug window's result memo.
QStringList MemoOf(const TFitState &state, void (TDebugOutput::*dump)(const TFitState &))
{
    // Only the debug window switch is changed from its default, and the diagnostic options keep
    // all their defaults.
    TProcessSwitches switches;
    switches.CheckDisplayDebugWindow = true;
    const TDiagnosticOptions options;
    TDebugOutput debug(switches, options);
    QStringList memo;
    // The lambda collects every line the dump sends to ResultMemo, in order, into the local list
    // that is returned.
    debug.ResultMemo = [&memo](const QString &line) { memo.append(line); };
    (debug.*dump)(state);
    return memo;
}

TEST(IntervalDump, OffsetModelOfAnR9IntervalListsSevenChannels)
{
    TFitState state;
    state.InstrumentType = INSTRUMENT_R9;
    // With a duration of 10 and slopes of 0.5, each late offset is the early one plus 0.5 × 10, so
    // 100 becomes 105.
    state.IntervalDuration = 10;
    for (int k = 0; k < 7; ++k) {
        state.IntervalGyroOffset[k] = 100 + k;
        state.IntervalGyroSlope[k] = 0.5;
    }
    const QStringList memo = MemoOf(state, &TDebugOutput::vDebugOffsetsAndSlopes);
    ASSERT_EQ(memo.size(), 4);
    EXPECT_EQ(memo[0], "R9 Offsets and slopes:");
    EXPECT_EQ(memo[1], "Offset Early: (      100.00       101.00       102.00       103.00       104.00       105.00"
                       "       106.00)");
    EXPECT_EQ(memo[2], "Offset Late:  (      105.00       106.00       107.00       108.00       109.00       110.00"
                       "       111.00)");
    EXPECT_EQ(memo[3], "Slopes:       (     0.50000      0.50000      0.50000      0.50000      0.50000      0.50000"
                       "      0.50000)");
}

TEST(IntervalDump, ResultOfAnR4IntervalShowsStationsRotationScaleAndOffset)
{
    // Value-initialised so that any field not set below prints as zero, like the zero azimuth
    // columns and the second station's inclination.
    ResultType a{}, b{};
    a.Time = 1000;
    a.Depth = 10;
    // Inclination is in radians: 0.5 rad prints as 28.6 degrees in the first station row.
    a.Inclination = 0.5;
    a.Temperature = 20;
    b.Time = 1075;
    b.Depth = 40;
    b.Temperature = 25;
    TFitState state;
    state.InstrumentType = INSTRUMENT_R4;
    state.IntervalStart = &a;
    state.IntervalEnd = &b;
    // 0.01 rad prints as +0.572958deg, about the local z axis.
    state.IntervalRotationAngle = 0.01;
    // Only the first scale entry is set, so the scale line reads 1.5 followed by two zeros.
    state.FittedGyroScale[0] = 1.5;
    const QStringList memo = MemoOf(state, &TDebugOutput::vDebugIntervalResult);
    // The line at index 1 is counted but its text is not checked.
    ASSERT_EQ(memo.size(), 7);
    EXPECT_EQ(memo[0], "STATION: 10.0 - 40.0:");
    EXPECT_EQ(memo[2], "  1:      1000     10.0     28.6      0.0      0.0     20.0");
    EXPECT_EQ(memo[3], "  2:      1075     40.0      0.0      0.0      0.0     25.0");
    EXPECT_EQ(memo[4], "  Rotation (loc):       +0.572958deg (+0.000000 +0.000000 +1.000000)");
    EXPECT_EQ(memo[5], "  Scale:  1.500000 0.000000 0.000000");
    EXPECT_EQ(memo[6], "  Offset: 0.000000 0.000000 0.000000");
}

// R9 packets with the accelerometer x count and gyro channel 0 set.
std::vector<uint8_t> Packets(const std::vector<int> &values)
{
    // Every byte starts at zero, so only the two channels written below carry a value.
    std::vector<uint8_t> bytes(values.size() * TSurveyReader::PACKET_SIZE, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t *p = &bytes[i * TSurveyReader::PACKET_SIZE];
        const int v = values[i];
        // Little-endian: two bytes at offset 26 and three at offset 2, which is enough for values
        // up to 300.
        p[26] = static_cast<uint8_t>(v);
        p[27] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
        p[3] = static_cast<uint8_t>(v >> 8);
        p[4] = static_cast<uint8_t>(v >> 16);
    }
    return bytes;
}

TEST(R9BlockStatistics, MeanSpreadAndRangePerChannel)
{
    struct Case {
        std::vector<int> values;
        double mean, spread, range;
    };
    // The spread is the square root of n·Σx² − (Σx)², divided by n − 1. The range is the maximum
    // minus the minimum, so the order of the input does not matter.
    const Case cases[] = {
        {{7, 7, 7, 7}, 7, 0, 0},         // constant: no spread, no range
        {{1, 3}, 2, 2, 2},               // sqrt(2 x 10 - 16) / 1
        {{300, 100, 200}, 200, std::sqrt(60000.0) / 2, 200}, // sqrt(3 x 140000 - 600^2) / 2
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> bytes = Packets(c.values);
        // Three values per channel, mean, spread and range, are stored starting at index 3 ×
        // channel.
        double out[30];
        // Views the flat bytes as rows of PACKET_SIZE bytes, one row per packet.
        vComputeR9BlockStatistics(reinterpret_cast<const uint8_t(*)[TSurveyReader::PACKET_SIZE]>(bytes.data()),
                                  static_cast<int>(c.values.size()), out);
        for (int channel : {0, 3}) { // accelerometer x, gyro channel 0
            EXPECT_DOUBLE_EQ(out[3 * channel], c.mean) << channel;
            EXPECT_NEAR(out[3 * channel + 1], c.spread, 1e-9) << channel;
            EXPECT_DOUBLE_EQ(out[3 * channel + 2], c.range) << channel;
        }
        // Index 3 is channel 1's mean, which is zero because its bytes were never written.
        EXPECT_DOUBLE_EQ(out[3 * 1], 0); // accelerometer y untouched
    }
}

} // namespace
