// Generated surveys read back through an independent reader of the file
// layouts: every station's static reading calibrates to the designed angles,
// the gyro data between stations integrate to the designed turn, and the
// depth/time file carries the stations, holes and calibration record.
#include "TestSurveys.h"
#include "toolsim/survey/Physics.h"
#include "toolsim/survey/SurveyData.h"

#include "lib/common/DepthRecord.h"

#include <cmath>

using namespace toolsim;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Tolerance applies in degrees to the inclination as is; the test scales it for the other checks
// (×20 for dip, ×2000 in nT for total field, ÷10 in g for gravity).
struct AngleCase {
    const char *preset;
    double tolerance; // degrees
};

// Gyro angles per sensor over the units strictly between two station units,
// with the offsets taken from the two still station units and interpolated
// in time, as a processing program would.
std::vector<double> integratedAngles(const GeneratedSurvey &s, uint32_t t0, uint32_t t1)
{
    // UnitAt yields null when no unit carries that time; an empty result then fails the caller's
    // size assertion rather than passing with zero angles.
    const testreader::DataUnit *a = UnitAt(s.data, t0), *b = UnitAt(s.data, t1);
    const size_t channels = s.cal.gyroScale.size();
    std::vector<double> angles(channels, 0.0);
    if (!a || !b)
        return {};
    // Data of kind 'G' store each packet as a count summed over a per-packet number of readings;
    // the other kinds hold one sample per packet at s.data.rate, so period is seconds per sample
    // and unused for 'G'.
    const bool r4 = s.data.kind == 'G';
    const double period = r4 ? 0 : 1.0 / s.data.rate;
    // Volts × seconds per count, which turns an offset-corrected count into volt-seconds; R6 data
    // use R6's reading period and every other 'G' survey uses R4's.
    const double r4Factor = scales::R4Volts
                            * R4ReadingPeriod(s.design.generation == Generation::R6 ? Generation::R6 : Generation::R4);
    for (size_t k = 0; k < channels; ++k) {
        // An R7/R8 Z channel's offset from all four of its readings per
        // packet: the quantiser's carry runs through all four, so the main
        // readings alone may sit up to a count off.
        const bool fourZ = k == 0 && !r4 && !s.data.r9;
        // Mean value of one reading over the whole still unit: R4 sums counts and divides by total
        // readings, the others divide by packets, and a four-Z channel adds its three sub-readings
        // and three to the count per packet.
        auto average = [&](const testreader::DataUnit *u) {
            double sum = 0, n = 0;
            for (size_t j = 0; j < u->gyro.size(); ++j) {
                sum += u->gyro[j][k];
                n += r4 ? u->readings[j] : 1.0;
                if (fourZ) {
                    sum += u->zSub[j][0] + u->zSub[j][1] + u->zSub[j][2];
                    n += 3;
                }
            }
            return sum / n;
        };
        const double o0 = average(a), o1 = average(b);
        // Straight line between the two means, placing o0 at the start unit's centre 2.5 s after
        // its time; for t0 = 100 and t1 = 145 it gives o0 at 102.5 s and o1 at 147.5 s.
        auto offset = [&](double t) { return o0 + (o1 - o0) * (t - (t0 + 2.5)) / double(t1 - t0); };
        for (const testreader::DataUnit &u : s.data.units) {
            // Both station units are left out: they are the still records the offsets come from
            // and hold no turn.
            if (u.time <= t0 || u.time >= t1)
                continue;
            for (size_t j = 0; j < u.gyro.size(); ++j) {
                // An R4 packet covers 0.5 s, so the j-th packet's midpoint is 0.5j + 0.25 s into
                // the unit; other kinds take sample j at j × period.
                const double t = u.time + (r4 ? 0.5 * j + 0.25 : j * period);
                if (r4) {
                    // Readings × per-reading offset is removed before scaling, so a packet with
                    // more readings subtracts proportionally more.
                    angles[k] += (u.gyro[j][k] - u.readings[j] * offset(t)) * r4Factor / s.cal.gyroScale[k];
                } else if (k == 0 && !s.data.r9) {
                    // The three sub-readings lie 75, 50 and 25 ms before the main one; each gets
                    // the offset for its own time and each covers 0.025 s.
                    double z = u.gyro[j][0] - offset(t);
                    for (int i = 0; i < 3; ++i)
                        z += u.zSub[j][i] - offset(t - (3 - i) * 0.025);
                    angles[k] += z * 0.025 / s.cal.gyroScale[k];
                } else {
                    angles[k] += (u.gyro[j][k] - offset(t)) * period / s.cal.gyroScale[k];
                }
            }
        }
    }
    return angles;
}

} // namespace

