/*
 * Provides small vector and matrix helpers on row-major std::array types, conversions between
 * rotation vectors and matrices, and the tool orientation, gravity, magnetic field and
 * earth-rotation models. It also computes minimum-curvature path increments. All functions are
 * free and stateless and work on plain value types.
 */
#include "toolsim/survey/Physics.h"

#include <cmath>

namespace toolsim {

Vec3 Add(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Scale(const Vec3 &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3 &a, const Vec3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec3 &a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalized(const Vec3 &a)
{
    const double n = Norm(a);
    // A zero vector comes back unchanged.
    return n > 0 ? Scale(a, 1.0 / n) : a;
}

Vec3 Mul(const Mat3 &m, const Vec3 &v) { return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)}; }

Vec3 MulTransposed(const Mat3 &m, const Vec3 &v)
{
    // The rows weighted by v's components give m^T v.
    return Add(Add(Scale(m[0], v[0]), Scale(m[1], v[1])), Scale(m[2], v[2]));
}

Mat3 Transposed(const Mat3 &m)
{
    Mat3 t {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = m[j][i];
    return t;
}

Mat3 Mul(const Mat3 &a, const Mat3 &b)
{
    Mat3 out {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

Mat3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

bool Inverse(const Mat3 &m, Mat3 *out)
{
    const Vec3 c0 = Cross(m[1], m[2]);
    // Scalar triple product m0 · (m1 × m2).
    const double det = Dot(m[0], c0);
    if (std::fabs(det) < 1e-300)
        return false;
    const Vec3 c1 = Cross(m[2], m[0]);
    const Vec3 c2 = Cross(m[0], m[1]);
    // The columns of the inverse are the cross products over the determinant.
    for (int i = 0; i < 3; ++i) {
        (*out)[i][0] = c0[i] / det;
        (*out)[i][1] = c1[i] / det;
        (*out)[i][2] = c2[i] / det;
    }
    return true;
}

Mat3 RotationMatrix(const Vec3 &v)
{
    const double angle = Norm(v);
    // A zero vector has no axis; the identity avoids dividing by zero.
    if (angle < 1e-300)
        return Identity();
    const Vec3 u = Scale(v, 1.0 / angle);
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    // Rodrigues: c I + s [u]x + (1 - c) u u^T.
    return {{{c + u[0] * u[0] * k, u[0] * u[1] * k - u[2] * s, u[0] * u[2] * k + u[1] * s},
             {u[1] * u[0] * k + u[2] * s, c + u[1] * u[1] * k, u[1] * u[2] * k - u[0] * s},
             {u[2] * u[0] * k - u[1] * s, u[2] * u[1] * k + u[0] * s, c + u[2] * u[2] * k}}};
}

Vec3 RotationVector(const Mat3 &r)
{
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // Clamped because rounding can push the cosine past ±1 and make acos return NaN.
    const double c = std::fmax(-1.0, std::fmin(1.0, (trace - 1.0) / 2.0));
    const double angle = std::acos(c);
    // The antisymmetric part equals 2 sin(angle) times the axis.
    const Vec3 w = {r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]};
    if (angle < 1e-12)
        return Scale(w, 0.5);
    if (kPi - angle > 1e-6)
        return Scale(w, angle / (2.0 * std::sin(angle)));
    // Near a half turn: the axis from the symmetric part, its sign from w.
    Vec3 axis {};
    // The largest diagonal gives the largest axis component, so the divisions stay well
    // conditioned. For a half turn about z, diag(-1, -1, 1) picks i = 2 and axis (0, 0, 1).
    const int i = (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) ? 0 : (r[1][1] >= r[2][2] ? 1 : 2);
    axis[i] = std::sqrt(std::fmax(0.0, (r[i][i] + 1.0) / 2.0));
    for (int j = 0; j < 3; ++j)
        if (j != i)
            axis[j] = (r[i][j] + r[j][i]) / (4.0 * axis[i]);
    if (Dot(axis, w) < 0)
        axis = Scale(axis, -1.0);
    return Scale(Normalized(axis), angle);
}

Vec3 Tangent(double inclination, double azimuth)
{
    return {std::sin(inclination) * std::sin(azimuth), std::sin(inclination) * std::cos(azimuth),
            -std::cos(inclination)};
}

Mat3 OrientationFromAngles(double inclination, double azimuth, double toolface)
{
    const double si = std::sin(inclination), ci = std::cos(inclination);
    const double sa = std::sin(azimuth), ca = std::cos(azimuth);
    const double st = std::sin(toolface), ct = std::cos(toolface);
    const Vec3 t = Tangent(inclination, azimuth);
    // Orthogonal to the tangent: sI cI (sA² + cA²) - sI cI = 0. At I = 0 it is horizontal towards
    // the azimuth.
    const Vec3 highSide = {ci * sa, ci * ca, si}; // perpendicular to the hole, upwards
    const Vec3 side = {ca, -sa, 0.0};             // t x highSide: horizontal, to the right looking down-hole
    const Vec3 x = Add(Scale(highSide, ct), Scale(side, st));
    const Vec3 y = Add(Scale(highSide, -st), Scale(side, ct));
    return {x, y, t};
}

Vec3 GravityInTool(const Mat3 &orientation)
{
    // Each row's dot with world down: a straight-down tool has z row (0, 0, -1) and reads 1 on z.
    return Mul(orientation, Vec3 {0, 0, -1});
}

Vec3 EarthField(double totalField, double dip, double declination)
{
    const double horizontal = totalField * std::cos(dip);
    // For example, a dip of 90° gives (0, 0, -F).
    return {horizontal * std::sin(declination), horizontal * std::cos(declination), -totalField * std::sin(dip)};
}

Vec3 EarthRotation(double latitude)
{
    // At the equator (0, rate, 0), at the north pole (0, 0, rate).
    return {0.0, kEarthRate * std::cos(latitude), kEarthRate * std::sin(latitude)};
}

Vec3 MinimumCurvatureIncrement(const Vec3 &t1, double length, const Vec3 &t2)
{
    const double k = Dot(t1, t2);
    double factor;
    // For nearly equal or opposite tangents, L/2 is used. For equal tangents this is the limit of
    // tan(β/2)/β times L, and the increment is L · t1.
    if (std::fabs(std::fabs(k) - 1.0) < 1e-7) {
        factor = length / 2.0;
    } else {
        const double beta = std::acos(k);
        // For example, β = 90° gives factor 2L/π.
        factor = std::tan(beta / 2.0) * length / beta;
    }
    return Scale(Add(t1, t2), factor);
}

} // namespace toolsim
