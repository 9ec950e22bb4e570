#pragma once
// Station order and coordinates of one hole.
//
// The stations of a hole lie in one contiguous range of the station table.
// Reading order (StationNumber) is the order of the readings, in which the
// fitted rotations link the stations and the azimuth reference propagates;
// depth order is the order of the result grid, the result files and the
// charts, in which the coordinates are integrated from the collar by minimum
// curvature. Both sorts are in-place heap sorts that move whole records with
// one spare record and allocate nothing; they are not stable.
#include <cstdint>

class THoles;
class TStaticStation;
struct ResultType;
struct GYRO_HOLE_INFO_TYPE;

// Exit code of a hole without any depth shot ("No data for this hole!").
inline constexpr int EXIT_NO_HOLE_DATA = 109;

// Depths closer than this count as equal in depth order.
inline constexpr double DEPTH_ORDER_TOLERANCE = 0.0001;

// The two strict orders: true when a comes before b.
bool bBeforeInDepthOrder(const ResultType &a, const ResultType &b, bool depthIncreasing);
bool bBeforeInReadingOrder(const ResultType &a, const ResultType &b, bool depthIncreasing);

// Sort the hole's range into depth order resp. reading order. A hole with
// fewer than two records, or with unset indices, is left alone.
void vSortStationsByDepth(const THoles &holes, TStaticStation &stations, int holeIndex);
void vSortStationsByNumber(const THoles &holes, TStaticStation &stations, int holeIndex);

// Integrates the gyro (Orientation row 2) and magnetic (MagTangent)
// coordinates of a depth-sorted hole from its collar: the first depth shot
// sits at the collar and every later record, whatever its kind, follows with
// its own depth and tangent. Records before the first depth shot are placed
// at the collar too, so no record keeps coordinates from an earlier run or
// the fill pattern of a new reading. The tangents are in the world frame
// (east, north, up) and point down-hole, so with `elevationPositiveUp` the
// elevation adds their vertical steps and falls as a hole goes down; without
// it the vertical steps are mirrored.
// 0 done (also for an empty hole); EXIT_NO_HOLE_DATA after the error
// "No data for this hole!" (quiet: logged only) when the hole has no depth
// shot; -1 after an exception was reported.
int vComputeCoordinates(const THoles &holes, TStaticStation &stations, int holeIndex, bool elevationPositiveUp,
                        bool quiet);
