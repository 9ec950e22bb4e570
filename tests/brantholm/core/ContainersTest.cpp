/*
 * Unit tests for the hole table, the static station table, the station interval table and the
 * station type helpers. The helpers build records with a known station number and depth, and
 * FourStations fills a table that the insert tests then reshape. Each table is checked for its
 * empty state and its bounds: At and the setters throw std::out_of_range, while GetRecord returns
 * nullptr. The station tests also check the copy made on Append and InsertAt, and the last test
 * fixes the sentinels and record size the others rely on.
 */
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/data/StationType.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Fills every byte with 0xEB, then sets the number and a depth of ten times it (number 3 gives
// 30.0), so byte-wise comparisons also see the pattern in every other field.
ResultType StationNumbered(int number)
{
    ResultType s;
    std::memset(&s, 0xEB, sizeof s); // the pattern the station pass starts from
    s.StationNumber = static_cast<int16_t>(number);
    s.Depth = 10.0 * number;
    return s;
}

// Stations numbered 0 to 3 at depths 0, 10, 20 and 30, and each Append must return 0.
TStaticStation FourStations()
{
    TStaticStation stations;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stations.Append(StationNumbered(i)), 0);
    return stations;
}

// The station numbers in table order, so that a whole reshaped table is checked in one
// expectation.
std::vector<int> Numbers(const TStaticStation &stations)
{
    std::vector<int> numbers;
    for (const ResultType &s : stations.Records())
        numbers.push_back(s.StationNumber);
    return numbers;
}

} // namespace

// MaxHoles is 50 here. The 51st AddHole returns 1 instead of throwing, and after Clear the table
// takes holes again from index 0.
TEST(Holes, FiftiethHoleAcceptedFiftyFirstRefused)
{
    THoles holes;
    EXPECT_EQ(holes.Count(), 0);
    EXPECT_EQ(holes.LastIndex(), -1);
    for (int i = 0; i < THoles::MaxHoles; ++i)
        ASSERT_EQ(holes.AddHole(), 0) << "hole " << i;
    EXPECT_EQ(holes.AddHole(), 1);
    EXPECT_EQ(holes.Count(), 50);
    EXPECT_EQ(holes.LastIndex(), 49);
    EXPECT_EQ(holes.Clear(), 0);
    EXPECT_EQ(holes.LastIndex(), -1);
    EXPECT_EQ(holes.AddHole(), 0);
}

TEST(Holes, NewHoleHasEmptyNameAndUnsetIndices)
{
    THoles holes;
    ASSERT_EQ(holes.AddHole(), 0);
    const GYRO_HOLE_INFO_TYPE &h = holes.At(0);
    EXPECT_TRUE(h.HoleName.isEmpty());
    for (int16_t index : {h.FirstStationIndex, h.LastStationIndex, h.CollarStationIndex, h.FirstGyroStationIndex,
                          h.ReferenceStationIndex, h.FirstDataStationIndex, h.LastDataStationIndex,
                          h.FirstIntervalIndex, h.LastIntervalIndex})
        EXPECT_EQ(index, -9999);
}

// With two holes, index 2 is past the end and -1 is before the start, and both throw. Setting hole
// 1 leaves hole 0 at 0.0.
TEST(Holes, SettersStoreAndRejectIndicesOutsideTheTable)
{
    THoles holes;
    ASSERT_EQ(holes.AddHole(), 0);
    ASSERT_EQ(holes.AddHole(), 0);
    EXPECT_EQ(holes.SetPrimaryToolfaceOffset(1, 0.25), 0);
    EXPECT_EQ(holes.SetSecondaryToolfaceOffset(1, 0.5), 0);
    EXPECT_EQ(holes.SetPrimaryScopePosition(1, 1.0), 0);
    EXPECT_EQ(holes.SetSecondaryScopePosition(1, 2.0), 0);
    EXPECT_EQ(holes.At(1).PrimaryToolfaceOffset, 0.25);
    EXPECT_EQ(holes.At(1).SecondaryToolfaceOffset, 0.5);
    EXPECT_EQ(holes.At(1).PrimaryScopePosition, 1.0);
    EXPECT_EQ(holes.At(1).SecondaryScopePosition, 2.0);
    EXPECT_EQ(holes.At(0).PrimaryToolfaceOffset, 0.0);
    EXPECT_THROW(holes.SetPrimaryToolfaceOffset(2, 1.0), std::out_of_range);
    EXPECT_THROW(holes.SetSecondaryScopePosition(-1, 1.0), std::out_of_range);
    EXPECT_THROW(holes.At(50), std::out_of_range);
}

