// Station math: calibrated vectors and the angles of hand-built readings at
// known orientations, the "R" axis convention, ignore-Z, the angle
// conventions, and the minimum-curvature step.
#include "CalibFixtures.h"

#include "lib/common/NQ5Proc.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Deg = Pi / 180.0;
constexpr double Tolerance = 1e-12;

// A calibration that passes the sensors through: identity matrices, no
// offsets or temperature terms, magnetometer axes in order.
CALIBRATION_RECORD_TYPE IdentityCalibration(int16_t flags = CALIBRATION_LINEAR)
{
    CALIBRATION_RECORD_TYPE r;
    FillCalibration(r, 0);
    for (int i = 0; i < 3; ++i) {
        r.AccelMatrix[i][i] = 1.0;
        r.MagMatrix[i][i] = 1.0;
        r.MagGain[i] = 1.0;
        r.MagAxisMap[i] = static_cast<int16_t>(i);
        r.MagAxisSign[i] = 1.0;
    }
    r.MagScale = 50000.0;
    r.TempScale = 1.0;
    r.Flags = flags;
    return r;
}

// Wraps an angle into (-pi, pi].
double Wrap(double a)
{
    a = std::remainder(a, 2 * Pi);
    return a <= -Pi ? a + 2 * Pi : a;
}

// A reading built from a known orientation: the tool's up direction D and
// the earth field expressed in the tool frame.
struct Orientation {
    const char *name;
    double inclination; // angle of the tangent from straight up (degrees): 180 is straight down
    double azimuth;     // degrees clockwise from north
    double toolface;    // gravity toolface (degrees)
    double dipDown;     // field dip below the horizontal (degrees)
    double field;       // nT
};

struct Reading {
    double raw[7];
    StationVector up;    // world up in the tool frame
    StationVector field; // unit field in the tool frame
};

Reading Build(const Orientation &o)
{
    const double theta = o.inclination * Deg;
    const double phi = o.toolface * Deg + Pi / 2;
    const double psi = Pi - o.azimuth * Deg;
    const StationVector up{std::sin(phi) * std::sin(theta), std::cos(phi) * std::sin(theta), std::cos(theta)};
    const StationVector u1{std::cos(phi), -std::sin(phi), 0.0};
    const StationVector u2{std::sin(phi) * std::cos(theta), std::cos(phi) * std::cos(theta), -std::sin(theta)};
    const double dip = -o.dipDown * Deg;
    Reading r{};
    for (int i = 0; i < 3; ++i) {
        r.up[i] = up[i];
        r.field[i] = std::cos(dip) * (std::sin(psi) * u1[i] + std::cos(psi) * u2[i]) + std::sin(dip) * up[i];
        r.raw[i] = -up[i]; // the accelerometers read the direction of gravity
        r.raw[3 + i] = r.field[i] * o.field / 50000.0;
    }
    r.raw[6] = 20.0;
    return r;
}

// The toolface of the horizontal field in the tool's cross-section, from the
// built vectors (sign by whether the tool points up or down).
double ExpectedMagToolface(const Reading &r, double inclination)
{
    const double k = r.field[0] * r.up[0] + r.field[1] * r.up[1] + r.field[2] * r.up[2];
    const double hx = r.field[0] - k * r.up[0];
    const double hy = r.field[1] - k * r.up[1];
    const double a = std::atan2(hy, hx);
    return std::cos(inclination * Deg) > 0 ? a : -a;
}

ResultType Station(const Reading &reading)
{
    ResultType s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.RawAverage, reading.raw, sizeof reading.raw);
    return s;
}

const Orientation Orientations[] = {
    {"down, north-east quadrant", 150, 30, 0, 60, 52000},
    {"down, south-east quadrant", 120, 135, 90, 45, 48000},
    {"down, south-west quadrant", 100, -150, 180, 70, 55000},
    {"down, north-west quadrant", 135, -60, -90, -30, 40000}, // southern hemisphere: dip upwards
    {"horizontal", 90, 45, 30, 60, 50000},
    {"horizontal, heading west", 90, -90, -135, 10, 50000},
    {"pointing up", 30, 100, 60, 60, 50000},
    {"nearly straight down", 179, 10, 45, 65, 50000},
};

} // namespace

