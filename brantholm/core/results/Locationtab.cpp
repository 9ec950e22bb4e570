#include "brantholm/core/results/Locationtab.h"

#include "brantholm/core/results/Coordinates.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocess.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/hole/Referenceapply.h"
#include "brantholm/core/results/Resultgrid.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"

namespace {

// The hole field behind each edit, in the edits' order.
double GYRO_HOLE_INFO_TYPE::*const kLocationFields[LOCATION_EDIT_COUNT] = {
    &GYRO_HOLE_INFO_TYPE::CollarEasting,         &GYRO_HOLE_INFO_TYPE::CollarNorthing,
    &GYRO_HOLE_INFO_TYPE::CollarElevation,       &GYRO_HOLE_INFO_TYPE::MagneticDeclination,
    &GYRO_HOLE_INFO_TYPE::PrimaryToolfaceOffset, &GYRO_HOLE_INFO_TYPE::SecondaryToolfaceOffset,
};

double DisplayFactor(int edit, const TLocationUnits &units)
{
    return edit <= EDIT_ELEVATION ? units.DepthFactor : units.AngleFactor;
}

QString DisplayText(const GYRO_HOLE_INFO_TYPE &hole, int edit, const TLocationUnits &units)
{
    return FormatDisplayNumber(hole.*kLocationFields[edit] * DisplayFactor(edit, units), 2, units.Locale);
}

} // namespace

void vFillLocationEdits(const GYRO_HOLE_INFO_TYPE &hole, const TLocationUnits &units, const TLocationEdits &edits)
{
    for (int e = 0; e < LOCATION_EDIT_COUNT; ++e)
        edits[static_cast<size_t>(e)]->setText(DisplayText(hole, e, units));
}

void vConvertLocationEdits(const GYRO_HOLE_INFO_TYPE &hole, const TLocationUnits &from, const TLocationUnits &to,
                           const TLocationEdits &edits, TTypedLocationValues &typed)
{
    for (int e = 0; e < LOCATION_EDIT_COUNT; ++e) {
        platform::EditField &edit = *edits[static_cast<size_t>(e)];
        std::optional<TTypedLocationValue> &kept = typed[static_cast<size_t>(e)];
        const QString text = edit.text().trimmed();
        double number = 0;
        if (text == DisplayText(hole, e, from)) {
            edit.setText(DisplayText(hole, e, to));
            kept.reset();
        } else if (DisplayFactor(e, from) != DisplayFactor(e, to) && TextToFloat(text, &number)) {
            // Converted again, a converted value keeps what it stands for.
            const double value = kept && kept->Shown == text ? kept->Value : number / DisplayFactor(e, from);
            kept = TTypedLocationValue{FormatDisplayNumber(value * DisplayFactor(e, to), 2, to.Locale), value};
            edit.setText(kept->Shown);
        }
    }
}

bool bStoreLocationEdits(const TLocationEdits &edits, const TLocationUnits &units, GYRO_HOLE_INFO_TYPE &hole,
                         bool quiet, const TTypedLocationValues *typed)
{
    double values[LOCATION_EDIT_COUNT] = {};
    for (int e = 0; e < LOCATION_EDIT_COUNT; ++e) {
        platform::EditField &edit = *edits[static_cast<size_t>(e)];
        if (!ValidateEdit(edit, kValidateFloat) || !TextToFloat(edit.text(), &values[e])) {
            ShowInformation(InvalidLocationNumbersText(), nullptr, QString(), quiet);
            return false;
        }
    }
    // A text still as the page showed it keeps the stored value: two decimals
    // of display must not round away what the depth/time file or the command
    // line gave (a toolface offset of 1.5 rad shows as 85.94 deg).
    for (int e = 0; e < LOCATION_EDIT_COUNT; ++e) {
        const QString text = edits[static_cast<size_t>(e)]->text();
        const std::optional<TTypedLocationValue> kept = typed ? (*typed)[static_cast<size_t>(e)] : std::nullopt;
        if (kept && kept->Shown == text)
            hole.*kLocationFields[e] = kept->Value;
        else if (text != DisplayText(hole, e, units))
            hole.*kLocationFields[e] = values[e] / DisplayFactor(e, units);
    }
    return true;
}

void vReprocessLocation(TProcessContext &context, int hole, const TAzimuthChoice *reference)
{
    THeadlessHoleView view;
    THoleProcessor(context, view).vProcessHoleStations(hole, false, false);
    if (!reference)
        return;
    vSortStationsByNumber(context.Holes, context.StaticStations, hole);
    iApplyAzimuthReference(context, hole, *reference);
    vPropagateReference(context, hole);
}
