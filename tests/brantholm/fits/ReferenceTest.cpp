// The azimuth reference: the list of choices, its application to one
// station, the propagation through the fitted rotations, and the batch-mode
// outcomes of the reference loop.
#include "FitHelpers.h"
#include "Synthetic.h"

#include "brantholm/core/hole/Holeprocess.h"

using namespace synthetic;

namespace {

// A processed chain of stations: every interval fitted, the collar checked.
struct Processed {
    explicit Processed(int stations = 5)
        : S(MakeDesign(stations))
        , View()
        , P(S.Context, View)
    {
        EXPECT_EQ(P.iCheckHoleStations(0), 0);
        EXPECT_TRUE(P.bProcessHoleIntervals(0));
    }
    static Design MakeDesign(int stations)
    {
        Design d;
        d.instrumentType = INSTRUMENT_R9;
        d.stations = stations;
        return d;
    }
    Survey S;
    THeadlessHoleView View;
    THoleProcessor P;
};

TEST(AzimuthList, PreselectsTheLastSelectableReading)
{
    Design d;
    d.instrumentType = INSTRUMENT_R7;
    d.stations = 10;
    Survey s(d);
    TAzimuthChoice choice;
    // No reference readings: the pick item and the manual item, the manual one chosen.
    EXPECT_EQ(iFillAzimuthList(s.Context, 0, choice), 0);
    ASSERT_EQ(choice.Items.size(), 2u);
    EXPECT_EQ(choice.Items[0].Text, QStringLiteral("* Specify azimuth of any subsurface shot"));
    EXPECT_EQ(choice.Items[0].State, TCheckState::Unchecked);
    EXPECT_EQ(choice.Items[1].Text, QStringLiteral("# Enter hole surface azimuth (manual)"));
    EXPECT_EQ(choice.Items[1].State, TCheckState::Checked);
    EXPECT_EQ(choice.SelectedItem, 1);
    EXPECT_TRUE(choice.CheckOverrideAz);

    // Two magnetic readings (stations 3 and 9) and a first-variant reading in
    // a hole whose depths increase.
    s.Stations.At(2).StationType = 0x109;
    s.Stations.At(2).MagAzimuth = 12.34 * kDeg;
    s.Stations.At(8).StationType = 0x109 | STATION_OVERRANGE;
    s.Stations.At(8).MagAzimuth = 5.0 * kDeg;
    s.Stations.At(5).StationType = 0x102; // first variant
    s.Stations.At(5).ReferenceAngle = 200 * kDeg;
    s.Holes.At(0).DepthIncreasing = 1;
    EXPECT_EQ(iFillAzimuthList(s.Context, 0, choice), 1);
    ASSERT_EQ(choice.Items.size(), 4u);
    EXPECT_EQ(choice.Items[1].Text, QStringLiteral("012.3 (station 3) - Magnetic shot"));
    EXPECT_EQ(choice.Items[2].Text, QStringLiteral("200.0 (station 6) - Gyro shot"));
    EXPECT_EQ(choice.Items[3].Text, QStringLiteral("005.0 (station 9) - Magnetic shot"));
    EXPECT_EQ(choice.Items[0].State, TCheckState::Unchecked);
    EXPECT_EQ(choice.Items[1].State, TCheckState::Unchecked);
    EXPECT_EQ(choice.Items[3].State, TCheckState::Checked);
    EXPECT_EQ(choice.SelectedItem, 3);
    EXPECT_FALSE(choice.CheckOverrideAz);

    // Depths decreasing: the first variant is shown grey and never chosen.
    s.Holes.At(0).DepthIncreasing = 0;
    iFillAzimuthList(s.Context, 0, choice);
    EXPECT_EQ(choice.Items[2].State, TCheckState::Grayed);

    // Accepting: the chosen reading's station and angle; the others leave processing.
    vAcceptAzimuthChoice(s.Context, choice);
    EXPECT_EQ(choice.RefStationIndex, 8);
    EXPECT_NEAR(choice.RefAngle, 5.0 * kDeg, 1e-12);
    EXPECT_EQ(s.Stations.At(2).StationType, 0u);
    EXPECT_EQ(s.Stations.At(5).StationType, 0u);
}

TEST(AzimuthReference, RotationRaisesTheAzimuthByDelta)
{
    Matrix3 o = StartOrientation(30 * kDeg, 40 * kDeg, 20 * kDeg);
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = o[r][c];
    const double up[3] = {0, 0, 1};
    vRotateOrientation(m, m, false, QuatFromAxisAngle(up, 25 * kDeg));
    ResultType s{};
    std::memcpy(s.Orientation, m, sizeof m);
    vComputeReferenceAngles(s);
    EXPECT_NEAR(s.GyroAzimuth, 65 * kDeg, 1e-12);
    EXPECT_NEAR(s.Orientation[2][2], std::cos(30 * kDeg), 1e-12);
}

TEST(AzimuthReference, SurfaceAzimuthGivesEveryStationItsTrueOrientation)
{
    Processed w;
    Survey &s = w.S;
    s.Context.HasUserAzimuth = true;
    s.Context.UserAzimuth = Azimuth(s.Truth[0]);
    ASSERT_EQ(w.P.iInsertZeroDepthStation(0), 0);
    // The zero-depth copy of the collar now starts the hole.
    EXPECT_EQ(s.Stations.At(0).Depth, 0);
    EXPECT_EQ(s.Holes.At(0).CollarStationIndex, 0);
    ASSERT_EQ(w.P.iReferenceLoop(0), 0);
    for (int i = 0; i < s.D.stations; ++i) {
        const ResultType &st = s.Stations.At(i + 1);
        EXPECT_NEAR(AngleDifference(st.GyroAzimuth, Azimuth(s.Truth[i])), 0, 3e-3) << i;
        EXPECT_NEAR(Inclination(OrientationOf(st)), Inclination(s.Truth[i]), 3e-3) << i;
        EXPECT_NEAR(AngleDifference(st.GyroToolface, Toolface(s.Truth[i])), 0, 3e-3) << i;
    }
}

TEST(AzimuthReference, EditedStationKeepsItsOrientationAndLeadsBeyondIt)
{
    Processed w(6);
    Survey &s = w.S;
    vPropagateReference(s.Context, 0);
    ResultType &edited = s.Stations.At(3);
    edited.EditFlags |= RESULT_EDIT_GYRO_AZIMUTH;
    const double up[3] = {0, 0, 1};
    vRotateOrientation(edited.Orientation, edited.Orientation, false, QuatFromAxisAngle(up, 10 * kDeg));
    vComputeReferenceAngles(edited);
    const double editedAzimuth = edited.GyroAzimuth;
    const double before2 = s.Stations.At(2).GyroAzimuth;
    const double before4 = s.Stations.At(4).GyroAzimuth;
    vPropagateReference(s.Context, 0);
    EXPECT_EQ(s.Stations.At(3).GyroAzimuth, editedAzimuth);
    EXPECT_EQ(s.Stations.At(2).GyroAzimuth, before2);
    EXPECT_NEAR(AngleDifference(s.Stations.At(4).GyroAzimuth, before4), 10 * kDeg, 1e-3);
}

// A reading left out of the reference list drops out of the hole after the
// fits: the turn fitted from it to the next station passes to the station
// before it, so the propagation carries every later station exactly as before.
TEST(AzimuthReference, DroppedReadingKeepsTheChainWhole)
{
    Processed w(6);
    Survey &s = w.S;
    vPropagateReference(s.Context, 0);
    ASSERT_GT(std::fabs(s.Stations.At(1).RotationAngle), 5 * kDeg);
    ASSERT_GT(std::fabs(s.Stations.At(2).RotationAngle), 5 * kDeg);
    const Matrix3 before3 = OrientationOf(s.Stations.At(3));
    const Matrix3 before5 = OrientationOf(s.Stations.At(5));

    TAzimuthChoice choice;
    choice.Items.push_back({QStringLiteral("# Enter hole surface azimuth (manual)"), TCheckState::Checked, -1});
    choice.Items.push_back({QStringLiteral("010.0 (station 3) - Gyro shot"), TCheckState::Unchecked, 2});
    choice.SelectedItem = 1;
    vAcceptAzimuthChoice(s.Context, choice);
    ASSERT_EQ(s.Stations.At(2).StationType, 0u);
    vPropagateReference(s.Context, 0);
    const Matrix3 after3 = OrientationOf(s.Stations.At(3));
    const Matrix3 after5 = OrientationOf(s.Stations.At(5));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(after3[r][c], before3[r][c], 1e-9) << r << c;
            EXPECT_NEAR(after5[r][c], before5[r][c], 1e-9) << r << c;
        }
}

