#pragma once
// The physics of the synthetic survey: tool orientation, the earth's gravity,
// magnetic field and rotation, and the borehole path.
//
// World frame: x east, y north, z up (right-handed), the frame of
// Brantholm's station math and fits. An orientation is a 3 x 3 matrix whose
// rows are the tool's x, y and z axes expressed in the world frame; the z
// axis lies along the hole and points down-hole, so a hole with designed
// inclination I (from vertically down) and azimuth A has the tangent
// (sin I sin A, sin I cos A, -cos I). Rotations are right-handed: a positive
// angle about an axis turns the other two axes counter-clockwise when seen
// from the axis tip. Angles are radians here.
#include <array>

namespace toolsim {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>; // rows

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegree = kPi / 180.0;
// Sidereal rotation rate of the earth, rad/s.
inline constexpr double kEarthRate = 7.2921159e-5;

Vec3 Add(const Vec3 &a, const Vec3 &b);
Vec3 Sub(const Vec3 &a, const Vec3 &b);
Vec3 Scale(const Vec3 &a, double s);
double Dot(const Vec3 &a, const Vec3 &b);
Vec3 Cross(const Vec3 &a, const Vec3 &b);
double Norm(const Vec3 &a);
Vec3 Normalized(const Vec3 &a);
Vec3 Mul(const Mat3 &m, const Vec3 &v);           // m v
Vec3 MulTransposed(const Mat3 &m, const Vec3 &v); // m^T v
Mat3 Mul(const Mat3 &a, const Mat3 &b);
Mat3 Transposed(const Mat3 &m);
Mat3 Identity();
// Inverse of a regular 3 x 3 matrix (false when singular).
bool Inverse(const Mat3 &m, Mat3 *out);

// Rotation matrix of the rotation vector v (axis v / |v|, angle |v|), Rodrigues.
Mat3 RotationMatrix(const Vec3 &v);
// Rotation vector of a rotation matrix (angle in [0, pi]).
Vec3 RotationVector(const Mat3 &r);

// The tool's orientation for a designed inclination (from vertically down),
// azimuth (true, from north towards east) and gravity toolface: rows x, y, z
// of the tool axes in the world frame. Toolface 0 puts the tool's x axis on
// the high side of the hole; a positive toolface turns it towards the
// right-hand side (x = cos tf h + sin tf s, y = -sin tf h + cos tf s with h
// the high side and s = t x h). From the gravity and field vectors that this
// orientation sees, the station math gives back the azimuth and toolface,
// the tangent as its orientation row 2, and the angle acos(t.z) = pi - I,
// which Brantholm reports as I with "zero angle straight down" and as
// I - pi/2 with its default "zero angle horizontal".
Mat3 OrientationFromAngles(double inclination, double azimuth, double toolface);
// Hole tangent (the tool's z axis in the world frame, pointing down-hole).
Vec3 Tangent(double inclination, double azimuth);

// Unit direction of gravity in tool axes: what the calibrated accelerometers
// read, in g: R (0, 0, -1). A tool pointing straight down reads (0, 0, 1).
Vec3 GravityInTool(const Mat3 &orientation);
// The earth's field in the world frame, nT: horizontal part towards magnetic
// north (declination east of true north), dip positive downwards (so the
// vertical component is -F sin dip).
Vec3 EarthField(double totalField, double dip, double declination);
// The earth's rotation as an angular velocity in world coordinates (rad/s)
// at a latitude (positive north): about the polar axis, (0, cos lat, sin lat)
// times the earth rate, right-handed like the tool's own rotation.
Vec3 EarthRotation(double latitude);

// Minimum-curvature increment (east, north, up) between two stations with
// unit tangents t1 and t2 and course length L.
Vec3 MinimumCurvatureIncrement(const Vec3 &t1, double length, const Vec3 &t2);

} // namespace toolsim
