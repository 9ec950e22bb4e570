#pragma once
// The values a depth/time line may carry. The field program records no depth
// below 0, and no borehole reaches MAX_STATION_DEPTH: the depth/time file
// reader refuses a line with another depth, and the result grid a typed one.
// The other values of the file (collar coordinates, angles) have ranges of
// their own, beyond which no survey lies: the reader refuses such a line as
// it refuses a depth out of range.
#include <QString>

inline constexpr double MAX_STATION_DEPTH = 20000.0; // m

// A collar's easting and northing: projected grid coordinates, false
// origins and zone prefixes included (a zone-prefixed easting has 8 digits).
inline constexpr double MAX_COLLAR_GRID = 1.0e8; // m, either sign
// A collar's elevation, against any datum a mine or field uses (a datum
// 10 km below the surface included).
inline constexpr double MAX_COLLAR_ELEVATION = 100000.0; // m, either sign
// A scope position or a reference azimuth: one turn either way.
inline constexpr double MAX_TURN_ANGLE = 6.283185307179586; // rad
// A toolface offset: two turns either way. The field program writes the
// gravity toolface (half a turn either way) less the sight's angle (up to
// three quarters of a turn), unwrapped.
inline constexpr double MAX_TOOLFACE_OFFSET = 12.566370614359172; // rad
// A magnetic declination: one turn either way (350 degrees typed for -10).
inline constexpr double MAX_DECLINATION = 6.283185307179586; // rad

// Why `depth` (m) is no station's depth ("depth below 0", ...), or "" when
// it may be one. Only finite numbers may.
QString DepthProblem(double depth);

// Why `value` cannot be the value of the depth/time line whose tag is
// `tag` (its first two characters: "WX", "TV", "MD", "AG", ...), or "" when
// it can. Lengths in metres, angles in radians, as the file holds them; the
// depth of "DG" and "P?" lines is checked by DepthProblem.
QString LineValueProblem(const char *tag, double value);