class StationAngles : public ::testing::TestWithParam<AngleCase> {};

// Every reading except AU shots is checked against the truth file's angles, with the station math
// run on the raw accelerometer, magnetometer and temperature of the unit at the shot time.
TEST_P(StationAngles, StaticReadingsCalibrateToTheDesignedAngles)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QString::fromLatin1(GetParam().preset)), dir, &s);
    const double tol = GetParam().tolerance;
    int checked = 0;
    for (const testreader::TruthStation &st : s.truth.stations) {
        if (st.tag == "AU")
            continue; // no reading
        const testreader::DataUnit *u = UnitAt(s.data, st.time);
        ASSERT_NE(u, nullptr) << "no data at " << st.time;
        // Declination is looked up per hole, since a multi-hole design may give each hole its own.
        const testreader::Angles a =
            testreader::StationAngles(s.cal, u->accel, u->mag, u->temperature, s.truth.declination[st.hole]);
        // The station math measures from vertically up; the truth from down.
        EXPECT_NEAR(a.inclination, 180.0 - st.inclination, tol) << st.tag.constData() << " at " << st.depth;
        // Azimuth and toolface are undefined near vertical, so they are checked only above 0.4
        // degrees, with tolerance widened by 10 / min(10, inclination): at 2 degrees inclination
        // and 0.01 tolerance the bound is 0.05.
        if (st.inclination > 0.4) {
            EXPECT_LT(testreader::AngleDifference(a.azimuth, st.azimuth), tol * 10 / std::min(10.0, st.inclination))
                << st.tag.constData() << " at " << st.depth;
            EXPECT_LT(testreader::AngleDifference(a.toolface, st.toolface), tol * 10 / std::min(10.0, st.inclination))
                << st.tag.constData() << " at " << st.depth;
        }
        EXPECT_NEAR(a.dip, -60.0, 20 * tol); // a downward field; dip positive up
        EXPECT_NEAR(a.totalField, 50000.0, 2000 * tol);
        EXPECT_NEAR(a.totalGravity, 1.0, tol / 10);
        ++checked;
    }
    // At least three checked stations, so a preset whose readings were all skipped or missing
    // cannot pass.
    EXPECT_GE(checked, 3);
}

// Names replace hyphens with underscores because googletest accepts only letters, digits and
// underscores in parameter names.
INSTANTIATE_TEST_SUITE_P(Presets, StationAngles,
                         ::testing::Values(AngleCase {"r4", 0.01}, AngleCase {"r6", 0.01}, AngleCase {"r7", 0.01},
                                           AngleCase {"r8", 0.01}, AngleCase {"r9", 0.01},
                                           AngleCase {"r4-format20", 0.01}, AngleCase {"r4-format30", 0.01},
                                           AngleCase {"r4-format30-switch", 0.01},
                                           AngleCase {"r4-cpu-r6-gyro", 0.01}, AngleCase {"overrange", 0.01},
                                           AngleCase {"r-convention", 0.01}, AngleCase {"multi-hole", 0.01},
                                           AngleCase {"pauses-references", 0.01}, AngleCase {"noisy", 0.3},
                                           AngleCase {"vertical", 0.01}, AngleCase {"horizontal-east", 0.01}),
                         [](const auto &param) {
                             QByteArray name(param.param.preset);
                             return name.replace('-', '_').toStdString();
                         });

class GyroIntervals : public ::testing::TestWithParam<const char *> {};

// For each pair of consecutive stations in the same hole, each gyro channel's integrated angle
// must match the designed turn projected on that sensor's direction cosines.
TEST_P(GyroIntervals, GyroDataIntegrateToTheTurnBetweenStations)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QString::fromLatin1(GetParam())), dir, &s);
    // The earth's rotation changes its projection while the tool turns;
    // offsets interpolated between the still stations leave a small part of
    // it (below 0.035 degrees with the earth rate north and up).
    const double band = 6e-4;
    int intervals = 0;
    for (size_t i = 0; i + 1 < s.truth.stations.size(); ++i) {
        const testreader::TruthStation &a = s.truth.stations[i], &b = s.truth.stations[i + 1];
        // A pair spanning two holes includes the move between them, which the designed angles do
        // not describe.
        if (a.hole != b.hole)
            continue;
        // The designed turn, in the start station's tool axes.
        const Mat3 r0 = OrientationFromAngles(a.inclination * kDegree, a.azimuth * kDegree, a.toolface * kDegree);
        const Mat3 r1 = OrientationFromAngles(b.inclination * kDegree, b.azimuth * kDegree, b.toolface * kDegree);
        // Rotation vector of the relative rotation between the two orientations, mapped by r0 into
        // tool axes; its dot product with a sensor's cosines is that sensor's expected angle.
        const Vec3 turn = Mul(r0, RotationVector(Mul(Transposed(r1), r0)));
        const std::vector<double> angles = integratedAngles(s, a.time, b.time);
        ASSERT_EQ(angles.size(), s.cal.gyroCosines.size());
        for (size_t k = 0; k < angles.size(); ++k) {
            const testreader::V3 &c = s.cal.gyroCosines[k];
            const double expected = c[0] * turn[0] + c[1] * turn[1] + c[2] * turn[2];
            EXPECT_NEAR(angles[k], expected, band)
                << "interval " << i << " sensor " << k;
        }
        ++intervals;
    }
    // At least two intervals, so a preset with one hole of two stations cannot pass.
    EXPECT_GE(intervals, 2);
}

