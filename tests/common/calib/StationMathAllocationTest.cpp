// Station math runs for every station each time a hole is processed again:
// it must not allocate. This test program counts every operator new while a
// station is computed.
#include "lib/common/NQ5Proc.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<bool> Counting{false};
std::atomic<int> Allocations{0};
} // namespace

void *operator new(std::size_t size)
{
    if (Counting)
        ++Allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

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

    Allocations = 0;
    Counting = true;
    bool ok = true;
    for (int i = 0; i < 1000; ++i)
        ok = shot.ProcessStation(cal, station, (i & 1) != 0) && ok;
    const StationVector step = TProcessShot::MinimumCurvatureStep({0, 0, -1}, 10.0, {0.1, 0, -0.99498743710662});
    Counting = false;
    EXPECT_TRUE(ok);
    EXPECT_EQ(Allocations, 0);
    EXPECT_TRUE(std::isfinite(station.MagAzimuth) && std::isfinite(step[0]));
}
