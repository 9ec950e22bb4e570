/*
 * Decides which station results can be shown and counts the stations of a hole with any result
 * that is not a finite number. The Shown functions return the value when it is finite and within
 * its range, and NaN otherwise. StationsWithoutFiniteResults applies those range checks only at
 * stations for which IsIntervalBoundary holds and judges the other values on finiteness alone.
 * NonFiniteResultsText turns that count into a message.
 */
#include "brantholm/core/hole/Finiteresults.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kHalfTurn = 3.141592653589793;
constexpr double kRounding = 1e-9; // angles computed at a limit may pass it by rounding

double Within(double value, double low, double high)
{
    // NaN fails every comparison, so it comes back as NaN too.
    return value >= low && value <= high && std::isfinite(value) ? value
                                                                 : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

double ShownDip(const ResultType &station)
{
    // Accepts ±π/2 widened by kRounding; for example, 1.5707963277 passes.
    return Within(station.MagDip, -kQuarterTurn - kRounding, kQuarterTurn + kRounding);
}

double ShownInclination(const ResultType &station)
{
    return Within(station.Inclination, -kHalfTurn - kRounding, kHalfTurn + kRounding);
}

double ShownTotalField(const ResultType &station)
{
    // A negative field becomes NaN, and so does an infinite one.
    return Within(station.TotalField, 0.0, std::numeric_limits<double>::max());
}

double ShownTotalGravity(const ResultType &station)
{
    return Within(station.TotalGravity, 0.0, std::numeric_limits<double>::max());
}

int StationsWithoutFiniteResults(const THoles &holes, const TStaticStation &stations, int hole)
{
    // An out-of-range hole gives 0 rather than an error.
    if (hole < 0 || hole > holes.LastIndex())
        return 0;
    const GYRO_HOLE_INFO_TYPE &h = holes.At(hole);
    int count = 0;
    // A negative first index starts at 0. The loop stops at whichever of the hole's last index and
    // the table's last index comes first. It runs zero times when the first index exceeds the
    // last.
    for (int i = std::max<int>(h.FirstStationIndex, 0); i <= h.LastStationIndex && i <= stations.LastIndex(); ++i) {
        const ResultType &r = stations.At(i);
        // The limited quantities are judged where the station math computed
        // them: at stations with sensor data.
        const bool computed = IsIntervalBoundary(r.StationType);
        const double shown[] = {r.Depth,
                                r.GyroAzimuth,
                                r.GyroEast,
                                r.GyroNorth,
                                r.GyroElevation,
                                r.GravToolface,
                                r.GyroToolface,
                                r.Temperature,
                                r.MagAzimuth,
                                r.MagEast,
                                r.MagNorth,
                                r.MagElevation,
                                r.MagToolface,
                                computed ? ShownDip(r) : r.MagDip,
                                computed ? ShownInclination(r) : r.Inclination,
                                computed ? ShownTotalField(r) : r.TotalField,
                                computed ? ShownTotalGravity(r) : r.TotalGravity};
        // The break makes each station count once, however many of its values are not finite.
        for (const double value : shown)
            if (!std::isfinite(value)) {
                ++count;
                break;
            }
    }
    return count;
}

QString NonFiniteResultsText(const QString &holeName, int count)
{
    // %1 takes the hole name and %2 the count.
    return QStringLiteral("Hole %1: %2 station(s) have results that are not finite numbers, shown as N/A: the "
                          "survey's data or calibration cannot give them.")
        .arg(holeName)
        .arg(count);
}
