// End to end: surveys written by the synthetic generator are read back and
// their stations compared with the generator's truth file.
#include "ReaderHarness.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/NQ5Proc.h"
#include "support/GeneratedSurvey.h"

#include <cmath>
#include <gtest/gtest.h>

#ifdef TOOLSIM_PATH

using namespace reader_test;

namespace {
using testing_support::GenerateSurvey;
using testing_support::kDeg;
using testing_support::ReadTruth;
using testing_support::TruthStation;

// The inclination Brantholm reports for the truth file's inclination (from
// vertically down, degrees) under each angle convention: the station math
// measures acos of the tangent's upward component, 180 minus the truth.
struct ConventionCase {
    AngleConventions conventions;
    double (*expected)(double truth);
};
const ConventionCase kConventionCases[] = {
    {{false, false, false}, [](double i) { return 180.0 - i; }},
    {{false, true, false}, [](double i) { return i; }},
    {{true, false, false}, [](double i) { return i - 90.0; }},
    {{true, false, true}, [](double i) { return 90.0 - i; }},
};

bool HasDepth(const QByteArray &tag)
{
    return tag == "DG" || tag == "PS" || tag == "PE";
}

class GeneratedSurvey : public ::testing::TestWithParam<const char *> {};
} // namespace

TEST_P(GeneratedSurvey, StationsMatchTheTruthFile)
{
    ReaderHarness h;
    const QString depthFile = GenerateSurvey(QString::fromLatin1(GetParam()), h.Path(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    const std::vector<TruthStation> truth = ReadTruth(depthFile);
    ASSERT_FALSE(truth.empty());

    ASSERT_EQ(h.reader->iOpenSurvey(depthFile), 0) << GetParam();
    EXPECT_TRUE(h.process.exitCodes.empty());
    ASSERT_EQ(h.stations.Count(), static_cast<int>(truth.size()));

    TProcessShot math;
    // Noise-free presets agree to the converters' resolution.
    const double tolerance = QByteArray(GetParam()) == "noisy" ? 0.2 : 0.05;
    for (int i = 0; i < h.stations.Count(); ++i) {
        ResultType station = h.stations.At(i);
        const TruthStation &t = truth[i];
        EXPECT_EQ(station.Time, t.time) << i;
        if (HasDepth(t.tag))
            EXPECT_EQ(station.Depth, t.depth) << i;
        else
            EXPECT_EQ(station.Depth, RESULT_NO_DEPTH) << i;
        EXPECT_EQ(station.StationType & (STATION_BAD_GYRO | STATION_OVERRANGE), 0u) << i;
        if (t.tag == "DG") {
            // The raw averages carry the designed attitude: the station math
            // on them gives the designed inclination, as each convention
            // reports it.
            for (const ConventionCase &c : kConventionCases) {
                math.Conventions = c.conventions;
                ASSERT_TRUE(math.ProcessStation(*h.calib.ActiveRecord, station, false));
                EXPECT_NEAR(station.Inclination * 57.29577951308232, c.expected(t.inclination / kDeg), tolerance)
                    << GetParam() << " " << i << " horizontal " << c.conventions.ZeroAngleHorizontal << " down "
                    << c.conventions.ZeroAngleStraightDown << " positive down " << c.conventions.DipAnglePositiveDown;
            }
        }
    }
    // Every hole of the truth file, in order, with its own stations.
    int station = 0;
    for (const GYRO_HOLE_INFO_TYPE &hole : h.holes.Records()) {
        EXPECT_EQ(hole.FirstStationIndex, station);
        while (station < static_cast<int>(truth.size()) && truth[station].hole == hole.HoleName)
            ++station;
        EXPECT_EQ(hole.LastStationIndex, station - 1) << hole.HoleName.toStdString();
    }
    EXPECT_EQ(station, static_cast<int>(truth.size()));
    EXPECT_EQ(h.hooks.processed.size(), h.holes.Records().size());
}

INSTANTIATE_TEST_SUITE_P(Presets, GeneratedSurvey,
                         ::testing::Values("r4", "r4-format20", "r4-format30", "r6", "r7", "r8", "r9", "multi-hole",
                                           "pauses-references", "vertical", "horizontal-east", "constant-turn",
                                           "noisy", "r-convention"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             QByteArray name(param.param);
                             return name.replace('-', '_').toStdString();
                         });

// The rate factor follows the gyro, not the ":FW" line alone: a revision-4
// processor whose 0.5-s samples hold more than 50 readings carries an R6 gyro.
// The one 5-s sum of the older 64-byte layout holds about 99 readings of an R4
// gyro and must keep the R4 factor.
TEST(GeneratedSurveyFirmware, RateFactorFollowsTheGyro)
{
    const double r4 = 1.5422701835632323e-08, r6 = 9.639188647270202e-10;
    const struct {
        const char *preset;
        double factor;
        int revision;
    } cases[] = {{"r4", r4, 4}, {"r4-format20", r4, 4}, {"r4-format30-switch", r4, 4}, {"r6", r6, 6},
                 {"r4-cpu-r6-gyro", r6, 6}};
    for (const auto &c : cases) {
        ReaderHarness h;
        const QString depthFile = GenerateSurvey(QString::fromLatin1(c.preset), h.Path(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty()) << c.preset;
        ASSERT_EQ(h.reader->iOpenSurvey(depthFile), 0) << c.preset;
        EXPECT_EQ(h.reader->GyroRateFactor, c.factor) << c.preset;
        EXPECT_EQ(h.reader->HardwareRevision, c.revision) << c.preset;
    }
}

TEST(GeneratedDamage, DamagedPresetsGiveTheirCodesAndMessages)
{
    struct Case {
        const char *preset;
        int result;
        const char *message;
    } cases[] = {
        {"truncated-data", 0, "The survey data file ends before the last station readings: "},
        {"unknown-header", 201, "Invalid header format found"},
        {"missing-data", 201, "Could not open survey data file "},
        {"bad-calibration", 203, "No calibration for instrument "},
        {"binary-header", 201, "The survey data file "},
        // Characters that are no hex digits inside a record: damage on the
        // way from the tool, not an invalid reading of the tool.
        {"garbled-record", 0, "1 record(s) or block(s) of the survey data file "},
    };
    for (const Case &c : cases) {
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        const QString depthFile = GenerateSurvey(QString::fromLatin1(c.preset), h.Path(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty()) << c.preset;
        EXPECT_EQ(h.reader->iOpenSurvey(depthFile), c.result) << c.preset;
        EXPECT_TRUE(h.BoxStartsWith(QString::fromLatin1(c.message)))
            << c.preset << ": " << h.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.process.exitCodes.empty()) << c.preset;
        EXPECT_FALSE(h.BoxStartsWith(QStringLiteral("Encountered "))) << c.preset;
    }
}

#endif