TEST(StationMath, KnownOrientations)
{
    const CALIBRATION_RECORD_TYPE cal = IdentityCalibration();
    const TProcessShot shot;
    for (const Orientation &o : Orientations) {
        SCOPED_TRACE(o.name);
        const Reading reading = Build(o);
        ResultType s = Station(reading);
        ASSERT_TRUE(shot.ProcessStation(cal, s, false));
        EXPECT_NEAR(s.Inclination, o.inclination * Deg, Tolerance);
        EXPECT_NEAR(s.MagAzimuth, Wrap(o.azimuth * Deg), Tolerance);
        EXPECT_NEAR(Wrap(s.GravToolface - o.toolface * Deg), 0.0, Tolerance);
        EXPECT_NEAR(Wrap(s.MagToolface - ExpectedMagToolface(reading, o.inclination)), 0.0, Tolerance);
        EXPECT_NEAR(s.MagDip, -o.dipDown * Deg, Tolerance);
        EXPECT_NEAR(s.TotalField, o.field, 1e-8);
        EXPECT_NEAR(s.TotalGravity, 1.0, Tolerance);
        const double sinI = std::sin(o.inclination * Deg);
        EXPECT_NEAR(s.MagTangent[0], sinI * std::sin(o.azimuth * Deg), Tolerance);
        EXPECT_NEAR(s.MagTangent[1], sinI * std::cos(o.azimuth * Deg), Tolerance);
        EXPECT_NEAR(s.MagTangent[2], std::cos(o.inclination * Deg), Tolerance);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.Gravity[i], reading.raw[i], Tolerance);
            EXPECT_NEAR(s.MagField[i], reading.field[i] * o.field, 1e-8);
        }
        EXPECT_EQ(s.Temperature, 20.0);
    }
}

TEST(StationMath, StraightDownAndStraightUp)
{
    const CALIBRATION_RECORD_TYPE cal = IdentityCalibration();
    const TProcessShot shot;
    // Gravity exactly along the tool axis: no toolface direction exists.
    for (const double gz : {1.0, -1.0}) {
        SCOPED_TRACE(gz);
        ResultType s{};
        const double raw[7] = {0.0, 0.0, gz, 0.3, -0.4, 0.8660254037844386 * gz, 0.0};
        std::memcpy(s.RawAverage, raw, sizeof raw);
        ASSERT_TRUE(shot.ProcessStation(cal, s, false));
        EXPECT_EQ(s.Inclination, gz > 0 ? Pi : 0.0);
        EXPECT_TRUE(std::isfinite(s.MagAzimuth));
        EXPECT_TRUE(std::isfinite(s.GravToolface));
        // The horizontal field (0.3, -0.4) in the tool's cross-section.
        EXPECT_NEAR(s.MagToolface, gz > 0 ? -std::atan2(-0.4, 0.3) : std::atan2(-0.4, 0.3), Tolerance);
        EXPECT_NEAR(s.MagDip, -60 * Deg, 1e-12);
        EXPECT_NEAR(s.TotalField, 50000.0 * std::sqrt(0.25 + 0.75), 1e-8);
    }
}

TEST(StationMath, RAxisConventionNegatesYAndZUnlessTheSourceDidItself)
{
    const TProcessShot shot;
    for (const Orientation &o : Orientations) {
        SCOPED_TRACE(o.name);
        const Reading reading = Build(o);
        ResultType plain = Station(reading);
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(), plain, false));

        Reading flipped = reading;
        for (int i : {1, 2, 4, 5})
            flipped.raw[i] = -reading.raw[i];
        ResultType r = Station(flipped);
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(CALIBRATION_LINEAR | CALIBRATION_R_AXES), r, false));
        ResultType applied = Station(reading); // bit 4: the tool already applied the axes
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(CALIBRATION_LINEAR | CALIBRATION_R_AXES
                                                            | CALIBRATION_NO_NEGATION),
                                        applied, false));
        for (const ResultType *other : {&r, &applied}) {
            EXPECT_NEAR(other->Inclination, plain.Inclination, Tolerance);
            EXPECT_NEAR(other->MagAzimuth, plain.MagAzimuth, Tolerance);
            EXPECT_NEAR(other->GravToolface, plain.GravToolface, Tolerance);
            EXPECT_NEAR(other->MagToolface, plain.MagToolface, Tolerance);
            EXPECT_NEAR(other->MagDip, plain.MagDip, Tolerance);
            EXPECT_NEAR(other->MagField[2], plain.MagField[2], 1e-9);
        }
    }
}

