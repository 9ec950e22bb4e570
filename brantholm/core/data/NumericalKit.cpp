#include "brantholm/core/data/NumericalKit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

double NormalizeVector(std::span<double, 3> v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0)
        for (double &c : v)
            c /= length;
    return length;
}

Vector3 ToWorldFrame(const double (&m)[3][3], std::span<const double, 3> v)
{
    Vector3 out;
    for (int i = 0; i < 3; ++i)
        out[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
    NormalizeVector(out);
    return out;
}

Vector3 QuatRotate(const Quaternion &q, std::span<const double, 3> v, bool flag)
{
    const auto [w, x, y, z] = q;
    // The diagonal is built as 2(w^2 + x^2) - 1, not 1 - 2(y^2 + z^2): the two
    // differ for a quaternion that is not exactly of unit length.
    const double r[3][3] = {
        {2 * (w * w + x * x) - 1, 2 * (x * y - w * z), 2 * (x * z + w * y)},
        {2 * (x * y + w * z), 2 * (w * w + y * y) - 1, 2 * (y * z - w * x)},
        {2 * (x * z - w * y), 2 * (y * z + w * x), 2 * (w * w + z * z) - 1},
    };
    Vector3 out;
    for (int i = 0; i < 3; ++i)
        out[i] = flag ? r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2]
                      : r[0][i] * v[0] + r[1][i] * v[1] + r[2][i] * v[2];
    return out;
}

Quaternion QuatFromAxisAngle(std::span<const double, 3> axis, double angle)
{
    const double s = std::sin(angle / 2);
    return {std::cos(angle / 2), axis[0] * s, axis[1] * s, axis[2] * s};
}

double QuatToAxisAngle(const Quaternion &q, std::span<double, 3> axis)
{
    const double a = std::acos(std::clamp(q[0], -1.0, 1.0));
    const double s = std::sin(a);
    if (std::fabs(s) < 1e-40) {
        axis[0] = 0.0;
        axis[1] = 0.0;
        axis[2] = 1.0;
        return 0.0;
    }
    for (int i = 0; i < 3; ++i)
        axis[i] = q[i + 1] / s;
    return 2 * a;
}

double QuatFromRotationVector(std::span<const double, 3> v, Quaternion &q)
{
    const double n = std::sqrt(std::max(0.0, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    if (n < 1e-50) {
        q = {1.0, 0.0, 0.0, 0.0};
        return n;
    }
    const double s = std::sin(n / 2) / n;
    q = {std::cos(n / 2), v[0] * s, v[1] * s, v[2] * s};
    return n;
}

Quaternion QuatMultiply(const Quaternion &a, const Quaternion &b)
{
    return {
        a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
        a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
        a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
        a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0],
    };
}

double WrapAngle(double x, double period)
{
    double r = std::fmod(x, period);
    if (r < 0)
        r += period;
    // A tiny negative remainder plus the period can round up to the period.
    return r >= period ? 0.0 : r;
}

void ThrowDecode24OutOfRange(std::size_t bufferSize, int sampleIndex)
{
    throw std::out_of_range("Decode24: sample " + std::to_string(sampleIndex) + " outside a buffer of " +
                            std::to_string(bufferSize) + " bytes");
}