INSTANTIATE_TEST_SUITE_P(Generations, GyroIntervals,
                         ::testing::Values("r4", "r6", "r7", "r8", "r9", "r4-format30", "r4-format30-switch",
                                           "r-convention"),
                         [](const auto &param) {
                             QByteArray name(param.param);
                             return name.replace('-', '_').toStdString();
                         });

TEST(GeneratedSurvey, FastTurnsSetTheOverRangeFlags)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QStringLiteral("overrange")), dir, &s);
    int flaggedUnits = 0;
    bool zFlagged = false;
    for (const testreader::DataUnit &u : s.data.units) {
        // A unit counts as flagged if any of its packets reported over-range.
        flaggedUnits += u.overRangePackets > 0 ? 1 : 0;
        zFlagged = zFlagged || u.zOverRange;
        for (const auto &packet : u.gyro)
            for (double v : packet)
                EXPECT_TRUE(v >= -32768 && v <= 32767);
    }
    EXPECT_GT(flaggedUnits, 0);
    EXPECT_TRUE(zFlagged); // the toolface spins turn the tool about its z axis
    // The still station blocks stay clean.
    for (const testreader::TruthStation &st : s.truth.stations)
        EXPECT_EQ(UnitAt(s.data, st.time)->overRangePackets, 0);
}

