// Station math runs for every station each time a hole is processed again:
// it must not allocate. This test program counts every operator new while a
// station is computed.
#include "lib/common/NQ5Proc.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

TEST(StationMath, ProcessStationDoesNotAllocate)
{
    CALIBRATION_RECORD_TYPE cal;
    FillCalibration(cal, 0);
    for (int i = 0; i < 3; ++i) {
        cal.AccelMatrix[i][i] = 1.0;
        cal.MagMatrix[i][i] = 1.0;
        cal.MagGain[i] = 1.0;
        cal.MagAxisMap[i] = static_cast<int16_t>(i);
        cal.MagAxisSign[i] = 1.0;
    }
    cal.MagScale = 50000.0;
    cal.Flags = CALIBRATION_R_AXES;
    TProcessShot shot;
    shot.AzimuthOffset = 12.5;
    shot.Conventions.ZeroAngleHorizontal = true;
    ResultType station;
    std::memset(&station, 0, sizeof station);
    const double raw[7] = {0.3, -0.2, 0.9, 0.4, 0.1, -0.8, 25.0};
    std::memcpy(station.RawAverage, raw, sizeof raw);

    testing_support::StartCountingAllocations();
    bool ok = true;
    for (int i = 0; i < 1000; ++i)
        ok = shot.ProcessStation(cal, station, (i & 1) != 0) && ok;
    const StationVector step = TProcessShot::MinimumCurvatureStep({0, 0, -1}, 10.0, {0.1, 0, -0.99498743710662});
    const int allocations = testing_support::StopCountingAllocations();
    EXPECT_TRUE(ok);
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(station.MagAzimuth) && std::isfinite(step[0]));
}
