/*
 * Turns the averaged raw readings of one station into calibrated magnetic and gravity vectors and
 * then into inclination, azimuth, toolfaces, dip and field strengths, and gives the
 * minimum-curvature displacement between two tangents. ProcessStation drives the path: it checks
 * the axis map, calibrates the sample, maps and signs the magnetometer axes, applies the "R"
 * negation, and hands both vectors to ComputeStationAngles. That step normalizes the vectors in
 * place, so any value needing their raw length is taken before the call. The object's Conventions
 * and AzimuthOffset steer the angles.
 */
#include "lib/common/NQ5Proc.h"

#include "lib/common/Dialogs.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double HalfPi = 1.5707963267948966;
constexpr double Pi = 3.141592653589793;
constexpr double DegreesToRadians = 0.017453292519943295;

// Divides by the length unless it is 0 (a zero vector stays zero); returns the length.
double Normalize(StationVector &v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0)
        for (double &c : v)
            c /= length;
    return length;
}

// acos of a value that rounding may have pushed just outside [-1, 1].
double SafeAcos(double x)
{
    return std::acos(std::clamp(x, -1.0, 1.0));
}

} // namespace

// raw holds accelerometer x, y, z in 0 to 2, magnetometer x, y, z in 3 to 5 and the temperature
// reading in 6.
CalibratedSample TProcessShot::CalibrateSample(const CALIBRATION_RECORD_TYPE &record, const double (&raw)[7])
{
    CalibratedSample s;
    s.Temperature = raw[6] * record.TempScale + record.TempOffset;
    // Example: raw[6] 1000, TempScale 0.01 and TempOffset 5 give 15 degrees C; with
    // MagRefTemperature 25, dT is -10 and shifts every gain and bias by -10 times its coefficient.
    const double dT = s.Temperature - record.MagRefTemperature;

    double u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = (record.MagGainTempCo[i] * dT + record.MagGain[i]) * raw[3 + i] + record.MagBias[i]
               + dT * record.MagBiasTempCo[i];
    for (int j = 0; j < 3; ++j)
        s.Mag[j] = record.MagMatrix[0][j] * u[0] + record.MagMatrix[1][j] * u[1] + record.MagMatrix[2][j] * u[2];

    // The temperature polynomial takes the raw temperature value, not degrees.
    const double x = raw[6];
    double g[3];
    for (int i = 0; i < 3; ++i) {
        const double poly = ((record.AccelTempPoly[i][0] * x + record.AccelTempPoly[i][1]) * x
                             + record.AccelTempPoly[i][2]) * x
                            + record.AccelTempPoly[i][3];
        g[i] = raw[i] - poly - record.AccelOffset[i];
    }
    // With the linear flag the quadratic and cubic matrices are never read.
    const bool linear = record.Flags & CALIBRATION_LINEAR;
    for (int i = 0; i < 3; ++i) {
        double a = 0;
        for (int j = 0; j < 3; ++j) {
            a += record.AccelMatrix[i][j] * g[j];
            if (!linear)
                a += record.AccelQuadratic[i][j] * g[j] * g[j] + record.AccelCubic[i][j] * g[j] * g[j] * g[j];
        }
        s.Accel[i] = a;
    }
    return s;
}

StationVector TProcessShot::MapAxes(const CALIBRATION_RECORD_TYPE &record, const StationVector &m)
{
    StationVector mapped;
    // The map entries are used as indexes into m, which is why ProcessStation refuses a record
    // failing MagAxisMapValid before calling this.
    for (int i = 0; i < 3; ++i)
        mapped[i] = m[record.MagAxisMap[i]] * record.MagAxisSign[i];
    return mapped;
}