class BatchReference : public FitTest {};

TEST_F(BatchReference, MagneticReferenceEndsWith110AndTheLoopEnds)
{
    Processed w;
    w.S.Stations.At(3).StationType = 0x109;
    EXPECT_EQ(w.P.iReferenceLoop(0), 1);
    EXPECT_EQ(ExitCode, 110);
}

TEST_F(BatchReference, SightedReferenceNeedsNoUser)
{
    Processed w;
    Survey &s = w.S;
    ResultType &sight = s.Stations.At(3);
    sight.StationType = 0x50B;
    s.Context.HasSightedAzimuth = true;
    s.Context.SightedAzimuth = 1.0;
    s.Holes.At(0).PrimaryToolfaceOffset = 0.25;
    EXPECT_EQ(w.P.iReferenceLoop(0), 0);
    EXPECT_EQ(ExitCode, 0);
    EXPECT_NEAR(AngleDifference(sight.GyroToolface, 1.25), 0, 1e-9);
    EXPECT_EQ(s.Holes.At(0).ReferenceStationIndex, 3);
}

TEST_F(BatchReference, BadGyroReferenceIsRefusedOnceAndTheLoopEnds)
{
    Processed w;
    w.S.Stations.At(3).StationType = 0x50B | STATION_BAD_GYRO;
    TAzimuthChoice choice;
    choice.RefStationIndex = 3;
    EXPECT_EQ(iApplyAzimuthReference(w.S.Context, 0, choice), 1);
    EXPECT_EQ(w.P.iReferenceLoop(0), 1);
    EXPECT_EQ(ExitCode, 0);
}

TEST_F(BatchReference, UnknownStationTypeEndsWith109)
{
    Processed w;
    TAzimuthChoice choice;
    choice.RefStationIndex = 2; // a plain depth shot is no reference
    EXPECT_EQ(iApplyAzimuthReference(w.S.Context, 0, choice), 1);
    EXPECT_EQ(ExitCode, 109);
}

} // namespace