// GetRecord returns nullptr for any index outside 0..LastIndex, including the -9999 unset marker,
// while At and ResetRotation throw for the same index.
TEST(StaticStation, EmptyTableAndRecordAccess)
{
    TStaticStation stations;
    EXPECT_EQ(stations.Count(), 0);
    EXPECT_EQ(stations.LastIndex(), -1);
    EXPECT_EQ(stations.GetRecord(0), nullptr);
    EXPECT_EQ(stations.GetRecord(-1), nullptr);

    stations = FourStations();
    EXPECT_EQ(stations.LastIndex(), 3);
    ASSERT_NE(stations.GetRecord(3), nullptr);
    EXPECT_EQ(stations.GetRecord(3)->Depth, 30.0);
    EXPECT_EQ(stations.GetRecord(4), nullptr);
    EXPECT_EQ(stations.GetRecord(-9999), nullptr);
    EXPECT_THROW(stations.At(4), std::out_of_range);
    EXPECT_THROW(stations.ResetRotation(4), std::out_of_range);
}

TEST(StaticStation, AppendCopiesTheWholeRecord)
{
    TStaticStation stations;
    ResultType s = StationNumbered(7);
    s.Orientation[2][2] = -1.0;
    ASSERT_EQ(stations.Append(s), 0);
    s.Orientation[2][2] = 5.0; // the table holds its own copy
    const ResultType expected = StationNumbered(7);
    // Compares raw bytes up to Orientation, so the 0xEB fill must match as well. The Orientation
    // cell changed after Append is checked on its own.
    EXPECT_EQ(std::memcmp(&stations.At(0), &expected, offsetof(ResultType, Orientation)), 0);
    EXPECT_EQ(stations.At(0).Orientation[2][2], -1.0);
}

// A thousand appends make the storage grow, and the first and last records must keep their values
// (index 999 has depth 9990.0).
TEST(StaticStation, AppendKeepsEarlierRecordsAcrossGrowth)
{
    TStaticStation stations;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(stations.Append(StationNumbered(i)), 0);
    EXPECT_EQ(stations.Count(), 1000);
    EXPECT_EQ(stations.At(0).StationNumber, 0);
    EXPECT_EQ(stations.At(999).Depth, 9990.0);
}

TEST(StaticStation, InsertAtCopiesFromLaterSource)
{
    TStaticStation stations = FourStations();
    ASSERT_EQ(stations.InsertAt(2, 3), 0);
    // From 0,1,2,3 the numbers become 0,1,3,3,4, and the depths at indices 2 to 4 read 20, 20 and
    // 30. The old last record moves to index 4 as number 4.
    EXPECT_EQ(Numbers(stations), (std::vector<int>{0, 1, 3, 3, 4}));
    EXPECT_EQ(stations.At(2).Depth, 20.0); // copy of the old index 2, now at index 3
    EXPECT_EQ(stations.At(3).Depth, 20.0);
    EXPECT_EQ(stations.At(4).Depth, 30.0);
}

TEST(StaticStation, InsertAtCopiesFromEarlierSource)
{
    TStaticStation stations = FourStations();
    ASSERT_EQ(stations.InsertAt(3, 2), 0);
    // With the source before the position, the copy of index 2 lands at index 3 as number 2 at
    // depth 20. The old index 3 moves to index 4 as number 4 at depth 30.
    EXPECT_EQ(Numbers(stations), (std::vector<int>{0, 1, 2, 2, 4}));
    EXPECT_EQ(stations.At(3).Depth, 20.0);
    EXPECT_EQ(stations.At(4).Depth, 30.0);
}

