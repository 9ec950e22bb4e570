// A short survey from start to download: the field program starts the
// simulated tool, records stations into the depth/time file while the tool
// runs the design's motion from its start second, stops and downloads it; the
// survey data file covers exactly the time the survey ran, and the
// processing program's reader matches every recorded station to it.
#include "StartSurveyFixture.h"
#include "lib/common/NQ5Proc.h"
// The processing program's reader, its containers and station types.
#include "brantholm/core/data/StationType.h"
#include "support/ProcessingHarness.h"
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/Presets.h"

#include <cmath>

using namespace start_test;

namespace {

uint32_t U32At(const QByteArray &bytes, int at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

TEST_F(StartSurveyFixture, ADownloadedSurveyCoversItsRunAndMatchesEveryStation)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    WriteCalibrationFile(tool.state().calibration, nullptr);
    start.Setup.UseStopwatch = false;
    ASSERT_TRUE(Run(tool)) << Lines(BoxTexts());
    const uint32_t first = uint32_t(survey.FirstShotTime);
    ASSERT_EQ(tool.state().surveyStart, int64_t(first));

    // The design's stations, timed from the start second; the operator records
    // the first three of them, and the tool is stopped once it has stood
    // still after the third for two blocks.
    toolsim::Design design;
    toolsim::Plan plan;
    QString error;
    ASSERT_TRUE(toolsim::ParseDesign(toolsim::PresetDesign(QStringLiteral("r8")), &design, &error));
    ASSERT_TRUE(toolsim::MakePlan(design, &plan, &error));
    std::vector<toolsim::PlannedReading> stations;
    for (const toolsim::PlannedReading &r : toolsim::RetimedPlan(plan, first, first).readings)
        if (r.tag == "DG" && stations.size() < 3)
            stations.push_back(r);
    ASSERT_EQ(stations.size(), 3u);
    for (const toolsim::PlannedReading &r : stations) {
        clock.now = r.time + 3; // the reading ends after the shot's guard band
        ASSERT_FALSE(depthFile.bAppendRecord(depthfile::TimedRecordHead("DG", r.time, r.depth), r.time));
    }
    const uint32_t stop = stations.back().time + 15;
    clock.now = stop;

    TDownloadState download(link, &surveyIni);
    download.DataDirectory = start.Setup.DataDirectory;
    download.MasterSurveyName = kHole;
    download.HardwareRevision = contact.HardwareRevision;
    download.SurveyRunning = true;
    download.StopTimeoutMs = 5000;
    link.BaudRate = 9600;
    vDownload(download, false);
    ASSERT_FALSE(tool.state().surveyRunning);
    const QByteArray data = ReadAll(temp.file(kHole + QStringLiteral(".sry")));
    ASSERT_TRUE(data.startsWith("$%")) << data.left(40).constData();
    ASSERT_TRUE(data.endsWith('>'));

    // Its 5-s blocks run from the start second to the stop, and its packets
    // at the design's rate fill exactly that time.
    std::vector<uint32_t> blocks;
    int packets = 0;
    for (const QByteArray &line : data.split('\n')) {
        const QByteArray record = QByteArray::fromHex(line.trimmed().mid(1));
        if (!line.startsWith('@') || record.isEmpty())
            continue;
        if (record[0] == 'S')
            blocks.push_back(U32At(record, 4));
        else
            ++packets;
    }
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), first);
    EXPECT_EQ(blocks.back(), stop - 5);
    EXPECT_EQ(blocks.size(), size_t((stop - first) / 5));
    EXPECT_EQ(packets, int(stop - first) * design.rate);

    // The processing program's reader finds every recorded station in the data.
    testing_support::ProcessingEnvironment environment;
    testing_support::SurveyContainers survey;
    TSurveyReaderHooks hooks;
    TSurveyReader reader(survey.Holes, survey.Stations, survey.Intervals, survey.Shots, survey.Calib, hooks);
    reader.Options.QuietMode = true;
    ASSERT_EQ(reader.iOpenSurvey(temp.file(kHole + QStringLiteral(".dth"))), 0);
    ASSERT_EQ(survey.Stations.Count(), int(stations.size()));
    TProcessShot math;
    for (int i = 0; i < survey.Stations.Count(); ++i) {
        ResultType station = survey.Stations.At(i);
        EXPECT_EQ(station.Time, stations[size_t(i)].time) << i;
        EXPECT_EQ(station.Depth, stations[size_t(i)].depth) << i;
        EXPECT_EQ(station.StationType & (STATION_NO_DATA | STATION_BAD_GYRO | STATION_OVERRANGE), 0u) << i;
        // The raw averages hold the designed attitude of that moment.
        ASSERT_TRUE(math.ProcessStation(*survey.Calib.ActiveRecord, station, false));
        EXPECT_NEAR(station.Inclination * 180.0 / M_PI, 180.0 - stations[size_t(i)].inclination * 180.0 / M_PI, 0.05)
            << i;
    }
}

} // namespace
