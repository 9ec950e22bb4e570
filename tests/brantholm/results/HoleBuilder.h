#pragma once
// Hand-built holes for the result tests: stations with a chosen tangent and
// depth, everything else filled with plausible values.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"

#include <array>

namespace results_test {

// A station with every byte set to the fill pattern of a new reading, then
// the fields the result window reads given sensible values.
ResultType Station(int number, double depth, const std::array<double, 3> &tangent, uint32_t kind = TARGET_DEPTH_SHOT);

// The unit tangent of a hole with inclination (from vertically down, radians)
// and azimuth, in the world frame (east, north, up): it points down-hole, so
// its third component is -cos(inclination).
std::array<double, 3> Tangent(double inclination, double azimuth);

struct Survey {
    THoles Holes;
    TStaticStation Stations;
    // Adds a hole named `name` over the given stations (appended in order).
    int AddHole(const QString &name, const std::vector<ResultType> &stations, double collarEast = 0,
                double collarNorth = 0, double collarElevation = 0);
};

} // namespace results_test
