#include "brantholm/core/hole/Finiteresults.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"

#include <cmath>

int StationsWithoutFiniteResults(const THoles &holes, const TStaticStation &stations, int hole)
{
    if (hole < 0 || hole > holes.LastIndex())
        return 0;
    const GYRO_HOLE_INFO_TYPE &h = holes.At(hole);
    int count = 0;
    for (int i = std::max<int>(h.FirstStationIndex, 0); i <= h.LastStationIndex && i <= stations.LastIndex(); ++i) {
        const ResultType &r = stations.At(i);
        const double shown[] = {r.Depth,        r.Inclination,  r.GyroAzimuth,  r.GyroEast,     r.GyroNorth,
                                r.GyroElevation, r.GravToolface, r.GyroToolface, r.Temperature,  r.MagAzimuth,
                                r.MagEast,      r.MagNorth,     r.MagElevation, r.MagToolface,  r.TotalField,
                                r.MagDip,       r.TotalGravity};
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
    return QStringLiteral("Hole %1: %2 station(s) have results that are not finite numbers, shown as N/A: the "
                          "survey's data or calibration cannot give them.")
        .arg(holeName)
        .arg(count);
}
