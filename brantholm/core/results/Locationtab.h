#pragma once
// The location page of a result window without widgets: the hole values that
// processing takes from the depth/time file or the command line (collar
// coordinates, magnetic declination and the two toolface offsets), shown in
// display units, read back from the page's edits into the hole, and the hole
// reprocessed in memory with them.
//
// The page (brantholm/ui/fGridLocation) holds no state of its own: the hole
// record is the only store, and the edits are refilled from it whenever the
// page is shown or its Cancel is pressed.
#include "platform/EditField.h"

#include <QLocale>
#include <array>
#include <optional>

struct GYRO_HOLE_INFO_TYPE;
struct TAzimuthChoice;
struct TProcessContext;

// The page's edits in the order they are shown and validated.
enum TLocationEdit : int {
    EDIT_EAST,
    EDIT_NORTH,
    EDIT_ELEVATION,
    EDIT_DECLINATION,
    EDIT_TOOLFACE_OFFSET_PRI,
    EDIT_TOOLFACE_OFFSET_SEC,
    LOCATION_EDIT_COUNT,
};

using TLocationEdits = std::array<platform::EditField *, LOCATION_EDIT_COUNT>;

// How the page shows its values: lengths are metres x DepthFactor, angles
// radians x AngleFactor, two decimals with the locale's decimal separator.
struct TLocationUnits {
    double DepthFactor = 1.0;
    double AngleFactor = 57.29577951308232;
    QLocale Locale = QLocale::c();
};

// The box that follows the first edit that is not a number.
inline QString InvalidLocationNumbersText() { return QStringLiteral("Invalid numbers. Please correct and try again."); }

// Each edit gets its hole value in display units ("0.00").
void vFillLocationEdits(const GYRO_HOLE_INFO_TYPE &hole, const TLocationUnits &units, const TLocationEdits &edits);

// A number typed and not applied, converted by a change of units: the text
// the edit shows for it and the value it stands for (metres, radians).
struct TTypedLocationValue {
    QString Shown;
    double Value = 0;
};
using TTypedLocationValues = std::array<std::optional<TTypedLocationValue>, LOCATION_EDIT_COUNT>;

// The units changed while the edits show values in the units `from`: each
// edit that still shows its hole value is filled again in the units `to`;
// a number typed and not applied is kept, converted into `to` and shown as
// every value is ("0.00"), its unrounded value kept in `typed` (a text still
// as converted there stands for that value); a text that is no number stays
// as typed (Apply says so).
void vConvertLocationEdits(const GYRO_HOLE_INFO_TYPE &hole, const TLocationUnits &from, const TLocationUnits &to,
                           const TLocationEdits &edits, TTypedLocationValues &typed);

// Validates the edits in page order as floating-point numbers (each text is
// trimmed and written back; the first one that is not a number shows its own
// error box and stops the check, then InvalidLocationNumbersText follows).
// All valid: the values, divided by their display factors, are stored into
// the hole and true is returned; a text that still reads as the stored value
// is shown keeps that value unrounded, and so does a text still as a change
// of units converted it (`typed`). Otherwise the hole is unchanged.
bool bStoreLocationEdits(const TLocationEdits &edits, const TLocationUnits &units, GYRO_HOLE_INFO_TYPE &hole,
                         bool quiet, const TTypedLocationValues *typed = nullptr);

// Reprocesses the hole with its stored values: every station's magnetic
// results are computed again from its readings with the hole's declination
// (magnetic azimuths typed in the grid give way to them), the stations are put
// into reading order, the azimuth reference `reference` (the one applied when
// the hole was processed) is applied again, so a magnetic reference follows
// the new declination and a sighted one the new primary offset, and the
// reference station's orientation is propagated to every usable station.
// Depths and gyro azimuths edited in the grid keep their values and flags.
// The caller then sorts by depth, integrates the coordinates from the new
// collar and rebuilds the grid (TResultGrid::vRecomputeAndRedisplay).
//
// Without a reference (hole processing still waits for the user's pick of
// one) only the station math runs: the stations stay in reading order for
// the reference that processing is about to apply.
void vReprocessLocation(TProcessContext &context, int hole, const TAzimuthChoice *reference);
