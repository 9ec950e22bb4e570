// The azimuth dialog's decisions without widgets: what its closing does with
// the choice by outcome, the list click rules and Reset, the tie-in.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/hole/Referencecontroller.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "lib/common/NQ5Proc.h"

#include <gtest/gtest.h>

namespace {

// One hole of depth shots with a magnetic and a gyro reference reading.
struct ReferenceHole {
    // Builds hole T1 from six plain depth shots at 0, 10, … 50 m (station numbers 0 to 5), then
    // turns station 2 into a magnetic reference and station 4 into a gyro reference; the hole
    // spans indices 0 to 5 with its collar at 0.
    ReferenceHole()
    {
        holes.AddHole();
        GYRO_HOLE_INFO_TYPE &h = holes.At(0);
        h.HoleName = QStringLiteral("T1");
        // The grey-state test sets this to 0, and the magnetic item then fills in as Grayed
        // instead of unchecked.
        h.DepthIncreasing = 1;
        for (int i = 0; i < 6; ++i) {
            ResultType s{};
            s.StationType = TARGET_DEPTH_SHOT;
            s.Depth = 10.0 * i;
            s.StationNumber = static_cast<int16_t>(i);
            stations.Append(s);
        }
        // StationNumber here is 2, yet the list line reads "station 3".
        stations.At(2).StationType = STATION_REF_MAGNETIC[0];
        stations.At(2).MagAzimuth = 0.21534; // 12.338... degrees: the list shows 012.3
        stations.At(4).StationType = STATION_REF_GYRO[2];
        stations.At(4).ReferenceAngle = 3.49071; // 200.0006 degrees
        h.FirstStationIndex = 0;
        h.LastStationIndex = 5;
        h.CollarStationIndex = 0;
    }
    THoles holes;
    TStaticStation stations;
    TStationInterval intervals;
    TShotInterval shots;
    TProcessShot shot;
    TProcessSwitches switches;
    // Declared last, so every member it takes by reference is already constructed when it is
    // built.
    TProcessContext context{holes, stations, intervals, shots, shot, switches, ProcessParameters};
};

TEST(AzimuthChoiceClose, ReadingAngleIsTheStoredValueNotTheListText)
{
    ReferenceHole r;
    TAzimuthChoice choice;
    // The list holds three items: 0 is the pick item, 1 the magnetic reading, 2 the gyro reading.
    ASSERT_EQ(iFillAzimuthList(r.context, 0, choice), 1);
    ASSERT_EQ(choice.Items.size(), 3u);
    EXPECT_EQ(choice.Items[1].Text, QStringLiteral("012.3 (station 3) - Magnetic shot"));
    // Choose the magnetic reading as the user would: a click on its line.
    vClickAzimuthItem(choice, 1, choice.Items[1].State, 2);
    EXPECT_FALSE(choice.CheckOverrideAz);
    EXPECT_EQ(iAzimuthOkResult(REFERENCE_TYPE_LIST, choice), AZIMUTH_RESULT_LIST);
    vCloseAzimuthChoice(r.context, choice, AZIMUTH_RESULT_LIST, {});
    // The station index and the stored angle are taken, not the rounded 012.3 from the list text.
    EXPECT_EQ(choice.RefStationIndex, 2);
    EXPECT_DOUBLE_EQ(choice.RefAngle, 0.21534);
    // The unchosen gyro reading leaves processing.
    EXPECT_EQ(r.stations.At(4).StationType, 0u);
    // The chosen reading keeps its type.
    EXPECT_EQ(r.stations.At(2).StationType, STATION_REF_MAGNETIC[0]);
}

TEST(AzimuthChoiceClose, OutcomesByResult)
{
    // The -9 station and -1 degree angle are the values set before closing, so a case that expects
    // them means the close left the choice as it was.
    struct Case {
        int result;
        int refStation;
        double refAngleDeg;
        bool readingsKept;
    };
    // The override text is 45 degrees; the tie-in azimuth 30.
    const Case cases[] = {
        {AZIMUTH_RESULT_PICK, -1, 45.0, false},     // "*" checked: the override angle, station picked later
        {AZIMUTH_RESULT_MAGNETIC, -9, -1.0, false}, // every reading leaves processing, choice unchanged
        {AZIMUTH_RESULT_TIE_IN, -1, 30.0, true},
        {AZIMUTH_RESULT_CANCEL, -9, -1.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        ReferenceHole r;
        TAzimuthChoice choice;
        iFillAzimuthList(r.context, 0, choice);
        vClickAzimuthItem(choice, 0, choice.Items[0].State, 2); // the pick item
        EXPECT_TRUE(choice.CheckOverrideAz);
        choice.CheckOverrideAz = false; // the pick takes the override angle all the same
        choice.EditOverrideAz = QStringLiteral("45");
        choice.RefStationIndex = -9;
        // RefAngle is held in internal units. Dividing by AngleFactor makes it read back as
        // exactly -1 degree in the check below.
        choice.RefAngle = -1.0 / r.switches.AngleFactor;
        TTieIn tieIn;
        tieIn.Azimuth = 30;
        vCloseAzimuthChoice(r.context, choice, c.result, tieIn);
        EXPECT_EQ(choice.RefStationIndex, c.refStation);
        EXPECT_NEAR(choice.RefAngle * r.switches.AngleFactor, c.refAngleDeg, 1e-9);
        // A nonzero StationType means the reading still takes part in processing.
        EXPECT_EQ(r.stations.At(2).StationType != 0, c.readingsKept);
        EXPECT_EQ(r.stations.At(4).StationType != 0, c.readingsKept);
    }
}

TEST(AzimuthChoiceClick, GrayedStaysCheckedComesBackResetRestores)
{
    ReferenceHole r;
    r.holes.At(0).DepthIncreasing = 0; // the magnetic reading's first variant is grey
    TAzimuthChoice choice;
    iFillAzimuthList(r.context, 0, choice);
    ASSERT_EQ(choice.Items[1].State, TCheckState::Grayed);
    ASSERT_EQ(choice.Items[2].State, TCheckState::Checked);
    const int shown = 2;

    // A click on a Grayed item changes no state.
    vClickAzimuthItem(choice, 1, TCheckState::Grayed, shown);
    EXPECT_EQ(choice.Items[1].State, TCheckState::Grayed);
    EXPECT_EQ(choice.Items[2].State, TCheckState::Checked);

    // Checking the pick item unchecks the gyro item and sets the override box, so OK yields a pick
    // and the grid waits for a reference station.
    vClickAzimuthItem(choice, 0, TCheckState::Unchecked, shown);
    EXPECT_EQ(choice.Items[0].State, TCheckState::Checked);
    EXPECT_EQ(choice.Items[2].State, TCheckState::Unchecked);
    EXPECT_TRUE(choice.CheckOverrideAz);
    EXPECT_EQ(iAzimuthOkResult(REFERENCE_TYPE_LIST, choice), AZIMUTH_RESULT_PICK);
    EXPECT_EQ(PickModeOf(AZIMUTH_RESULT_PICK), TPickMode::ReferenceStation);

    // A click on the checked item brings back the one checked at showing.
    vClickAzimuthItem(choice, 0, TCheckState::Checked, shown);
    // The pick item goes back to unchecked.
    EXPECT_EQ(choice.Items[0].State, TCheckState::Unchecked);
    EXPECT_EQ(choice.Items[2].State, TCheckState::Checked);

    vClickAzimuthItem(choice, 0, TCheckState::Unchecked, shown);
    choice.EditOverrideAz = QStringLiteral("99");
    // Reset brings back every item's state as it was at showing. It also sets the override box
    // from the flag and the edit text from the string, and selects the shown item.
    vResetAzimuthChoice(choice, shown, false, QStringLiteral("0"));
    EXPECT_EQ(choice.Items[0].State, TCheckState::Unchecked);
    EXPECT_EQ(choice.Items[1].State, TCheckState::Grayed);
    EXPECT_EQ(choice.Items[2].State, TCheckState::Checked);
    EXPECT_FALSE(choice.CheckOverrideAz);
    EXPECT_EQ(choice.EditOverrideAz, QStringLiteral("0"));
    EXPECT_EQ(choice.SelectedItem, shown);
    // Outside REFERENCE_TYPE_LIST, the result follows the reference type alone, whatever the list
    // holds.
    EXPECT_EQ(iAzimuthOkResult(REFERENCE_TYPE_MAGNETIC, choice), AZIMUTH_RESULT_MAGNETIC);
    EXPECT_EQ(iAzimuthOkResult(REFERENCE_TYPE_TIE_IN, choice), AZIMUTH_RESULT_TIE_IN);
}

TEST(AzimuthChoiceTieIn, TypedValuesInFeetGoIntoTheHole)
{
    ReferenceHole r;
    // Feet per metre.
    r.switches.DepthFactor = 3.280839895013123;
    // Lengths are typed in feet and divided by DepthFactor into metres: 32.808 ft gives the collar
    // depth of 10, 328.08 ft and 656.17 ft give 100 and 200, and 3.2808 ft gives 1. The second
    // value, 10, is not checked here.
    vApplyTieIn(r.context, 0, {32.80839895013123, 10, 328.0839895013123, 656.1679790026246, 3.280839895013123});
    EXPECT_NEAR(r.stations.At(0).Depth, 10.0, 1e-9);
    EXPECT_NEAR(r.holes.At(0).CollarEasting, 100.0, 1e-9);
    EXPECT_NEAR(r.holes.At(0).CollarNorthing, 200.0, 1e-9);
    EXPECT_NEAR(r.holes.At(0).CollarElevation, 1.0, 1e-9);
}

} // namespace