TEST(StaticStation, InsertAtWithoutSource)
{
    TStaticStation stations = FourStations();
    ASSERT_EQ(stations.InsertAt(4, -1), 0); // at the end: a zero record
    EXPECT_EQ(Numbers(stations), (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(stations.At(4).Depth, 0.0);
    ASSERT_EQ(stations.InsertAt(0, -1), 0); // inside: the old record stays, its copy moves up
    EXPECT_EQ(Numbers(stations), (std::vector<int>{0, 1, 2, 3, 4, 1}));
}

TEST(StaticStation, InsertAtRejectsPositionsOutsideTheTable)
{
    TStaticStation stations = FourStations();
    EXPECT_THROW(stations.InsertAt(5, -1), std::out_of_range);
    EXPECT_THROW(stations.InsertAt(-1, -1), std::out_of_range);
    EXPECT_THROW(stations.InsertAt(1, 5), std::out_of_range);
    // Failed inserts must leave all four records untouched. Position 4, one past the last, is
    // still accepted, as InsertAtWithoutSource shows.
    EXPECT_EQ(Numbers(stations), (std::vector<int>{0, 1, 2, 3}));
}

// Resetting station 1 gives a zero angle about the unit z axis (0, 0, 1) in place of the 0xEB
// fill.
TEST(StaticStation, ResetRotation)
{
    TStaticStation stations = FourStations();
    stations.ResetRotation(1);
    EXPECT_EQ(stations.At(1).RotationAngle, 0.0);
    EXPECT_EQ(stations.At(1).RotationAxis[0], 0.0);
    EXPECT_EQ(stations.At(1).RotationAxis[1], 0.0);
    EXPECT_EQ(stations.At(1).RotationAxis[2], 1.0);
}

// Add creates intervals whose start and end stay -9999 until filled. GetRecord returns a pointer
// into the table, so a write through it shows in At.
TEST(StationInterval, NewIntervalIsUnsetUntilFilled)
{
    TStationInterval intervals;
    EXPECT_EQ(intervals.LastIndex(), -1);
    EXPECT_EQ(intervals.GetRecord(0), nullptr);
    ASSERT_EQ(intervals.Add(), 0);
    ASSERT_EQ(intervals.Add(), 0);
    EXPECT_EQ(intervals.Count(), 2);
    EXPECT_EQ(intervals.At(1).StartStation, -9999);
    EXPECT_EQ(intervals.At(1).EndStation, -9999);
    intervals.GetRecord(0)->StartStation = 3;
    EXPECT_EQ(intervals.At(0).StartStation, 3);
    EXPECT_EQ(intervals.GetRecord(2), nullptr);
    EXPECT_THROW(intervals.At(2), std::out_of_range);
    intervals.Clear();
    EXPECT_EQ(intervals.Count(), 0);
}

TEST(StationType, KindsFamiliesAndIntervalBoundaries)
{
    // StationKind keeps the target kind and drops the picked-reference flag. IsInFamily ignores
    // the bad-gyro and overrange flags, but STATION_INSERTED takes a sighted station out of its
    // family.
    EXPECT_EQ(StationKind(STATION_PICKED_REFERENCE | TARGET_DEPTH_SHOT), TARGET_DEPTH_SHOT);
    EXPECT_TRUE(IsInFamily(TARGET_MAGNETIC_AZIMUTH | STATION_BAD_GYRO | STATION_OVERRANGE, STATION_REF_MAGNETIC));
    EXPECT_TRUE(IsInFamily(0x105, STATION_REF_MAGNETIC));
    EXPECT_FALSE(IsInFamily(TARGET_MAGNETIC_AZIMUTH, STATION_REF_GYRO));
    EXPECT_TRUE(IsInFamily(TARGET_KNOWN_AZIMUTH, STATION_REF_MANUAL));
    EXPECT_TRUE(IsInFamily(TARGET_SIGHTED_AZIMUTH, STATION_REF_SIGHTED));
    EXPECT_FALSE(IsInFamily(TARGET_SIGHTED_AZIMUTH | STATION_INSERTED, STATION_REF_SIGHTED));

    EXPECT_TRUE(IsIntervalBoundary(TARGET_DEPTH_SHOT));
    EXPECT_TRUE(IsIntervalBoundary(TARGET_GYRO_AZIMUTH));
    EXPECT_FALSE(IsIntervalBoundary(TARGET_KNOWN_AZIMUTH));          // no sensor data
    EXPECT_FALSE(IsIntervalBoundary(TARGET_TOOLFACE_SIGHT_PRIMARY)); // not a survey station
    EXPECT_FALSE(IsIntervalBoundary(0));                             // cleared by the reference choice
    EXPECT_FALSE(IsIntervalBoundary(STATION_BAD_GYRO));
}

// Pins the sentinels and the 520-byte record size that the byte-wise fills and comparisons above
// work on.
TEST(ResultRecord, SentinelsAndLayout)
{
    EXPECT_EQ(RESULT_NO_DEPTH, -9999999.0);
    EXPECT_EQ(RESULT_NO_FIT, -9999.0);
    EXPECT_EQ(UNSET_INDEX, -9999);
    EXPECT_EQ(sizeof(ResultType), 520u);
}