// Checks the multi-hole depth file: CRLF line endings, serial and firmware header lines, the
// calibration record in hex chunks, the hole names and each shot's time against the truth file.
TEST(GeneratedDepthFile, CarriesHeaderHolesStationsAndCalibration)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QStringLiteral("multi-hole")), dir, &s);
    const QByteArray text = ReadAll(s.files.depthFile);
    // Splitting on '\n' leaves an empty last element after the final CRLF, removed next.
    ASSERT_TRUE(text.endsWith("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    QByteArray record;
    int chunkSum = 0;
    QStringList holes;
    QList<uint32_t> shotTimes;
    for (QByteArray line : lines) {
        ASSERT_TRUE(line.endsWith('\r')) << line.constData();
        line.chop(1);
        // A ":CA" line holds a two-digit count at columns 3–4 and hex from column 6; 166
        // characters leave 160 hex digits, 80 bytes.
        if (line.startsWith(":CA")) {
            const int n = line.mid(3, 2).toInt();
            chunkSum += n;
            ASSERT_EQ(line.size(), 166);
            record += QByteArray::fromHex(line.mid(6));
        } else if (line.startsWith("HN ") || line.startsWith("NN ")) {
            holes << QString::fromUtf8(line.mid(3));
        } else if (line.startsWith("DG ") || line.startsWith("AS ")) {
            shotTimes << line.mid(3, 10).trimmed().toUInt();
        }
    }
    EXPECT_TRUE(lines[0].startsWith(":SN QX700043"));
    EXPECT_TRUE(lines[1].startsWith(":FW r7 V"));
    // The chunk counts must add up to the expected total, and the decoded bytes must equal the
    // record rebuilt from the same design and plan.
    EXPECT_EQ(chunkSum, DEPTH_CALIBRATION_CHUNK_SUM);
    Plan plan;
    QString error;
    ASSERT_TRUE(MakePlan(s.design, &plan, &error));
    EXPECT_EQ(record, CalibrationRecord(DesignCalibration(s.design, plan)));
    EXPECT_EQ(holes, (QStringList {"North-1", "North-2", "South-1"}));
    // Every hole's stations, the sighted reference at its collar second.
    ASSERT_EQ(shotTimes.size(), int(s.truth.stations.size()));
    for (int i = 0; i < shotTimes.size(); ++i) {
        const testreader::TruthStation &station = s.truth.stations[size_t(i)];
        EXPECT_EQ(shotTimes[i], station.time);
        EXPECT_EQ(shotTimes[i] % 5, 0u);
        // True only for the second station of a hole: the previous station is in the same hole and
        // the one before it is not or does not exist.
        const bool second = i > 0 && s.truth.stations[size_t(i - 1)].hole == station.hole &&
                            (i == 1 || s.truth.stations[size_t(i - 2)].hole != station.hole);
        EXPECT_EQ(station.tag, second ? QByteArray("AS") : QByteArray("DG")) << i;
    }
    // The data cover every station with a unit at its time.
    for (const testreader::TruthStation &st : s.truth.stations)
        EXPECT_NE(UnitAt(s.data, st.time), nullptr);
}

TEST(GeneratedDepthFile, PausesReferencesAndSightsHaveTheirLines)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QStringLiteral("pauses-references")), dir, &s);
    const QByteArray text = ReadAll(s.files.depthFile);
    QByteArray tags;
    for (const QByteArray &line : text.split('\n'))
        if (line.size() > 2 && line[0] != ':')
            tags += line.left(2) + ' ';
    // Exact order of two-letter tags on every non-":" line, so a missing, extra or reordered line
    // fails.
    EXPECT_EQ(tags, QByteArray("TV TW HN WX WY WZ MD DG AU DG TF DG AM PS PE DG AG DG AS TS PS PE DG "));
    // Values: the known azimuth in radians, the sight's scope position, the pause depth.
    EXPECT_TRUE(text.contains("AU ")) << text.constData();
    EXPECT_NE(text.indexOf(QByteArray("      0.52360 ")), -1);  // AU 30 degrees
    EXPECT_NE(text.indexOf(QByteArray("      1.57080 ")), -1);  // TF 90 degrees
    EXPECT_NE(text.indexOf(QByteArray("     40.00000 ")), -1);  // PS/PE at 40 m
    EXPECT_TRUE(text.contains("TV ") && text.contains("      0.02618 ")); // 1.5 degrees
    // A pause keeps the tool still for its length.
    uint32_t ps = 0, pe = 0;
    for (const testreader::TruthStation &st : s.truth.stations) {
        if (st.tag == "PS" && !ps)
            ps = st.time;
        if (st.tag == "PE" && !pe)
            pe = st.time;
    }
    // The pause must last at least 120 s between its start and end shots.
    EXPECT_GE(pe - ps, 120u);
}

TEST(GeneratedSurvey, SameSeedSameFilesOtherSeedOtherCalibration)
{
    TempDir a, b, c;
    GeneratedSurvey sa, sb, sc;
    const QByteArray design = PresetDesign(QStringLiteral("noisy"));
    GenerateAndRead(design, a, &sa);
    GenerateAndRead(design, b, &sb);
    // Changing only the seed must change the survey data and the calibration, while two runs with
    // the same design produce identical files.
    GenerateAndRead(QByteArray(design).replace("seed = 7", "seed = 8"), c, &sc);
    // Pointers to members let one loop compare all four generated files.
    for (auto member : {&GeneratedFiles::depthFile, &GeneratedFiles::surveyFile, &GeneratedFiles::calibrationFile,
                        &GeneratedFiles::truthFile})
        EXPECT_EQ(ReadAll(sa.files.*member), ReadAll(sb.files.*member));
    EXPECT_NE(ReadAll(sa.files.surveyFile), ReadAll(sc.files.surveyFile));
    EXPECT_NE(ReadAll(sa.files.calibrationFile), ReadAll(sc.files.calibrationFile));
}

TEST(GeneratedSurvey, LocalTimeCommentsFollowTheDesignTimeZone)
{
    TempDir dir;
    GeneratedSurvey s;
    QByteArray design = PresetDesign(QStringLiteral("r4"));
    // The POSIX zone CET-1 is one hour ahead of GMT.
    design.replace("[survey]\n", "[survey]\ntimezone = CET-1\n");
    GenerateAndRead(design, dir, &s);
    const QByteArray text = ReadAll(s.files.depthFile);
    // 4294963696 is 2^32 − 3600, the unsigned 32-bit form of −3600 seconds.
    EXPECT_TRUE(text.contains(":TZ 4294963696\r\n:DT 0\r\n"));
    // Each timestamp comment gives local time one hour after its GMT time.
    EXPECT_TRUE(text.contains("(2025-12-14 10:00:10) (GMT 2025-12-14 09:00:10)"));
}
