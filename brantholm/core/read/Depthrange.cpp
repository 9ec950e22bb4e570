/*
 * Gives why a depth cannot be a station's, testing in order for a non-finite value, a negative
 * one, then one at or beyond MAX_STATION_DEPTH, and returns an empty string for a depth that
 * passes.
 */
#include "brantholm/core/read/Depthrange.h"

#include <cmath>

QString DepthProblem(double depth)
{
    if (!std::isfinite(depth))
        return QStringLiteral("depth not a finite number");
    if (depth < 0)
        return QStringLiteral("depth below 0");
    if (depth >= MAX_STATION_DEPTH)
        return QStringLiteral("depth of %1 m or more").arg(MAX_STATION_DEPTH);
    return {};
}