StationVector TProcessShot::ComputeStationAngles(const CALIBRATION_RECORD_TYPE &record, StationVector &m,
                                                 bool ignoreZ, StationVector &a, StationAngles &angles) const
{
    // Rebuilds z from x and y as if gravity had unit length; the result is never negative.
    if (ignoreZ)
        a[2] = std::sqrt(std::max(0.0, 1.0 - a[0] * a[0] - a[1] * a[1]));

    // Each component leans towards the value the other two imply, the more so
    // the larger it is.
    StationVector G;
    for (int i = 0; i < 3; ++i) {
        const double aj = a[(i + 1) % 3];
        const double ak = a[(i + 2) % 3];
        const double rest = 1.0 - aj * aj - ak * ak;
        // e is the size the other two components imply, with a[i]'s sign. Example: a = (0.6, 0,
        // 0.8) gives e 0.6 for x and G[0] = 0.36*0.6 + 0.64*0.6 = 0.6, so a consistent unit vector
        // stays unchanged.
        const double e = rest < 0.0 ? 0.0 : std::copysign(std::sqrt(rest), a[i] >= 0.0 ? 1.0 : -1.0);
        G[i] = a[i] * a[i] * e + (1.0 - a[i] * a[i]) * a[i];
    }
    // Normalize returns the length measured before scaling, so TotalGravity and TotalField are
    // magnitudes while G and the caller's m become unit vectors.
    angles.TotalGravity = Normalize(G);
    angles.Gravity = G;
    angles.TotalField = Normalize(m) * record.MagScale;

    const StationVector &g = G;
    const double theta = SafeAcos(-g[2]);
    const double phi = (g[0] == 0.0 && g[1] == 0.0) ? 0.0 : std::atan2(-g[0], -g[1]);
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double p = m[0] * cosPhi - m[1] * sinPhi;
    const double q = (m[0] * sinPhi + m[1] * cosPhi) * cosTheta - m[2] * sinTheta;
    const double delta = AzimuthOffset * DegreesToRadians;
    // A field with no horizontal part gives no direction, so the azimuth is just the negated
    // offset.
    const double psi = (p == 0.0 && q == 0.0) ? -delta : std::atan2(p, q) - delta;
    const double sinPsi = std::sin(psi);
    const double cosPsi = std::cos(psi);

    // H: horizontal field direction, D: up, both in the tool frame; t: tangent in the world frame.
    const double Hx = cosPhi * sinPsi + cosTheta * cosPsi * sinPhi;
    const double Hy = -sinPhi * sinPsi + cosTheta * cosPsi * cosPhi;
    const StationVector D{sinPhi * sinTheta, cosPhi * sinTheta, cosTheta};
    const StationVector t{sinTheta * sinPsi, -sinTheta * cosPsi, cosTheta};

    const double k = D[0] * m[0] + D[1] * m[1] + D[2] * m[2];
    // The dot product is clamped by hand so rounding past 1 or -1 still yields 0 or pi.
    const double nu = k > 1.0 ? 0.0 : (k < -1.0 ? Pi : std::acos(k));
    angles.MagDip = Conventions.DipAnglePositiveDown ? nu - HalfPi : HalfPi - nu;
    angles.GravToolface = -std::atan2(D[1], D[0]);
    angles.MagToolface = t[2] > 0.0 ? std::atan2(Hy, Hx) : -std::atan2(Hy, Hx);
    return t;
}

bool TProcessShot::ProcessStation(const CALIBRATION_RECORD_TYPE &record, ResultType &station, bool ignoreZ) const
{
    if (!MagAxisMapValid(record)) {
        LogToFile(QStringLiteral("BAD DATA: calibration magnetometer axis map out of range; station not computed"),
                  QStringLiteral("lib/common/NQ5Proc"), __LINE__, MaxLogSize);
        return false;
    }
    const CalibratedSample sample = CalibrateSample(record, station.RawAverage);
    StationVector m = MapAxes(record, sample.Mag);
    StationVector a = sample.Accel;
    if (UsesRAxes(record)) {
        m[1] = -m[1];
        m[2] = -m[2];
        a[1] = -a[1];
        a[2] = -a[2];
    }
    // Stored here because ComputeStationAngles normalizes m in place.
    for (int i = 0; i < 3; ++i)
        station.MagField[i] = m[i] * record.MagScale;

    StationAngles angles;
    const StationVector t = ComputeStationAngles(record, m, ignoreZ, a, angles);
    for (int i = 0; i < 3; ++i)
        station.Gravity[i] = angles.Gravity[i];
    station.TotalGravity = angles.TotalGravity;
    station.TotalField = angles.TotalField;
    station.MagDip = angles.MagDip;
    station.GravToolface = angles.GravToolface;
    station.MagToolface = angles.MagToolface;

    const double azimuth = std::atan2(t[0], t[1]);
    const double i0 = SafeAcos(t[2]);
    double inclination = i0;
    // Example: i0 1.0 radian with the zero angle horizontal and dip positive down gives 1.0 -
    // 1.5708 = -0.5708.
    if (Conventions.ZeroAngleHorizontal)
        inclination = Conventions.DipAnglePositiveDown ? i0 - HalfPi : HalfPi - i0;
    else if (Conventions.ZeroAngleStraightDown)
        inclination = Pi - i0;
    station.Inclination = inclination;

    // A fixed azimuth keeps the stored MagAzimuth and rebuilds the horizontal tangent with length
    // sqrt(1 - t[2]^2), so the tangent stays a unit vector.
    if (station.AzimuthFixed == 0) {
        station.MagAzimuth = azimuth;
        station.MagTangent[0] = t[0];
        station.MagTangent[1] = t[1];
    } else {
        const double s = std::sqrt(std::max(0.0, 1.0 - t[2] * t[2]));
        station.MagTangent[0] = std::sin(station.MagAzimuth) * s;
        station.MagTangent[1] = std::cos(station.MagAzimuth) * s;
    }
    station.MagTangent[2] = t[2];
    station.Temperature = sample.Temperature;
    return true;
}

StationVector TProcessShot::MinimumCurvatureStep(const StationVector &t1, double courseLength,
                                                 const StationVector &t2)
{
    const double k = t1[0] * t2[0] + t1[1] * t2[1] + t1[2] * t2[2];
    double f;
    // Within 1e-7 of parallel or opposite, f is taken as L/2, the limit of tan(beta/2)*L/beta as
    // beta goes to 0; two equal unit tangents then give a step of L along them.
    if (std::fabs(std::fabs(k) - 1.0) < 1e-7) {
        f = courseLength / 2.0;
    } else {
        const double beta = SafeAcos(k);
        f = std::tan(beta / 2.0) * courseLength / beta;
    }
    return {(t1[0] + t2[0]) * f, (t1[1] + t2[1]) * f, (t1[2] + t2[2]) * f};
}
