// Hole processing around the fits: station checks, the zero-depth station,
// toolface offsets from sight stations, and batch runs of whole holes.
#include "FitHelpers.h"
#include "Synthetic.h"

#include "brantholm/core/hole/Holeprocess.h"

using namespace synthetic;

namespace {

Design SmallDesign(int stations)
{
    Design d;
    d.instrumentType = INSTRUMENT_R7;
    d.stations = stations;
    return d;
}

class HoleStations : public FitTest {};

// Each block builds a fresh survey. In the first block, stations 1 and 2 become pause starts, so
// station 0 is the only depth shot. Both the check and iProcessHole are expected to refuse the
// hole: the check returns 1 and the whole-hole run returns -1.
TEST_F(HoleStations, ChecksRefuseHolesWithoutTwoDistinctDepthShots)
{
    {
        Survey s(SmallDesign(3));
        for (int i = 1; i < 3; ++i)
            s.Stations.At(i).StationType = TARGET_PAUSE_START;
        THeadlessHoleView view;
        THoleProcessor p(s.Context, view);
        EXPECT_EQ(p.iCheckHoleStations(0), 1); // one depth shot
        EXPECT_EQ(p.iProcessHole(0), -1);
    }
    {
        Survey s(SmallDesign(3));
        s.Stations.At(2).Depth = s.Stations.At(0).Depth;
        THeadlessHoleView view;
        THoleProcessor p(s.Context, view);
        EXPECT_EQ(p.iCheckHoleStations(0), 1); // first and last at the same depth
    }
    {
        Survey s(SmallDesign(3));
        // With the first station set deepest, the check is expected to accept the hole. It should
        // take the last station (index 2) as the collar and station 0 as the first gyro station,
        // and clear DepthIncreasing.
        s.Stations.At(0).Depth = 50; // deepest first: depths decrease
        THeadlessHoleView view;
        THoleProcessor p(s.Context, view);
        EXPECT_EQ(p.iCheckHoleStations(0), 0);
        EXPECT_EQ(s.Holes.At(0).CollarStationIndex, 2);
        EXPECT_EQ(s.Holes.At(0).DepthIncreasing, 0);
        EXPECT_EQ(s.Holes.At(0).FirstGyroStationIndex, 0);
    }
}

// A station at depth 0 is inserted only when the collar is not already at depth 0 and the switches
// allow it. An override replaces the setup box entirely: with the box on, override value 0 still
// gives no insertion and 4 stations; with the box off, override value 1 inserts and gives 5.
TEST_F(HoleStations, ZeroDepthStationFollowsSwitchesAndKeepsIntervalsPaired)
{
    struct Case {
        const char *what;
        bool setupBox;
        bool hasOverride;
        double overrideValue;
        double collarDepth;
        bool inserted;
    };
    const Case cases[] = {
        {"setup box", true, false, 0, 10, true},
        {"box off", false, false, 0, 10, false},
        {"override 0 wins over the box", true, true, 0, 10, false},
        {"override 1 wins over the box", false, true, 1, 10, true},
        {"collar already at depth 0", true, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Four stations are split into two holes: hole 0 takes stations 0 to 1 and hole 1 takes
        // stations 2 to 3. An insertion at index 0 must push every later index up by one, so hole
        // 0 ends at 2 and hole 1 spans 3 to 4.
        Survey s(SmallDesign(4));
        // A second hole after the first: its stations and intervals must keep their pairs.
        s.Holes.AddHole();
        GYRO_HOLE_INFO_TYPE &second = s.Holes.At(1);
        second.FirstStationIndex = 2;
        second.LastStationIndex = 3;
        s.Holes.At(0).LastStationIndex = 1;
        s.Stations.At(0).Depth = c.collarDepth;
        s.Switches.CheckInsertZeroDepthShot = c.setupBox;
        s.Context.HasZeroDepthOverride = c.hasOverride;
        s.Context.ZeroDepthValue = c.overrideValue;
        THeadlessHoleView view;
        THoleProcessor p(s.Context, view);
        // An ASSERT failure returns from the whole test body, so no later case runs. The check
        // must succeed before insertion is tried.
        ASSERT_EQ(p.iCheckHoleStations(0), 0);
        // This is a copy, not a reference, because the insertion moves the records. Its Time is
        // compared afterwards to show that interval 2's StartStation was renumbered and still
        // names the same station.
        const ResultType interval2Start = s.Stations.At(s.Intervals.At(2).StartStation);
        EXPECT_EQ(p.iInsertZeroDepthStation(0), 0);
        EXPECT_EQ(s.Stations.Count(), c.inserted ? 5 : 4);
        // Cases without an insertion are checked only by the station count.
        if (!c.inserted)
            continue;
        const ResultType &added = s.Stations.At(0);
        EXPECT_EQ(added.Depth, 0);
        EXPECT_NE(added.StationType & STATION_INSERTED, 0u);
        // The numbers stay consecutive: the copy precedes the collar it copies.
        EXPECT_EQ(added.StationNumber, 0);
        EXPECT_EQ(s.Stations.At(1).StationNumber, 1);
        // The inserted copy carries no rotation, even though the collar it copies may have one.
        EXPECT_EQ(added.RotationAngle, 0);
        EXPECT_EQ(s.Holes.At(0).CollarStationIndex, 0);
        EXPECT_EQ(s.Holes.At(0).LastStationIndex, 2);
        EXPECT_EQ(s.Holes.At(1).FirstStationIndex, 3);
        EXPECT_EQ(s.Holes.At(1).LastStationIndex, 4);
        EXPECT_EQ(s.Stations.At(s.Intervals.At(2).StartStation).Time, interval2Start.Time);
    }
}

// The sight station (index 1) sets the primary offset to its gravity toolface minus the hole's
// scope position of pi/2. The offset must reach hole 0, the later hole 1 and the context. With the
// command-line override, every value is expected to stay at the preset 0.3.
TEST_F(HoleStations, ToolfaceSightSetsTheOffsetOfThisAndLaterHoles)
{
    for (bool fixedByCommandLine : {false, true}) {
        Survey s(SmallDesign(3));
        s.Holes.AddHole();
        s.Stations.At(1).StationType = TARGET_TOOLFACE_SIGHT_PRIMARY;
        s.Holes.At(0).PrimaryScopePosition = M_PI / 2;
        s.Context.HasPrimaryOffsetOverride = fixedByCommandLine;
        s.Context.CurrentPrimaryOffset = 0.3;
        s.Holes.At(0).PrimaryToolfaceOffset = 0.3;
        s.Holes.At(1).PrimaryToolfaceOffset = 0.3;
        THeadlessHoleView view;
        THoleProcessor p(s.Context, view);
        p.vProcessHoleStations(0, true, true);
        const double expected = fixedByCommandLine ? 0.3 : s.Stations.At(1).GravToolface - M_PI / 2;
        EXPECT_DOUBLE_EQ(s.Context.CurrentPrimaryOffset, expected);
        EXPECT_DOUBLE_EQ(s.Holes.At(0).PrimaryToolfaceOffset, expected);
        EXPECT_DOUBLE_EQ(s.Holes.At(1).PrimaryToolfaceOffset, expected);
        EXPECT_EQ(s.Stations.At(0).Quality, RESULT_NO_FIT);
    }
}

} // namespace

namespace {

// Interval 1 loses its end station. bValidInterval must report it invalid, yet the hole pass still
// returns true. Interval 0 is fitted (quality above 0), while station 1 keeps the no-fit quality.
TEST_F(HoleStations, IntervalWithAnUnsetStationIsSkipped)
{
    Survey s(SmallDesign(3));
    s.Intervals.At(1).EndStation = UNSET_INDEX;
    THeadlessHoleView view;
    THoleProcessor p(s.Context, view);
    ASSERT_EQ(p.iCheckHoleStations(0), 0);
    EXPECT_FALSE(p.bValidInterval(1));
    EXPECT_TRUE(p.bProcessHoleIntervals(0));
    EXPECT_GT(s.Stations.At(0).Quality, 0);
    EXPECT_EQ(s.Stations.At(1).Quality, RESULT_NO_FIT);
    p.Intervals.vProcessInterval(1); // called anyway: nothing happens
    EXPECT_EQ(s.Stations.At(1).Quality, RESULT_NO_FIT);
}

} // namespace
