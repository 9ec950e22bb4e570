/*
 * Widget-free rules of the azimuth reference dialog. It turns the page and the selected item into
 * an outcome code, and an outcome into a pick mode. It applies the check-state changes of a list
 * click and of Reset, and acts on the choice when the dialog closes. It also writes tie-in values
 * into the hole. The click and reset functions edit only the TAzimuthChoice; closing hands list
 * and pick outcomes to vAcceptAzimuthChoice, clears StationType for the magnetic outcome, or sets
 * a surface reference angle from the tie-in.
 */
#include "brantholm/core/hole/Referencecontroller.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Staticstationclass.h"

namespace {

// True only when item is a valid index into Items and that item's text begins with c, so an index
// of -1 or past the end gives false instead of touching the vector.
bool StartsWith(const TAzimuthChoice &choice, int item, QChar c)
{
    return item >= 0 && item < static_cast<int>(choice.Items.size()) &&
           choice.Items[static_cast<size_t>(item)].Text.startsWith(c);
}

// Each click recomputes the override box: checked exactly when the clicked item's text starts with
// '#' or '*', cleared for any other item.
void vSetOverrideRule(TAzimuthChoice &choice, int current)
{
    choice.CheckOverrideAz = StartsWith(choice, current, QLatin1Char('#')) || StartsWith(choice, current, QLatin1Char('*'));
}

} // namespace

int iAzimuthOkResult(int referenceType, const TAzimuthChoice &choice)
{
    switch (referenceType) {
    case REFERENCE_TYPE_MAGNETIC:
        return AZIMUTH_RESULT_MAGNETIC;
    case REFERENCE_TYPE_TIE_IN:
        return AZIMUTH_RESULT_TIE_IN;
    default:
        // On the list page, a selected item marked '*' means a station is to be picked in the
        // grid; any other selection, including none (-1), is a plain list outcome.
        return StartsWith(choice, choice.SelectedItem, QLatin1Char('*')) ? AZIMUTH_RESULT_PICK : AZIMUTH_RESULT_LIST;
    }
}

TPickMode PickModeOf(int result)
{
    if (result == AZIMUTH_RESULT_PICK)
        return TPickMode::ReferenceStation;
    if (result == AZIMUTH_RESULT_MAGNETIC)
        return TPickMode::MagneticReference;
    return TPickMode::None;
}

void vClickAzimuthItem(TAzimuthChoice &choice, int current, TCheckState pressedState, int shownCheckedItem)
{
    const int count = static_cast<int>(choice.Items.size());
    // A click outside the list changes nothing, not even SelectedItem.
    if (current < 0 || current >= count)
        return;
    choice.SelectedItem = current;
    std::vector<TAzimuthListItem> &items = choice.Items;
    switch (pressedState) {
    // A grayed item stays grayed and no other item changes; the early return also skips the
    // override rule, so the box keeps its previous state.
    case TCheckState::Grayed:
        items[static_cast<size_t>(current)].State = TCheckState::Grayed;
        return;
    case TCheckState::Checked: {
        // The click unchecked it; the item checked at showing comes back.
        items[static_cast<size_t>(current)].State = TCheckState::Unchecked;
        // Falls back to item 0 when the shown item is out of range: shownCheckedItem -1 with three
        // items gives back = 0. A grayed fallback is left as it is, so the list can end with
        // nothing checked.
        const int back = shownCheckedItem >= 0 && shownCheckedItem < count ? shownCheckedItem : 0;
        if (items[static_cast<size_t>(back)].State != TCheckState::Grayed)
            items[static_cast<size_t>(back)].State = TCheckState::Checked;
        break;
    }
    case TCheckState::Unchecked:
        // Radio behaviour: every non-grayed item is unchecked before the clicked one is checked,
        // leaving exactly one checked item.
        for (TAzimuthListItem &item : items)
            if (item.State != TCheckState::Grayed)
                item.State = TCheckState::Unchecked;
        items[static_cast<size_t>(current)].State = TCheckState::Checked;
        break;
    }
    vSetOverrideRule(choice, current);
}

void vResetAzimuthChoice(TAzimuthChoice &choice, int shownCheckedItem, bool shownOverrideChecked,
                         const QString &shownOverrideText)
{
    choice.CheckOverrideAz = shownOverrideChecked;
    choice.EditOverrideAz = shownOverrideText;
    for (size_t i = 0; i < choice.Items.size(); ++i) {
        TAzimuthListItem &item = choice.Items[i];
        // Grayed items keep their state; every other item is checked only if its index equals
        // shownCheckedItem, so -1 leaves all of them unchecked.
        if (item.State != TCheckState::Grayed)
            item.State = static_cast<int>(i) == shownCheckedItem ? TCheckState::Checked : TCheckState::Unchecked;
    }
    choice.SelectedItem = shownCheckedItem;
}

void vCloseAzimuthChoice(TProcessContext &context, TAzimuthChoice &choice, int result, const TTieIn &tieIn)
{
    switch (result) {
    case AZIMUTH_RESULT_LIST:
    case AZIMUTH_RESULT_PICK:
        vAcceptAzimuthChoice(context, choice, result == AZIMUTH_RESULT_PICK);
        break;
    case AZIMUTH_RESULT_MAGNETIC:
        // Items without a station (StationIndex -1, the manual azimuth item) are skipped, as is
        // any index for which GetRecord gives no record.
        for (const TAzimuthListItem &item : choice.Items)
            if (item.StationIndex >= 0)
                if (ResultType *s = context.StaticStations.GetRecord(item.StationIndex))
                    s->StationType = 0;
        break;
    case AZIMUTH_RESULT_TIE_IN:
        choice.RefStationIndex = -1;
        // The tie-in azimuth is typed in display units; dividing by AngleFactor gives the radians
        // RefAngle holds, with -1 selecting the collar as reference station.
        choice.RefAngle = tieIn.Azimuth / context.Switches.AngleFactor;
        break;
    default:
        break;
    }
}

void vApplyTieIn(TProcessContext &context, int hole, const TTieIn &tieIn)
{
    GYRO_HOLE_INFO_TYPE &h = context.Holes.At(hole);
    // All four values are divided by DepthFactor to leave display units; the collar depth is
    // written only when the collar station record exists, the coordinates always.
    const double df = context.Switches.DepthFactor;
    if (ResultType *collar = context.StaticStations.GetRecord(h.CollarStationIndex))
        collar->Depth = tieIn.Depth / df;
    h.CollarEasting = tieIn.Easting / df;
    h.CollarNorthing = tieIn.Northing / df;
    h.CollarElevation = tieIn.Elevation / df;
}
