// The generator's forward model on closed-form cases: the tool's axes and
// what its sensors see for a vertical hole, a horizontal hole due east and a
// constant-rate turn, the earth's rotation seen by a still tool, and the
// calibration inverse.
#include "TestSurveys.h"
#include "toolsim/survey/Physics.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/SurveyData.h"
#include "toolsim/survey/ToolCalibration.h"

#include <cmath>

using namespace toolsim;
using testing_support::TempDir;

namespace {

void expectVec(const Vec3 &a, const Vec3 &b, double tolerance, const char *what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << " component " << i;
}

} // namespace

TEST(ForwardModel, VerticalAndHorizontalEastToolSeeClosedFormVectors)
{
    // World frame east, north, up; the tool's z axis points down-hole and the
    // accelerometers read the direction of gravity.
    const double F = 50000, dip = 60 * kDegree, decl = 5 * kDegree;
    // Straight down, toolface 0: x points north, y east, z down.
    const Mat3 vertical = OrientationFromAngles(0, 0, 0);
    expectVec(vertical[0], {0, 1, 0}, 1e-15, "vertical x");
    expectVec(vertical[1], {1, 0, 0}, 1e-15, "vertical y");
    expectVec(vertical[2], {0, 0, -1}, 1e-15, "vertical z");
    expectVec(GravityInTool(vertical), {0, 0, 1}, 1e-15, "vertical gravity");
    expectVec(Mul(vertical, EarthField(F, dip, decl)),
              {F * std::cos(dip) * std::cos(decl), F * std::cos(dip) * std::sin(decl), F * std::sin(dip)}, 1e-9,
              "vertical field");

    // Horizontal due east, toolface 0 (high side): x points up, y south, z east.
    const Mat3 east = OrientationFromAngles(90 * kDegree, 90 * kDegree, 0);
    expectVec(east[0], {0, 0, 1}, 1e-15, "east x");
    expectVec(east[1], {0, -1, 0}, 1e-15, "east y");
    expectVec(east[2], {1, 0, 0}, 1e-15, "east z");
    expectVec(GravityInTool(east), {-1, 0, 0}, 1e-15, "east gravity");
    expectVec(Mul(east, EarthField(F, dip, decl)),
              {-F * std::sin(dip), -F * std::cos(dip) * std::cos(decl), F * std::cos(dip) * std::sin(decl)}, 1e-9,
              "east field");

    // Toolface 90 on the east hole: x turns to the right-hand side (south)
    // and the high side is now -y.
    const Mat3 turned = OrientationFromAngles(90 * kDegree, 90 * kDegree, 90 * kDegree);
    expectVec(turned[0], {0, -1, 0}, 1e-15, "toolface 90 x");
    expectVec(GravityInTool(turned), {0, 1, 0}, 1e-15, "toolface 90 gravity");

    // Every orientation is a proper rotation (right-handed tool axes).
    for (const Mat3 &r : {vertical, east, turned, OrientationFromAngles(0.7, 4.0, -2.1)})
        expectVec(Cross(r[0], r[1]), r[2], 1e-15, "x cross y");

    // The earth's rotation (north and up at latitude 60 degrees) seen by a
    // still tool pointing straight down.
    expectVec(Mul(vertical, EarthRotation(60 * kDegree)), {kEarthRate * 0.5, 0, -kEarthRate * std::sqrt(0.75)}, 1e-18,
              "earth rate");
}

TEST(ForwardModel, OrientationFollowsTheProcessingRules)
{
    // Brantholm builds a start orientation from the station's tangent z
    // component and gravity toolface (azimuth north), and predicts gravity
    // in tool axes as minus the third row of the inverse orientation.
    for (double inc : {0.0, 0.3, 1.2, 1.5707963267948966, 2.4})
        for (double tf : {0.0, 0.8, -2.5}) {
            const Mat3 r = OrientationFromAngles(inc, 0, tf);
            const double z = r[2][2], i0 = std::acos(z);
            EXPECT_NEAR(i0, kPi - inc, 1e-12);
            expectVec(r[0], {std::sin(tf), -std::cos(i0) * std::cos(tf), std::sin(i0) * std::cos(tf)}, 1e-12, "row 0");
            expectVec(r[1], {std::cos(tf), std::cos(i0) * std::sin(tf), -std::sin(i0) * std::sin(tf)}, 1e-12, "row 1");
            expectVec(r[2], {0, std::sqrt(1 - z * z), z}, 1e-12, "row 2");
            Mat3 inverse {};
            ASSERT_TRUE(Inverse(OrientationFromAngles(inc, 2.0, tf), &inverse));
            expectVec(GravityInTool(OrientationFromAngles(inc, 2.0, tf)), Scale(inverse[2], -1.0), 1e-12, "gravity");
        }
}

