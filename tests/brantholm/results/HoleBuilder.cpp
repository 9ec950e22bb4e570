/*
 * Builds hand-made stations and holes for the result tests. Tangent turns an inclination and
 * azimuth into a unit vector pointing down-hole. Station fills a ResultType around that vector
 * with fixed readings. Survey::AddHole appends a hole's stations to the shared station store and
 * records where they start and end, so each hole's stations have to be added together in one call.
 */
#include "HoleBuilder.h"

#include <cmath>
#include <cstring>

namespace results_test {

std::array<double, 3> Tangent(double inclination, double azimuth)
{
    // Inclination 0 gives (0, 0, -1), straight down; inclination pi/2 at azimuth 0 gives (0, 1,
    // 0), level and due north.
    return {std::sin(inclination) * std::sin(azimuth), std::sin(inclination) * std::cos(azimuth),
            -std::cos(inclination)};
}

ResultType Station(int number, double depth, const std::array<double, 3> &t, uint32_t kind)
{
    ResultType s;
    // Every byte not assigned below keeps the 0xEB fill.
    std::memset(&s, 0xEB, sizeof s);
    // Reading times are 60 apart per station number, so stations with different numbers have
    // different times.
    s.Time = 1765700000u + static_cast<uint32_t>(number) * 60u;
    s.StationNumber = static_cast<int16_t>(number);
    s.StationType = kind;
    s.Depth = depth;
    s.EditFlags = 0;
    s.AzimuthFixed = 0;
    s.GridRow = -1;
    for (int i = 0; i < 3; ++i) {
        s.MagTangent[i] = t[static_cast<size_t>(i)];
        s.Orientation[2][i] = t[static_cast<size_t>(i)];
    }
    // Tool x axis: horizontal, perpendicular to the tangent (east for a vertical tool).
    const double h = std::hypot(t[0], t[1]);
    // (t1/h, -t0/h, 0) is level and has a zero dot product with t; a vertical tangent (h = 0)
    // takes east, (1, 0, 0).
    const double x[3] = {h > 0 ? t[1] / h : 1.0, h > 0 ? -t[0] / h : 0.0, 0.0};
    // y = t × x, so the rows x, y, t form a right-handed frame.
    const double y[3] = {t[1] * x[2] - t[2] * x[1], t[2] * x[0] - t[0] * x[2], t[0] * x[1] - t[1] * x[0]};
    for (int i = 0; i < 3; ++i) {
        s.Orientation[0][i] = x[i];
        s.Orientation[1][i] = y[i];
    }
    // This inverts Tangent: a tangent made with inclination 0.3 reads back as 0.3.
    s.Inclination = std::acos(-t[2]); // as reported with "zero angle straight down"
    // atan2(east, north) measures clockwise from north; a vertical tangent gives 0.
    s.GyroAzimuth = std::atan2(t[0], t[1]);
    s.MagAzimuth = s.GyroAzimuth + 0.01;
    s.Temperature = 21.25 + number;
    s.TotalGravity = 1.00004;
    s.TotalField = 51234.4;
    s.MagDip = 1.17;
    s.GravToolface = 0.5 + 0.1 * number;
    s.MagToolface = 0.7 + 0.1 * number;
    s.Gravity[0] = 0.0125;
    s.Gravity[1] = -0.25;
    s.Gravity[2] = 0.968;
    s.MagField[0] = 12000.4;
    s.MagField[1] = -3456.5;
    s.MagField[2] = 49000.0;
    s.BatteryVoltage = 3.615;
    s.Quality = 1e-7;
    s.Penalty = 1e-9;
    s.RotationAngle = 0.02;
    s.RotationAxis[0] = 0.0;
    s.RotationAxis[1] = 0.6;
    s.RotationAxis[2] = 0.8;
    s.Method = 1;
    s.MagEast = s.MagNorth = s.MagElevation = 0;
    s.GyroEast = s.GyroNorth = s.GyroElevation = 0;
    return s;
}

int Survey::AddHole(const QString &name, const std::vector<ResultType> &stations, double collarEast,
                    double collarNorth, double collarElevation)
{
    Holes.AddHole();
    const int index = Holes.LastIndex();
    GYRO_HOLE_INFO_TYPE &hole = Holes.At(index);
    hole.HoleName = name;
    hole.CollarEasting = collarEast;
    hole.CollarNorthing = collarNorth;
    hole.CollarElevation = collarElevation;
    // The first index is the store's count before appending, so an empty list leaves
    // LastStationIndex one below it.
    hole.FirstStationIndex = static_cast<int16_t>(Stations.Count());
    for (const ResultType &s : stations)
        Stations.Append(s);
    hole.LastStationIndex = static_cast<int16_t>(Stations.LastIndex());
    hole.DepthIncreasing = 1;
    return index;
}

} // namespace results_test
