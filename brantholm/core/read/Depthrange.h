#pragma once
// The depths a station may have. The field program records none below 0,
// and no borehole reaches MAX_STATION_DEPTH: the depth/time file reader
// refuses a line with another depth, and the result grid a typed one.
#include <QString>

inline constexpr double MAX_STATION_DEPTH = 20000.0; // m

// Why `depth` (m) is no station's depth ("depth below 0", ...), or "" when
// it may be one. Only finite numbers may.
QString DepthProblem(double depth);
