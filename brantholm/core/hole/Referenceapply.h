#pragma once
// Azimuth reference: the list of reference choices of a hole, the rotation
// of one station's orientation that applies the chosen reference, and the
// propagation that carries the reference station's orientation to every other
// usable station through the fitted interval rotations.
//
// The azimuth dialog shows and edits a TAzimuthChoice; batch mode and the
// tests accept its preselection with vAcceptAzimuthChoice, which is what the
// dialog's OK does with the list as filled.
#include "brantholm/core/data/NumericalKit.h"

#include <QString>
#include <vector>

struct TProcessContext;
struct ResultType;
struct GYRO_HOLE_INFO_TYPE;
class TStaticStation;

enum class TCheckState { Unchecked, Checked, Grayed };

// A list line and, for a reference reading, its station and the stored
// reference angle (radians) that the line shows rounded.
struct TAzimuthListItem {
    QString Text;
    TCheckState State = TCheckState::Unchecked;
    int StationIndex = -1;
    double Angle = -1.0;
};

// The dialog's list, override box and outcome.
struct TAzimuthChoice {
    std::vector<TAzimuthListItem> Items;
    int SelectedItem = -1;
    bool CheckOverrideAz = false;
    QString EditOverrideAz = QStringLiteral("0"); // display units
    int RefStationIndex = -1;                     // -1: the hole's surface (collar) station
    double RefAngle = 0;                          // radians
};

// Fills the list for `hole`. 1 when a reference reading was preselected, else
// 0 (the manual surface azimuth item is then the choice).
int iFillAzimuthList(TProcessContext &context, int hole, TAzimuthChoice &choice);

// The dialog's OK with the list as it stands: the checked item gives the
// reference station and angle; unchosen reference readings leave processing
// (their StationType becomes 0). With `pickStation` (a station is to be
// picked in the grid) the override angle is the reference angle.
void vAcceptAzimuthChoice(TProcessContext &context, TAzimuthChoice &choice, bool pickStation = false);

// Rotates the station the choice refers to so that its gyro azimuth becomes
// the reference azimuth. 0 applied; 1 refused (bad gyro data), an exception,
// or a choice that needs a user in batch mode (after the exit hook, which
// ends the program with 110 unless a test replaced it); 109 through the exit
// hook for a station type that is no reference.
int iApplyAzimuthReference(TProcessContext &context, int hole, const TAzimuthChoice &choice);

// Rotates the three rows of `source` by q (conjugate when flag is clear) and
// stores them normalised in `destination` (may be the same matrix).
void vRotateOrientation(const double (&source)[3][3], double (&destination)[3][3], bool flag, const Quaternion &q);

// GyroAzimuth and GyroToolface from the station's Orientation.
void vComputeReferenceAngles(ResultType &station);

// Carries station `start`'s orientation to the later (forward) or earlier
// (backward) usable stations of the hole; stations with an edited gyro
// azimuth keep theirs and become the source beyond them.
void vPropagateReferenceForward(TStaticStation &stations, const GYRO_HOLE_INFO_TYPE &hole, int start);
void vPropagateReferenceBackward(TStaticStation &stations, const GYRO_HOLE_INFO_TYPE &hole, int start);

// The hole's reference station (its first gyro station when none is set):
// its reference angles recomputed and its orientation propagated both ways.
void vPropagateReference(TProcessContext &context, int hole);

// "000.0" as the list shows it: at least three integer digits, one decimal,
// the user's decimal separator.
QString FormatListAngle(double value);
