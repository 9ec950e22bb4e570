#pragma once
// The values a depth/time line may carry: one table for the programs that
// write the file (the field program's forms, the depth-file editor's grid)
// and the processing program that reads it. A writer refuses what the reader
// would refuse, with the reader's reason, so every line written is read as
// meant.
//
// The writers write every value with five decimals ("%12.5lf", "%.5lf"): a
// value is judged as the file holds it (ValueAsWritten), and each limit is the
// limit as written, so a full turn typed (360 degrees, 400 gons: written
// 6.28319, a little more than 2 pi) is a full turn at both ends.
//
// The field program records no depth below 0, and no borehole reaches
// MAX_STATION_DEPTH. The other values of the file (collar coordinates, angles)
// have ranges of their own, beyond which no survey lies.
#include <QString>

inline constexpr double MAX_STATION_DEPTH = 20000.0; // m

// A collar's easting and northing: projected grid coordinates, false
// origins and zone prefixes included (a zone-prefixed easting has 8 digits).
inline constexpr double MAX_COLLAR_GRID = 1.0e8; // m, either sign
// A collar's elevation, against any datum a mine or field uses (a datum
// 10 km below the surface included).
inline constexpr double MAX_COLLAR_ELEVATION = 100000.0; // m, either sign
// A scope position or a reference azimuth: one turn either way (2 pi as
// written).
inline constexpr double MAX_TURN_ANGLE = 6.28319; // rad
// A toolface offset: two turns either way (4 pi as written). The field
// program writes the gravity toolface (half a turn either way) less the
// sight's angle (up to three quarters of a turn), unwrapped.
inline constexpr double MAX_TOOLFACE_OFFSET = 12.56637; // rad
// A magnetic declination: one turn either way (350 degrees typed for -10).
inline constexpr double MAX_DECLINATION = 6.28319; // rad

// `value` as the file holds it: with the writers' five decimals.
double ValueAsWritten(double value);

// Why `depth` (m) is no station's depth ("depth below 0", ...), or "" when
// it may be one. Only finite numbers may.
QString DepthProblem(double depth);

// Why `value` cannot be the value of the depth/time line whose tag is
// `tag` (its first two characters: "DG", "WX", "TV", "MD", "AG", ...), or ""
// when it can. Lengths in metres, angles in radians, as the file holds them.
QString LineValueProblem(const char *tag, double value);

// `value` of a line whose tag is `tag` (file units) × `factor`, for a grid
// that shows it rounded to `decimals` decimals; where that rounding would show
// a value the line may not hold while `value` may (a depth of 19999.99999 m
// as 20000.00), the value cut toward zero at `decimals` instead, so that what
// is shown never reads as a value the file refuses.
double ShowableValue(const char *tag, double value, double factor, int decimals);

// A writer's refusal of a value typed for a line: "<what> <typed> refused:
// <reason>." ("Depth 25000 refused: depth of 20000 m or more.").
QString TypedValueRefusal(const QString &what, const QString &typed, const QString &reason);
