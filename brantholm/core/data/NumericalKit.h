#pragma once
// Vector, quaternion and angle routines shared by the station math, the
// alignment fits and the reference propagation; the signed 24-bit sample
// decoder. Doubles throughout, angles in radians. Nothing here allocates.
//
// Frames: world x east, y north, z up. An orientation holds the tool's x, y
// and z axes as rows in the world frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using Vector3 = std::array<double, 3>;
// (w, x, y, z); a rotation by angle A about unit axis u is (cos(A/2), u sin(A/2)).
using Quaternion = std::array<double, 4>;

// Divides v by its length unless the length is 0; returns the length before.
double NormalizeVector(std::span<double, 3> v);

// M transposed times v, normalised: a tool-frame vector in the world frame.
Vector3 ToWorldFrame(const double (&m)[3][3], std::span<const double, 3> v);

// Rotates v by q (flag set) or by the conjugate of q (flag clear).
Vector3 QuatRotate(const Quaternion &q, std::span<const double, 3> v, bool flag);

// The quaternion of a rotation by angle about the unit axis.
Quaternion QuatFromAxisAngle(std::span<const double, 3> axis, double angle);

// The same construction; it stands where the R4 fit used a separate cosine
// and sine library.
inline Quaternion QuatFromAxisAngleC4(std::span<const double, 3> axis, double angle)
{
    return QuatFromAxisAngle(axis, angle);
}

// Writes the unit axis of q and returns its angle in [0, 2 pi]. A w slightly
// outside [-1, 1] (rounding) is clamped; a rotation of (nearly) no angle gives
// axis (0, 0, 1) and angle 0.
double QuatToAxisAngle(const Quaternion &q, std::span<double, 3> axis);

// Writes the quaternion of the rotation vector v (direction = axis, length =
// angle) and returns the length; a length below 1e-50 gives (1, 0, 0, 0).
double QuatFromRotationVector(std::span<const double, 3> v, Quaternion &q);

// The Hamilton product a b.
Quaternion QuatMultiply(const Quaternion &a, const Quaternion &b);

// x wrapped into [0, period) for every finite x; period must be positive.
double WrapAngle(double x, double period);

// The signed 24-bit little-endian value at bytes 3 i .. 3 i + 2 of buffer.
// std::out_of_range when those bytes lie outside the buffer.
// (Inline: every sample of every gyro channel goes through it.)
[[noreturn]] void ThrowDecode24OutOfRange(std::size_t bufferSize, int sampleIndex);
inline int32_t Decode24(std::span<const uint8_t> buffer, int sampleIndex)
{
    const long long offset = 3LL * sampleIndex;
    if (sampleIndex < 0 || offset + 3 > static_cast<long long>(buffer.size()))
        ThrowDecode24OutOfRange(buffer.size(), sampleIndex);
    const auto o = static_cast<std::size_t>(offset);
    const uint32_t raw = buffer[o] | static_cast<uint32_t>(buffer[o + 1]) << 8 |
                         static_cast<uint32_t>(buffer[o + 2]) << 16;
    return static_cast<int32_t>(raw ^ 0x800000u) - 0x800000;
}