TEST(StationMath, IgnoreZRebuildsTheAxialAccelerometer)
{
    const TProcessShot shot;
    for (const Orientation &o : Orientations) {
        if (o.inclination <= 90)
            continue; // the rebuilt value is never negative: only tools pointing down
        SCOPED_TRACE(o.name);
        const Reading reading = Build(o);
        ResultType clean = Station(reading);
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(), clean, false));

        Reading broken = reading;
        broken.raw[2] = 3.7; // a failed z accelerometer
        ResultType s = Station(broken);
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(), s, true));
        EXPECT_NEAR(s.Inclination, clean.Inclination, 1e-9);
        EXPECT_NEAR(s.MagAzimuth, clean.MagAzimuth, 1e-9);
        EXPECT_NEAR(s.GravToolface, clean.GravToolface, 1e-9);

        // With the "R" convention the z value is negated first and still rebuilt non-negative.
        broken.raw[1] = -reading.raw[1];
        broken.raw[4] = -reading.raw[4];
        broken.raw[5] = -reading.raw[5];
        ResultType r = Station(broken);
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(CALIBRATION_LINEAR | CALIBRATION_R_AXES), r, true));
        EXPECT_NEAR(r.Inclination, clean.Inclination, 1e-9);
        EXPECT_NEAR(r.MagAzimuth, clean.MagAzimuth, 1e-9);
        EXPECT_GE(r.Gravity[2], 0.0);
    }
}

TEST(StationMath, AngleConventions)
{
    const Reading reading = Build({"tilted", 120, 40, 10, 60, 50000});
    struct Case {
        AngleConventions conventions;
        double inclination; // degrees
        double dip;         // degrees
    } cases[] = {
        {{}, 120, -60},
        {{.ZeroAngleStraightDown = true}, 60, -60},
        {{.ZeroAngleHorizontal = true}, -30, -60},
        {{.ZeroAngleHorizontal = true, .ZeroAngleStraightDown = true}, -30, -60},
        {{.ZeroAngleHorizontal = true, .DipAnglePositiveDown = true}, 30, 60},
        {{.DipAnglePositiveDown = true}, 120, 60},
    };
    for (const Case &c : cases) {
        TProcessShot shot;
        shot.Conventions = c.conventions;
        ResultType s = Station(reading);
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(), s, false));
        EXPECT_NEAR(s.Inclination, c.inclination * Deg, Tolerance) << c.inclination;
        EXPECT_NEAR(s.MagDip, c.dip * Deg, Tolerance) << c.dip;
    }
}

TEST(StationMath, AzimuthOffsetIsAddedAndNotWrappedBeyondHalfTurn)
{
    for (const auto &[azimuth, offset, expected] :
         {std::tuple{40.0, 10.0, 50.0}, {175.0, 10.0, -175.0}, {-170.0, -15.0, 175.0}, {0.0, -5.0, -5.0}}) {
        TProcessShot shot;
        shot.AzimuthOffset = offset;
        ResultType s = Station(Build({"", 110, azimuth, 0, 60, 50000}));
        ASSERT_TRUE(shot.ProcessStation(IdentityCalibration(), s, false));
        EXPECT_NEAR(s.MagAzimuth, expected * Deg, Tolerance) << azimuth << " + " << offset;
        EXPECT_NEAR(s.Inclination, 110 * Deg, Tolerance);
    }
}

TEST(StationMath, FixedAzimuthKeepsItsValueAndRebuildsTheTangent)
{
    ResultType s = Station(Build({"", 120, 40, 0, 60, 50000}));
    s.AzimuthFixed = 1;
    s.MagAzimuth = 1.0;
    ASSERT_TRUE(TProcessShot().ProcessStation(IdentityCalibration(), s, false));
    EXPECT_EQ(s.MagAzimuth, 1.0);
    const double horizontal = std::sin(120 * Deg);
    EXPECT_NEAR(s.MagTangent[0], std::sin(1.0) * horizontal, Tolerance);
    EXPECT_NEAR(s.MagTangent[1], std::cos(1.0) * horizontal, Tolerance);
    EXPECT_NEAR(s.MagTangent[2], std::cos(120 * Deg), Tolerance);
}