TEST(ForwardModel, ConstantRateTurnIsARotationAboutTheToolXAxis)
{
    Design design;
    QString error;
    ASSERT_TRUE(ParseDesign(PresetDesign(QStringLiteral("constant-turn")), &design, &error)) << error.toStdString();
    Plan plan;
    ASSERT_TRUE(MakePlan(design, &plan, &error));
    ASSERT_EQ(plan.readings.size(), 6u);
    for (size_t i = 0; i + 1 < plan.readings.size(); ++i) {
        const PlannedReading &a = plan.readings[i], &b = plan.readings[i + 1];
        EXPECT_EQ(a.time % 5, 0u);
        // Still from a block before each reading to two blocks after it.
        for (double t : {a.time - 5.0, a.time + 2.5, a.time + 10.0})
            expectVec(plan.Orientation(t)[2], Tangent(a.inclination, a.azimuth), 1e-12, "still tool");
        // Turning right (clockwise seen from above) by 10 degrees on a
        // horizontal hole with the x axis up: a rotation of -10 degrees about
        // tool x, all between the blocks.
        expectVec(plan.MotionIntegral(a.time + 5, b.time), {-10 * kDegree, 0, 0}, 1e-12, "turn");
        expectVec(plan.MotionIntegral(a.time, a.time + 5), {0, 0, 0}, 1e-15, "station block");
        // Horizontal arc of radius 180/pi m per 10 degrees: chord increments.
        EXPECT_NEAR(Norm(Sub(b.position, a.position)), 2 * (180 / kPi) * std::sin(5 * kDegree), 1e-9);
        EXPECT_NEAR(b.position[2], 0.0, 1e-12);
    }
}

TEST(ForwardModel, ASightBeforeAHolesFirstStationIsTakenThere)
{
    // The second hole's sight: after the move to the hole, at its first
    // station's place, which then follows one reading later.
    Design design;
    QString error;
    ASSERT_TRUE(ParseDesign("[hole A]\nstation = 0 0 0 0\nstation = 20 5 30 0\n"
                            "[hole B]\ngap = 60\nsight = TF 90\nstation = 0 4 270 40\n",
                            &design, &error))
        << error.toStdString();
    Plan plan;
    ASSERT_TRUE(MakePlan(design, &plan, &error)) << error.toStdString();
    ASSERT_EQ(plan.readings.size(), 4u);
    const PlannedReading &before = plan.readings[1], &sight = plan.readings[2], &station = plan.readings[3];
    EXPECT_EQ(sight.tag, QByteArray("TF"));
    EXPECT_EQ(sight.hole, 1);
    EXPECT_GE(sight.time, before.time + 70); // the move to the hole takes its gap
    EXPECT_EQ(station.time, sight.time + 10);
    EXPECT_NEAR(sight.inclination, 4 * kDegree, 1e-15);
    EXPECT_NEAR(sight.azimuth, 270 * kDegree, 1e-15);
    EXPECT_NEAR(sight.toolface, 40 * kDegree, 1e-15);
    EXPECT_EQ(sight.depth, 0.0);
    EXPECT_NEAR(sight.value, 90 * kDegree, 1e-15);
    for (double t : {sight.time - 5.0, sight.time + 10.0, station.time + 10.0})
        expectVec(plan.Orientation(t)[2], Tangent(station.inclination, station.azimuth), 1e-12, "still at the collar");
    EXPECT_EQ(plan.Hole(sight.time - 5.0), 1);
}

TEST(ForwardModel, ConstantRateTurnGyroDataIntegratesToTheTurn)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QStringLiteral("constant-turn")), dir, &s);
    ASSERT_EQ(s.truth.stations.size(), 6u);
    const double factor = scales::R4Volts * R4ReadingPeriod(Generation::R4); // volts x seconds per count
    for (size_t i = 0; i + 1 < s.truth.stations.size(); ++i) {
        const uint32_t t0 = s.truth.stations[i].time, t1 = s.truth.stations[i + 1].time;
        const testreader::DataUnit *start = UnitAt(s.data, t0);
        ASSERT_NE(start, nullptr);
        for (int k = 0; k < 3; ++k) {
            // Offset per reading from the still station record.
            double sum = 0, readings = 0;
            for (size_t j = 0; j < start->gyro.size(); ++j) {
                sum += start->gyro[j][k];
                readings += start->readings[j];
            }
            const double offset = sum / readings;
            double angle = 0;
            for (const testreader::DataUnit &u : s.data.units)
                if (u.time > t0 && u.time < t1)
                    for (size_t j = 0; j < u.gyro.size(); ++j)
                        angle += (u.gyro[j][k] - u.readings[j] * offset) * factor / s.cal.gyroScale[k];
            const double expected = -10 * kDegree * s.cal.gyroCosines[k][0];
            EXPECT_NEAR(angle, expected, 2e-6) << "interval " << i << " sensor " << k;
        }
    }
}

