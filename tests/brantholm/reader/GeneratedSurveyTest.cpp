// End to end: surveys written by the synthetic generator are read back and
// their stations compared with the generator's truth file.
#include "ReaderHarness.h"
#include "brantholm/core/StationType.h"
#include "lib/common/NQ5Proc.h"

#include <QDir>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

#ifdef TOOLSIM_PATH

using namespace reader_test;

namespace {
struct TruthStation {
    QString hole;
    QByteArray tag;
    uint32_t time = 0;
    double depth = 0;
    double inclination = 0; // degrees
};

// Writes the preset into `folder`; the depth/time file's path.
QString Generate(const QString &preset, const QString &folder)
{
    QProcess tool;
    tool.start(QStringLiteral(TOOLSIM_PATH),
               {QStringLiteral("gen"), QStringLiteral("--preset"), preset, QStringLiteral("--out"), folder});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return QString();
    const QStringList depthFiles = QDir(folder).entryList({QStringLiteral("*.dth")});
    return depthFiles.size() == 1 ? folder + QLatin1Char('/') + depthFiles[0] : QString();
}

std::vector<TruthStation> ReadTruth(const QString &depthFile)
{
    QString truthPath = depthFile;
    truthPath.replace(QStringLiteral(".dth"), QStringLiteral(".truth"));
    std::vector<TruthStation> out;
    for (const QByteArray &line : testing_support::ReadAll(truthPath).split('\n')) {
        const QList<QByteArray> f = line.trimmed().split('\t');
        if (f.size() < 7 || f[0] != "station")
            continue;
        out.push_back({QString::fromUtf8(f[1]), f[2], f[3].toUInt(), f[4].toDouble(), f[5].toDouble()});
    }
    return out;
}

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
    const QString depthFile = Generate(QString::fromLatin1(GetParam()), h.Path(QStringLiteral("gen")));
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
                EXPECT_NEAR(station.Inclination * 57.29577951308232, c.expected(t.inclination), tolerance)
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

TEST(GeneratedDamage, DamagedPresetsGiveTheirCodesAndMessages)
{
    struct Case {
        const char *preset;
        int result;
        const char *message;
    } cases[] = {
        {"truncated-data", 201, "Unexpected end of data file. Looking for data at time stamp UTC "},
        {"unknown-header", 201, "Invalid header format found"},
        {"missing-data", 201, "Could not open survey data file "},
        {"bad-calibration", 203, "No calibration for instrument "},
        {"binary-header", 201, "Binary data processing not yet coded "},
        {"garbled-record", 0, "Encountered 1 invalid gyro data points during the survey."},
    };
    for (const Case &c : cases) {
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        const QString depthFile = Generate(QString::fromLatin1(c.preset), h.Path(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty()) << c.preset;
        EXPECT_EQ(h.reader->iOpenSurvey(depthFile), c.result) << c.preset;
        EXPECT_TRUE(h.BoxStartsWith(QString::fromLatin1(c.message)))
            << c.preset << ": " << h.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.process.exitCodes.empty()) << c.preset;
    }
}

#endif
