// What the field program's depth/time writer produces is read back by the
// processing program: the calibration record of the ":CA" lines byte for
// byte, the hole names in UTF-8, the collar and declination values, and every
// reading as a station of its own type, time and depth.
#include "ReaderHarness.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/DepthFile.h"
#include "platform/TimeZone.h"

#include <gtest/gtest.h>

using namespace reader_test;

TEST(DepthFileRoundTrip, WrittenSurveyReadsBackThroughTheProcessingReader)
{
    // Fixes the process time zone for the test's duration to one rule with daylight saving.
    const platform::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    ReaderHarness h;
    CALIBRATION_RECORD_TYPE calibration;
    FillCalibration(calibration, 0x11);
    auto *bytes = reinterpret_cast<uint8_t *>(&calibration);
    for (int i = 0; i < CALIBRATION_RECORD_SIZE; i += 7)
        bytes[i] = uint8_t(i / 7); // every line different, upper and lower nibbles in use
    // The usability step runs after the byte pattern, so whatever it sets takes precedence over
    // the pattern.
    MakeCalibrationUsable(calibration, 7);

    TDepthFile file;
    file.DepthFilePath = h.Path(QStringLiteral("Survey1.dth"));
    // These bool-returning writer calls report failure as true, so each success is asserted false.
    ASSERT_FALSE(file.bCreateDepthFile());
    for (const QByteArray &line : {depthfile::SerialNumberLine("QX400123"), depthfile::FirmwareLine(7, 1.5),
                                   depthfile::ProgramVersionLine(0x0100002Au, QStringLiteral("1.0.0.42")),
                                   depthfile::TimeZoneLine(uint32_t(-3600)), depthfile::DaylightLine(true)}) {
        file.Write(line);
        file.EndPlainLine();
    }
    // The two toolface offsets are stamped 600 s before the survey start. The primary one is read
    // back as the hole's PrimaryToolfaceOffset of 0.25.
    file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetPrimary, kStart - 600, 0.25));
    file.vEndDepthLine(kStart - 600);
    file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetSecondary, kStart - 600, 0.5));
    file.vEndDepthLine(kStart - 600);
    file.vWriteCalibrationDump(&calibration);
    file.vCloseDepthFile();
    ASSERT_FALSE(file.WriteFailed());

    ASSERT_FALSE(file.bAppendRecord(depthfile::StopwatchHead(kStart), kStart));
    ASSERT_FALSE(file.bOpenDepthFile());
    // The file is reopened only to write the hole name, which contains non-ASCII characters and
    // must come back unchanged as UTF-8.
    ASSERT_FALSE(file.bWriteHoleName(DepthTag::HoleName, QStringLiteral("B\u00f6hrung N\u00b07")));
    file.vCloseDepthFile();
    // The collar and declination records are appended in one call. They are checked as hole values
    // and do not count among the stations.
    ASSERT_FALSE(file.bAppendRecords({{depthfile::CollarRecordHead(DepthTag::Easting, kStart + 1, 1000.5), kStart + 1},
                                      {depthfile::CollarRecordHead(DepthTag::Northing, kStart + 1, 2000.25), kStart + 1},
                                      {depthfile::CollarRecordHead(DepthTag::Elevation, kStart + 1, -12.0), kStart + 1},
                                      {depthfile::TimedRecordHead(DepthTag::Declination, kStart, 0.125), kStart}}));
    const struct {
        const char *tag;
        uint32_t time;
        double value;
    } events[] = {
        {DepthTag::DepthShot, kStart + 10, 0.0},
        {DepthTag::SightedAzimuth, kStart + 15, 1.5},
        {DepthTag::DepthShot, kStart + 20, 12.5},
        {DepthTag::PauseStart, kStart + 25, 12.5},
        {DepthTag::PauseStop, kStart + 40, 20.25},
        {DepthTag::ToolfaceSightPrimary, kStart + 45, 3.14159},
    };
    // Each event becomes one station, in this order. The sighted-azimuth value reappears as that
    // station's ReferenceAngle, and the primary toolface sight reappears as the hole's
    // PrimaryScopePosition.
    for (const auto &e : events)
        ASSERT_FALSE(file.bAppendRecord(depthfile::TimedRecordHead(e.tag, e.time, e.value), e.time));
    // The clock-offset record, like the header lines, stopwatch and collar records, adds no
    // station: only the six events are expected below.
    ASSERT_FALSE(file.bAppendRecord(depthfile::ClockOffsetHead(kStart + 47, -3600), kStart + 47));

    SurveyBuilder data(102);
    data.AddRecords(kStart, kStart + 60);
    // The raw survey data spans kStart to kStart + 60, covering every event time, and sits beside
    // the depth file under the same base name. On failure, the reader's message boxes are printed.
    h.dir.write(QStringLiteral("Survey1.sry"), data.Data());
    ASSERT_EQ(h.reader->iOpenSurvey(file.DepthFilePath), 0) << h.Boxes().join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(h.reader->SurveyCalibrationComplete);
    // Compares the whole record byte by byte, so any nibble lost in the ":CA" lines shows up here.
    EXPECT_EQ(CalibrationBytes(h.calib.SurveyCalibration), CalibrationBytes(calibration));
    EXPECT_EQ(h.reader->HardwareRevision, 7);

    ASSERT_EQ(h.holes.Count(), 1);
    const GYRO_HOLE_INFO_TYPE &hole = h.holes.At(0);
    EXPECT_EQ(hole.HoleName, QStringLiteral("B\u00f6hrung N\u00b07"));
    EXPECT_EQ(hole.CollarEasting, 1000.5);
    EXPECT_EQ(hole.CollarNorthing, 2000.25);
    EXPECT_EQ(hole.CollarElevation, -12.0);
    EXPECT_EQ(hole.MagneticDeclination, 0.125);
    EXPECT_EQ(hole.PrimaryToolfaceOffset, 0.25);
    EXPECT_EQ(hole.PrimaryScopePosition, 3.14159);

    const struct {
        uint32_t type;
        uint32_t time;
    } expected[] = {
        {TARGET_DEPTH_SHOT, kStart + 10},   {TARGET_SIGHTED_AZIMUTH, kStart + 15},
        {TARGET_DEPTH_SHOT, kStart + 20},   {TARGET_PAUSE_START, kStart + 25},
        {TARGET_PAUSE_STOP, kStart + 40},   {TARGET_TOOLFACE_SIGHT_PRIMARY, kStart + 45},
    };
    ASSERT_EQ(h.stations.Count(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        EXPECT_EQ(h.stations.At(i).StationType, expected[i].type) << i;
        EXPECT_EQ(h.stations.At(i).Time, expected[i].time) << i;
    }
    // Only the stations that carry a depth are checked. The pause stop gets the 20.25 written with
    // it.
    EXPECT_EQ(h.stations.At(0).Depth, 0.0);
    EXPECT_EQ(h.stations.At(2).Depth, 12.5);
    EXPECT_EQ(h.stations.At(4).Depth, 20.25);
    EXPECT_DOUBLE_EQ(h.stations.At(1).ReferenceAngle, 1.5);
}
