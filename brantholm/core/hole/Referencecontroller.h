#pragma once
// The azimuth reference dialog without widgets: the outcome of its OK, the
// rules of a click in its list and of Reset, what its closing does with the
// choice (by the outcome), and the tie-in values it writes into the hole.
//
// The dialog (brantholm/ui/fAzimuth) shows a TAzimuthChoice and forwards
// every decision here; the result window's reference controller turns the
// outcome into a pick mode.
#include "brantholm/core/hole/Holeprocess.h"
#include "brantholm/core/hole/Referenceapply.h"

struct TProcessContext;

// The dialog's outcomes.
enum : int {
    AZIMUTH_RESULT_INVALID = 0,   // OK with an invalid number: the dialog stays open
    AZIMUTH_RESULT_CANCEL = 2,    // Cancel or the close box: abandon the hole's window
    AZIMUTH_RESULT_LIST = 101,    // the checked list item (or the manual azimuth)
    AZIMUTH_RESULT_PICK = 102,    // pick a station in the grid; the override angle applies
    AZIMUTH_RESULT_MAGNETIC = 103, // pick a station as magnetic azimuth and toolface reference
    AZIMUTH_RESULT_TIE_IN = 104,  // tie in to an existing survey
};

// The reference types of the dialog's radio group (and its pages).
enum : int { REFERENCE_TYPE_LIST = 0, REFERENCE_TYPE_MAGNETIC = 1, REFERENCE_TYPE_TIE_IN = 2 };

// The tie-in page's values in display units.
struct TTieIn {
    double Depth = 0;
    double Azimuth = 0;
    double Easting = 0;
    double Northing = 0;
    double Elevation = 0;
};

// The outcome of OK with valid numbers on the page of `referenceType`.
int iAzimuthOkResult(int referenceType, const TAzimuthChoice &choice);

// The pick an outcome asks for.
TPickMode PickModeOf(int result);

// A click on list item `current`, whose check state was `pressedState` when
// the mouse went down (a click toggles a check box that is not grayed first).
// `shownCheckedItem` is the item that was checked when the dialog was shown.
void vClickAzimuthItem(TAzimuthChoice &choice, int current, TCheckState pressedState, int shownCheckedItem);

// Reset: the list, the override box and its text as the dialog was shown.
void vResetAzimuthChoice(TAzimuthChoice &choice, int shownCheckedItem, bool shownOverrideChecked,
                         const QString &shownOverrideText);

// What the dialog's closing does with the choice, by its outcome: the checked
// reading (or the manual azimuth) for 101 and 102, every reading leaves
// processing for 103, the tie-in azimuth for 104; nothing otherwise.
void vCloseAzimuthChoice(TProcessContext &context, TAzimuthChoice &choice, int result, const TTieIn &tieIn);

// Tie-in: the collar station's depth and the hole's collar coordinates from
// the typed values (display units).
void vApplyTieIn(TProcessContext &context, int hole, const TTieIn &tieIn);
