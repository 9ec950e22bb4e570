// Stations whose shown results are no finite numbers are counted per hole, so
// that the run says so rather than pass them as results.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/hole/Finiteresults.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

TEST(FiniteResults, StationsOfTheHoleWithAResultThatIsNoNumberAreCounted)
{
    // Two holes of three stations each; every shown result is finite at first.
    THoles holes;
    TStaticStation stations;
    for (int h = 0; h < 2; ++h) {
        ASSERT_EQ(holes.AddHole(), 0);
        holes.At(h).HoleName = h == 0 ? QStringLiteral("North") : QStringLiteral("South");
        holes.At(h).FirstStationIndex = static_cast<int16_t>(3 * h);
        holes.At(h).LastStationIndex = static_cast<int16_t>(3 * h + 2);
        for (int i = 0; i < 3; ++i) {
            ResultType r;
            std::memset(&r, 0, sizeof r);
            r.Depth = 30.0 * i;
            ASSERT_EQ(stations.Append(r), 0);
        }
    }
    EXPECT_EQ(StationsWithoutFiniteResults(holes, stations, 0), 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    stations.At(0).GyroEast = nan;       // a coordinate
    stations.At(0).Inclination = nan;    // the same station again: counted once
    stations.At(2).GyroAzimuth = -inf;   // an angle
    stations.At(4).TotalField = inf;     // the other hole's
    EXPECT_EQ(StationsWithoutFiniteResults(holes, stations, 0), 2);
    EXPECT_EQ(StationsWithoutFiniteResults(holes, stations, 1), 1);
    EXPECT_EQ(StationsWithoutFiniteResults(holes, stations, 2), 0); // no such hole
    EXPECT_EQ(NonFiniteResultsText(QStringLiteral("North"), 2).left(61),
              QStringLiteral("Hole North: 2 station(s) have results that are not finite num"));
}

TEST(FiniteResults, AValueNoStationCanHaveIsShownAsNoNumberAndCounted)
{
    // A dip beyond a quarter turn, an inclination beyond half a turn, a
    // negative field or gravity strength: each is "N/A" where it is shown
    // and counts its station; the values at the limits are kept.
    const double quarter = 1.5707963267948966, half = 3.141592653589793;
    const struct {
        const char *what;
        double ResultType::*member;
        double (*shown)(const ResultType &);
        double possible, impossible;
    } cases[] = {
        {"dip", &ResultType::MagDip, ShownDip, -quarter, -4.2e213},
        {"dip", &ResultType::MagDip, ShownDip, quarter, quarter + 1e-6},
        {"inclination", &ResultType::Inclination, ShownInclination, half, 7.0},
        {"inclination", &ResultType::Inclination, ShownInclination, -half, -half - 1e-6},
        {"field", &ResultType::TotalField, ShownTotalField, 0.0, -1.0},
        {"gravity", &ResultType::TotalGravity, ShownTotalGravity, 1e12, -1e-3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        THoles holes;
        TStaticStation stations;
        ASSERT_EQ(holes.AddHole(), 0);
        holes.At(0).FirstStationIndex = 0;
        holes.At(0).LastStationIndex = 0;
        ResultType r;
        std::memset(&r, 0, sizeof r);
        r.StationType = TARGET_DEPTH_SHOT; // a station with sensor data
        r.*c.member = c.possible;
        ASSERT_EQ(stations.Append(r), 0);
        EXPECT_EQ(c.shown(stations.At(0)), c.possible);
        EXPECT_EQ(StationsWithoutFiniteResults(holes, stations, 0), 0);
        stations.At(0).*c.member = c.impossible;
        EXPECT_TRUE(std::isnan(c.shown(stations.At(0))));
        EXPECT_EQ(StationsWithoutFiniteResults(holes, stations, 0), 1);
    }
}
