// End to end: every generator preset is opened, its stations matched, every
// hole fitted and referenced, and the gyro orientations compared with the
// generator's truth file.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/NQ5Proc.h"
#include "support/ProcessingHarness.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

#ifdef TOOLSIM_PATH

namespace {

using testing_support::AngleDifference;
using testing_support::DeepestStationReference;
using testing_support::GenerateSurvey;
using testing_support::kDeg;
using testing_support::ProcessingEnvironment;
using testing_support::ProcessingHooks;
using testing_support::ReadTruthByTime;
using testing_support::TruthStation;

// The azimuth dialog's answer of the tests: the hole's deepest depth shot
// (not an inserted one) at its true azimuth.
bool IsMeasuredDepthShot(uint32_t stationType)
{
    return StationKind(stationType) == TARGET_DEPTH_SHOT && !(stationType & STATION_INSERTED);
}

struct PresetCase {
    const char *preset;
    double inclinationBand; // rad
    double azimuthBand;     // rad
    double toolfaceBand;    // rad
};

class GeneratedHole : public ::testing::TestWithParam<PresetCase> {};

TEST_P(GeneratedHole, RecoversTrueOrientations)
{
    const PresetCase &c = GetParam();
    ProcessingEnvironment env;
    const QString depthFile = GenerateSurvey(QString::fromLatin1(c.preset), env.Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    ASSERT_FALSE(truth.empty());

    THoles holes;
    TStaticStation stations;
    TStationInterval intervals;
    TShotInterval shots;
    TCalib calib;
    TProcessSwitches switches;
    DeepestStationReference view(truth, IsMeasuredDepthShot);
    ProcessingHooks hooks(view, switches);
    TSurveyReader reader(holes, stations, intervals, shots, calib, hooks);
    reader.Options.QuietMode = false;
    EXPECT_EQ(reader.iOpenSurvey(depthFile), 0);
    EXPECT_TRUE(env.Exits.empty());
    ASSERT_EQ(static_cast<int>(hooks.Results.size()), holes.Count());
    for (int r : hooks.Results)
        EXPECT_EQ(r, 0);

    double worstInc = 0, worstAz = 0, worstTf = 0;
    int compared = 0;
    for (const ResultType &s : stations.Records()) {
        if ((s.StationType & STATION_INSERTED) || StationKind(s.StationType) != TARGET_DEPTH_SHOT)
            continue;
        const auto t = truth.find(s.Time);
        if (t == truth.end())
            continue;
        // The tangent points down-hole in the east-north-up frame; the truth
        // file measures inclination from vertically down.
        const double inc = std::acos(std::clamp(-s.Orientation[2][2], -1.0, 1.0));
        const double az = std::atan2(s.Orientation[2][0], s.Orientation[2][1]);
        worstInc = std::max(worstInc, AngleDifference(inc, t->second.inclination));
        // Gravity toolface of the gyro orientation: the tool x axis against the high side.
        const double tf = std::atan2(-s.Orientation[1][2], s.Orientation[0][2]);
        if (t->second.inclination > 3 * kDeg) {
            worstAz = std::max(worstAz, AngleDifference(az, t->second.azimuth));
            worstTf = std::max(worstTf, AngleDifference(tf, t->second.toolface));
        }
        ++compared;
        if (qEnvironmentVariableIsSet("FITS_DUMP"))
            std::printf("  t %u depth %.1f q %.3g angle %.4f axis %.3f %.3f %.3f inc %.3f/%.3f az %.3f/%.3f\n", s.Time,
                        s.Depth, s.Quality, s.RotationAngle, s.RotationAxis[0], s.RotationAxis[1], s.RotationAxis[2],
                        inc / kDeg, t->second.inclination / kDeg, az / kDeg, t->second.azimuth / kDeg);
    }
    std::printf("%s: %d stations, errors: inclination %.4f deg, azimuth %.4f deg, toolface %.4f deg\n", c.preset,
                compared, worstInc / kDeg, worstAz / kDeg, worstTf / kDeg);
    EXPECT_GT(compared, 0);
    if (c.azimuthBand < 0)
        return; // processed, not compared
    EXPECT_LE(worstInc, c.inclinationBand);
    EXPECT_LE(worstAz, c.azimuthBand);
    EXPECT_LE(worstTf, c.toolfaceBand);
}

// Bands: the worst error over the stations of each preset as measured, with
// a small margin. The fits carry on from their best vertex until the cost no
// longer falls, and the part of the earth's rate that the linear offsets miss
// while the tool turns comes off the residual sums.
INSTANTIATE_TEST_SUITE_P(
    Presets, GeneratedHole,
    ::testing::Values(PresetCase{"r4", 0.002 * kDeg, 0.009 * kDeg, 0.003 * kDeg},
                      PresetCase{"r6", 0.002 * kDeg, 0.009 * kDeg, 0.0035 * kDeg},
                      // R7/R8: the 16-bit Z counts' rounding, carried from reading to
                      // reading, leaves a station's Z offset up to a count off, by where
                      // the stations fall in the data.
                      PresetCase{"r7", 0.003 * kDeg, 0.03 * kDeg, 0.006 * kDeg},
                      PresetCase{"r8", 0.003 * kDeg, 0.03 * kDeg, 0.006 * kDeg},
                      PresetCase{"r9", 0.0002 * kDeg, 0.0006 * kDeg, 0.0006 * kDeg},
                      // One sum of the whole 5 s per record (about 99 readings).
                      PresetCase{"r4-format20", 0.0025 * kDeg, 0.007 * kDeg, 0.0055 * kDeg},
                      PresetCase{"r4-format30", 0.002 * kDeg, 0.009 * kDeg, 0.003 * kDeg},
                      PresetCase{"r4-format30-switch", 0.002 * kDeg, 0.011 * kDeg, 0.003 * kDeg},
                      // R9 at 50 Hz with accelerometer, magnetometer and gyro noise and gyro drift.
                      PresetCase{"noisy", 0.06 * kDeg, 0.27 * kDeg, 0.23 * kDeg},
                      PresetCase{"r-convention", 0.003 * kDeg, 0.03 * kDeg, 0.006 * kDeg},
                      PresetCase{"multi-hole", 0.003 * kDeg, 0.017 * kDeg, 0.017 * kDeg},
                      PresetCase{"pauses-references", 0.001 * kDeg, 0.007 * kDeg, 0.003 * kDeg},
                      PresetCase{"vertical", 0.01 * kDeg, 0.01 * kDeg, 0.01 * kDeg},
                      PresetCase{"horizontal-east", 0.002 * kDeg, 0.002 * kDeg, 0.002 * kDeg},
                      PresetCase{"constant-turn", 0.001 * kDeg, 0.001 * kDeg, 0.001 * kDeg},
                      PresetCase{"r4-cpu-r6-gyro", 0.002 * kDeg, 0.009 * kDeg, 0.0035 * kDeg},
                      PresetCase{"overrange", 0.001 * kDeg, 0.005 * kDeg, 0.013 * kDeg}),
                         [](const ::testing::TestParamInfo<PresetCase> &p) {
                             QByteArray name(p.param.preset);
                             name.replace('-', '_');
                             return std::string(name.constData());
                         });

// A survey opened and processed as in batch mode, headless and quiet.
struct BatchRun : testing_support::SurveyContainers {
    BatchRun() { Reader.Options.QuietMode = true; }
    THeadlessProcessingHooks Hooks{Shot, Switches};
    TSurveyReader Reader{Holes, Stations, Intervals, Shots, Calib, Hooks};
};

// Batch mode: no box is shown and the preselected reference is taken (the
// magnetic and gyro cases that need a user are in the reference tests).
TEST(BatchProcessing, RunsWithoutBoxes)
{
    // r9: no reference reading, the surface azimuth is taken; pauses-references:
    // the sighted reading is the last one listed; multi-hole: three holes.
    for (const char *preset : {"r9", "pauses-references", "multi-hole"}) {
        SCOPED_TRACE(preset);
        ProcessingEnvironment env;
        const QString depthFile = GenerateSurvey(QString::fromLatin1(preset), env.Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty());
        BatchRun run;
        run.Hooks.Overrides.HasUserAzimuth = true;
        run.Hooks.Overrides.UserAzimuth = 0.5;
        EXPECT_EQ(run.Reader.iOpenSurvey(depthFile), 0);
        EXPECT_EQ(env.Messages.Count(), 0u);
        EXPECT_TRUE(env.Exits.empty());
        ASSERT_EQ(static_cast<int>(run.Hooks.Results.size()), run.Holes.Count());
        for (int r : run.Hooks.Results)
            EXPECT_EQ(r, 0);
        for (const GYRO_HOLE_INFO_TYPE &h : run.Holes.Records())
            EXPECT_GE(h.ReferenceStationIndex, 0);
    }
}

// Batch mode with the survey's own sighted reading: the sighted azimuth is
// the scope line's (the tool's x axis less the primary toolface offset that
// the earlier TF sight measured), so after the reference the sight station's
// gyro azimuth is the designed azimuth of the hole there. The magnetic and
// gyro reference readings that were not chosen drop out of the hole; the
// stations on either side of them stay linked by the turns fitted through
// them, so every depth station keeps its designed attitude.
TEST(BatchProcessing, SightedReadingSetsTheAzimuthAtItsStation)
{
    ProcessingEnvironment env;
    const QString depthFile = GenerateSurvey(QStringLiteral("pauses-references"), env.Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    BatchRun run;
    ASSERT_EQ(run.Reader.iOpenSurvey(depthFile), 0);
    ASSERT_EQ(run.Hooks.Results, std::vector<int>{0});
    const TStaticStation &stations = run.Stations;
    const ResultType &ref = stations.At(run.Holes.At(0).ReferenceStationIndex);
    ASSERT_TRUE(IsInFamily(ref.StationType, STATION_REF_SIGHTED));
    ASSERT_TRUE(truth.count(ref.Time));
    EXPECT_LE(AngleDifference(ref.GyroAzimuth, truth.at(ref.Time).azimuth), 0.1 * kDeg);
    int compared = 0;
    for (const ResultType &s : stations.Records()) {
        const auto t = truth.find(s.Time);
        if (StationKind(s.StationType) != TARGET_DEPTH_SHOT || t == truth.end())
            continue;
        SCOPED_TRACE(s.Depth);
        const double inc = std::acos(std::clamp(-s.Orientation[2][2], -1.0, 1.0));
        EXPECT_LE(AngleDifference(inc, t->second.inclination), 0.01 * kDeg);
        if (t->second.inclination > 3 * kDeg) {
            EXPECT_LE(AngleDifference(std::atan2(s.Orientation[2][0], s.Orientation[2][1]), t->second.azimuth),
                      0.3 * kDeg);
        }
        ++compared;
    }
    EXPECT_GE(compared, 5);
}

} // namespace

#endif
