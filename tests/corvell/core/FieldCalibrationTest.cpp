// The control program's station math reads the active calibration record.
#include "corvell/core/FieldCalibration.h"
#include "lib/common/NQ5Proc.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Each call builds an identical zeroed station holding seven raw averages, so two readings can be
// compared byte for byte.
ResultType Reading()
{
    ResultType station;
    std::memset(&station, 0, sizeof station);
    const double raw[7] = {0.1, -0.2, 0.95, 0.3, 0.1, 0.6, 20};
    std::memcpy(station.RawAverage, raw, sizeof raw);
    return station;
}

TEST(FieldCalibration, StationMathReadsTheActiveRecord)
{
    TFieldCalibrations calibrations;
    ResultType station = Reading();
    // With no active record the call must fail and leave the station exactly as it was, checked by
    // the memcmp below.
    EXPECT_FALSE(ProcessActiveStation(calibrations, station, false)); // nothing active yet
    const ResultType untouched = Reading();
    EXPECT_EQ(std::memcmp(&station, &untouched, sizeof station), 0);

    // Two records that differ in their accelerometer offset give different toolfaces.
    FillCalibration(calibrations.DiskCalibration, 0);
    // Both records get identity matrices, unit gains, axis maps 0, 1, 2 and positive signs, so the
    // only difference is the offset set next.
    FillCalibration(calibrations.ToolCalibration, 0);
    for (auto *record : {&calibrations.DiskCalibration, &calibrations.ToolCalibration})
        for (int i = 0; i < 3; ++i) {
            record->AccelMatrix[i][i] = 1.0;
            record->MagMatrix[i][i] = 1.0;
            record->MagGain[i] = 1.0;
            record->MagAxisMap[i] = int16_t(i);
            record->MagAxisSign[i] = 1.0;
        }
    calibrations.ToolCalibration.AccelOffset[0] = 0.2;
    const TProcessShot math; // no declination, no angle convention
    // For each record, going through ActiveCalibration must give the same toolface and inclination
    // as calling ProcessStation on that record directly.
    for (const CALIBRATION_RECORD_TYPE *active : {&calibrations.DiskCalibration, &calibrations.ToolCalibration}) {
        calibrations.ActiveCalibration = active;
        ResultType viaActive = Reading();
        ResultType direct = Reading();
        ASSERT_TRUE(ProcessActiveStation(calibrations, viaActive, false));
        ASSERT_TRUE(math.ProcessStation(*active, direct, false));
        EXPECT_EQ(viaActive.GravToolface, direct.GravToolface);
        EXPECT_EQ(viaActive.Inclination, direct.Inclination);
    }
    // The two records differ only in AccelOffset[0] of 0.2, and that alone must change the gravity
    // toolface.
    ResultType disk = Reading(), tool = Reading();
    calibrations.ActiveCalibration = &calibrations.DiskCalibration;
    ProcessActiveStation(calibrations, disk, false);
    calibrations.ActiveCalibration = &calibrations.ToolCalibration;
    ProcessActiveStation(calibrations, tool, false);
    EXPECT_NE(disk.GravToolface, tool.GravToolface);
}

TEST(FieldCalibration, LineTimeOutsGrowWithSlowerLines)
{
    // A zero second argument, or a short transfer at 9600, yields the third argument, 5000.
    EXPECT_EQ(LineTimeoutMs(3280, 0, 5000), 5000);
    EXPECT_EQ(LineTimeoutMs(10, 9600, 5000), 5000);
    // The bound is 3280 * 10 * 1000 / 1200 = 27333 in integer math, which the result must exceed;
    // at 9600 it must be smaller than at 1200.
    EXPECT_GT(LineTimeoutMs(3280, 1200, 5000), 3280 * 10 * 1000 / 1200);
    EXPECT_GT(LineTimeoutMs(3280, 1200, 5000), LineTimeoutMs(3280, 9600, 5000));
}

} // namespace