TEST(ForwardModel, StillVerticalToolReadsTheEarthRate)
{
    TempDir dir;
    GeneratedSurvey s;
    GenerateAndRead(PresetDesign(QStringLiteral("vertical")), dir, &s); // latitude 60, ideal calibration
    const Vec3 earth = {kEarthRate * 0.5, 0, -kEarthRate * std::sqrt(0.75)};
    const testreader::DataUnit *u = UnitAt(s.data, s.truth.stations[1].time);
    ASSERT_NE(u, nullptr);
    for (int k = 0; k < 3; ++k) {
        double sum = 0, readings = 0;
        for (size_t j = 0; j < u->gyro.size(); ++j) {
            sum += u->gyro[j][k];
            readings += u->readings[j];
        }
        const double rate = (sum / readings * scales::R4Volts - s.cal.gyroOffset[k]) / s.cal.gyroScale[k];
        EXPECT_NEAR(rate, Dot(s.cal.gyroCosines[k], earth), 2e-8) << "sensor " << k;
    }
}

TEST(ForwardModel, CalibrationInverseReproducesTheTrueVectors)
{
    for (bool r : {false, true}) {
        ToolCalibration cal = MakeCalibration(6, true, 0.9, 0.5, CalibrationStyle::Typical, 3, "QX1", 1000, r);
        cal.magAxisMap = {1, 2, 0};
        cal.magAxisSign = {1, -1, 1};
        const Vec3 g = Normalized({0.3, -0.5, 0.8});
        const Vec3 m = {21000, -14000, 42000};
        const double tempVolts = 1.6;
        const double celsius = TemperatureFromVolts(cal, tempVolts);
        expectVec(CalibratedAccelerometer(cal, AccelerometerVolts(cal, g, tempVolts), tempVolts), g, 1e-12, "accel");
        expectVec(CalibratedMagnetometer(cal, MagnetometerVolts(cal, m, celsius), celsius), m, 1e-7, "mag");
    }
}

TEST(ForwardModel, CalibrationRecordMatchesItsTextFile)
{
    const ToolCalibration cal = MakeCalibration(7, true, 0.9, 0.5, CalibrationStyle::Typical, 11, "QX900001", 123456,
                                                true);
    const QByteArray record = CalibrationRecord(cal);
    ASSERT_EQ(record.size(), 3280);
    testreader::Calibration text;
    ASSERT_TRUE(testreader::ParseCalFile(CalibrationText(cal), &text));
    auto at = [&](int offset) {
        double v;
        std::memcpy(&v, record.constData() + offset, 8);
        return v;
    };
    EXPECT_EQ(record[0], '^');
    EXPECT_EQ(record.mid(1, 9), QByteArray("QX900001\0", 9));
    uint32_t stamp;
    std::memcpy(&stamp, record.constData() + 492, 4);
    EXPECT_EQ(stamp, 123456u);
    uint16_t flags;
    std::memcpy(&flags, record.constData() + 1826, 2);
    EXPECT_EQ(flags, 0x02 | 0x08);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(at(496 + 24 * i + 8 * j), text.matrix[i][j]);
            EXPECT_EQ(at(1828 + 24 * i + 8 * j), text.quadratic[i][j]);
            EXPECT_EQ(at(2044 + 24 * i + 8 * j), text.cubic[i][j]);
            EXPECT_EQ(at(1104 + 24 * i + 8 * j), text.magMatrix[i][j]);
        }
    EXPECT_EQ(at(1412), text.magScale);
    EXPECT_EQ(at(1420), text.tempScale);
    EXPECT_EQ(at(1596), text.tempOffset);
    ASSERT_EQ(text.gyroScale.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(at(2640 + 8 * k), text.gyroScale[k]);
        EXPECT_EQ(at(2920 + 8 * k), text.gyroOffset[k]);
        // Stored cosines carry the "R" negation; the text reader undoes it.
        EXPECT_EQ(at(3032 + 24 * k), text.gyroCosines[k][0]);
        EXPECT_EQ(at(3032 + 24 * k + 8), -text.gyroCosines[k][1]);
    }
}