TEST(StationMath, CalibrateSampleAppliesEveryTerm)
{
    CALIBRATION_RECORD_TYPE r = IdentityCalibration(0);
    r.TempScale = 2.0;
    r.TempOffset = 10.0;        // T = 2 * 5 + 10 = 20
    r.MagRefTemperature = 15.0; // dT = 5
    r.MagGain[0] = 2.0;
    r.MagGainTempCo[0] = 0.1;
    r.MagBias[0] = 1.0;
    r.MagBiasTempCo[0] = 0.2;  // u0 = (0.1*5 + 2) * 4 + 1 + 5*0.2 = 12
    r.MagMatrix[0][1] = 2.0;   // applied transposed: m1 = 2*u0 + u1
    r.AccelTempPoly[1][2] = 0.1;
    r.AccelTempPoly[1][3] = 0.5; // P1(5) = 1 (in the raw temperature)
    r.AccelTempPoly[2][0] = 0.01; // P2(5) = 1.25
    r.AccelOffset[1] = 0.5;
    r.AccelMatrix[0][1] = 0.5;
    r.AccelQuadratic[0][1] = 0.25;
    r.AccelCubic[2][2] = 2.0;
    const double raw[7] = {0.3, 2.5, 1.5, 4.0, 3.0, -1.0, 5.0};
    const CalibratedSample s = TProcessShot::CalibrateSample(r, raw);
    EXPECT_DOUBLE_EQ(s.Temperature, 20.0);
    EXPECT_DOUBLE_EQ(s.Mag[0], 12.0);
    EXPECT_DOUBLE_EQ(s.Mag[1], 2 * 12.0 + 3.0);
    EXPECT_DOUBLE_EQ(s.Mag[2], -1.0);
    // g = (0.3, 2.5 - 1 - 0.5, 1.5 - 1.25) = (0.3, 1.0, 0.25)
    EXPECT_DOUBLE_EQ(s.Accel[0], 0.3 + 0.5 * 1.0 + 0.25 * 1.0);
    EXPECT_DOUBLE_EQ(s.Accel[1], 1.0);
    EXPECT_DOUBLE_EQ(s.Accel[2], 0.25 + 2.0 * 0.25 * 0.25 * 0.25);

    r.Flags = CALIBRATION_LINEAR; // higher-order terms off
    const CalibratedSample linear = TProcessShot::CalibrateSample(r, raw);
    EXPECT_DOUBLE_EQ(linear.Accel[0], 0.3 + 0.5 * 1.0);
    EXPECT_DOUBLE_EQ(linear.Accel[2], 0.25);

    r.MagAxisMap[0] = 2;
    r.MagAxisMap[1] = 0;
    r.MagAxisMap[2] = 1;
    r.MagAxisSign[0] = -1.0;
    const StationVector mapped = TProcessShot::MapAxes(r, {1.0, 2.0, 3.0});
    EXPECT_EQ(mapped, (StationVector{-3.0, 1.0, 2.0}));
}

TEST(StationMath, GravityOffUnitLengthIsBlendedTowardsTheOtherAxes)
{
    // Hand-computed: G = (0, 0.36*sqrt(0.19) + 0.64*0.6, 0.81*0.8 + 0.19*0.9).
    TProcessShot shot;
    StationVector a{0.0, 0.6, 0.9};
    StationVector m{0.0, 1.0, 0.0};
    StationAngles angles;
    shot.ComputeStationAngles(IdentityCalibration(), m, false, a, angles);
    EXPECT_NEAR(angles.TotalGravity, 0.9815069220290872, 1e-15);
    EXPECT_NEAR(angles.Gravity[1], 0.5409203619674642 / 0.9815069220290872, 1e-15);
    EXPECT_NEAR(angles.Gravity[2], 0.819 / 0.9815069220290872, 1e-15);
    EXPECT_EQ(m, (StationVector{0.0, 1.0, 0.0}));
}

TEST(StationMath, RecordWithAnAxisMapOutsideXToZIsRefused)
{
    for (const int16_t bad : {int16_t(-1), int16_t(3), int16_t(0x7FFF), int16_t(-32768)}) {
        CALIBRATION_RECORD_TYPE r = IdentityCalibration();
        r.MagAxisMap[1] = bad;
        ResultType s = Station(Build(Orientations[0]));
        const ResultType before = s;
        EXPECT_FALSE(TProcessShot().ProcessStation(r, s, false));
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
}

TEST(MinimumCurvature, StepsAlongCircularArcs)
{
    const StationVector down{0.0, 0.0, -1.0};
    struct Case {
        const char *name;
        StationVector t2;
        double length;
        StationVector expected;
    } cases[] = {
        {"straight", down, 10.0, {0.0, 0.0, -10.0}},
        {"quarter turn to east", {1.0, 0.0, 0.0}, Pi / 2 * 100, {100.0, 0.0, -100.0}},
        {"one radian towards north", {0.0, std::sin(1.0), -std::cos(1.0)}, 50.0,
         {0.0, 50.0 * (1 - std::cos(1.0)), -50.0 * std::sin(1.0)}},
        {"reversal", {0.0, 0.0, 1.0}, 10.0, {0.0, 0.0, 0.0}},
        {"within 1e-7 of parallel", {0.0, 1e-5, -std::sqrt(1 - 1e-10)}, 10.0, {0.0, 5e-5, -10.0}},
    };
    for (const Case &c : cases) {
        const StationVector step = TProcessShot::MinimumCurvatureStep(down, c.length, c.t2);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(step[i], c.expected[i], 1e-9) << c.name << " component " << i;
    }
}
