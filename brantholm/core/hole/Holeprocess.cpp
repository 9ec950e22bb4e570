/*
 * Processes one hole of a survey from raw station readings to oriented, azimuth-referenced
 * results. THoleProcessor::iProcessHole fixes the order: station math over every station, the data
 * and collar checks, the starting orientation and interval fits, the optional zero-depth collar
 * station, then the azimuth reference loop. All state lives in the shared TProcessContext (holes,
 * stations, intervals, switches), which these methods edit in place. Every window action goes
 * through THoleProcessView, so the same path runs headless. Each method's status follows its own
 * convention, mostly 0 for success and non-zero for failure or cancellation.
 */
#include "brantholm/core/hole/Holeprocess.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/fit/Intervalworkers.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"
#include "lib/common/Utils.h"

#include <cmath>
#include <cstdio>

#define HOLE_LOG(text) LogToFile((text), QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize)
#define HOLE_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))

int THeadlessHoleView::RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                                           TPickMode &pick)
{
    vPropagateReference(context, hole);
    pick = TPickMode::None;
    if (ask) {
        iFillAzimuthList(context, hole, choice);
        vAcceptAzimuthChoice(context, choice);
    }
    return 0;
}

THoleProcessor::THoleProcessor(TProcessContext &context, THoleProcessView &view)
    : Intervals(context)
    , Context(context)
    , View(view)
{
}

// A station counts as excluded unless its type marks it as an interval boundary; propagation and
// interval checks treat excluded stations as absent.
bool THoleProcessor::bExcludedStation(int station) const
{
    return !IsIntervalBoundary(Context.StaticStations.At(station).StationType);
}

bool THoleProcessor::bValidInterval(int interval) const
{
    // An interval whose stations are not in the table (unset) is not valid either.
    const STATIC_STATION_INTERVAL_TYPE *record = Context.StationIntervals.GetRecord(interval);
    // A missing record for the interval or for either end station makes the interval invalid
    // before any station type is read.
    if (!record || !Context.StaticStations.GetRecord(record->StartStation) ||
        !Context.StaticStations.GetRecord(record->EndStation))
        return false;
    return !bExcludedStation(record->StartStation) && !bExcludedStation(record->EndStation);
}

void THoleProcessor::vProcessHoleStations(int hole, bool resetQuality, bool deriveOffsets)
{
    GYRO_HOLE_INFO_TYPE &h = Context.Holes.At(hole);
    // The azimuth offset gets the declination times 180/π, turning radians into degrees: a
    // declination of 0.1 gives about 5.73.
    Context.ProcessShot.AzimuthOffset = h.MagneticDeclination * 57.29577951308232;
    // Stations run inclusively from first to last index, and a negative first index skips the
    // loop. An exception on one station ends the whole pass through the catch's break, leaving
    // later stations unprocessed.
    for (int i = h.FirstStationIndex; i <= h.LastStationIndex && i >= 0; ++i) {
        try {
            ResultType &station = Context.StaticStations.At(i);
            if (!(station.StationType & STATION_NO_DATA)) {
                if (Context.ActiveCalibration)
                    Context.ProcessShot.ProcessStation(*Context.ActiveCalibration, station,
                                                       Context.Switches.CheckBoxIgnoreZ);
                if (Context.Switches.CheckEnableDebugOutput && Context.WriteBreakout) {
                    char piece[400]; // room for any double in %lf
                    std::snprintf(piece, sizeof piece, "%8.3lf ", station.Depth);
                    QByteArray line(piece);
                    for (int j = 0; j < 7; ++j) {
                        std::snprintf(piece, sizeof piece, "(%2d: %6.3lf) ", j, station.RawAverage[j]);
                        line += piece;
                    }
                    Context.WriteBreakout(line + '\n');
                }
                // Quality and penalty are set to RESULT_NO_FIT so that every station with data
                // reads as unfitted until the interval fits write new values; stations without
                // data keep theirs.
                if (resetQuality) {
                    station.Quality = RESULT_NO_FIT;
                    station.Penalty = RESULT_NO_FIT;
                }
            }
            // Offset derivation runs for stations without data too, since a sight station is
            // recognised by its type alone.
            if (!deriveOffsets)
                continue;
            // A toolface sight fixes the toolface offset of this and every later hole.
            const bool primary = station.StationType == TARGET_TOOLFACE_SIGHT_PRIMARY && !Context.HasPrimaryOffsetOverride;
            const bool secondary =
                station.StationType == TARGET_TOOLFACE_SIGHT_SECONDARY && !Context.HasSecondaryOffsetOverride;
            if (primary) {
                // Offset is the gravity toolface seen at the sight minus the scope position:
                // toolface 1.9 and scope 0.4 give 1.5. Because it is written to this and every
                // later hole, any later sight overwrites it again, and an override from the
                // command line stops derivation altogether.
                Context.CurrentPrimaryOffset = station.GravToolface - h.PrimaryScopePosition;
                for (int k = hole; k < Context.Holes.Count(); ++k)
                    Context.Holes.SetPrimaryToolfaceOffset(k, Context.CurrentPrimaryOffset);
            } else if (secondary) {
                Context.CurrentSecondaryOffset = station.GravToolface - h.SecondaryScopePosition;
                for (int k = hole; k < Context.Holes.Count(); ++k)
                    Context.Holes.SetSecondaryToolfaceOffset(k, Context.CurrentSecondaryOffset);
            }
        }
        VORTREL_CATCH("TBrantholm", break)
    }
}

// Finds the first and last depth shots that carry a depth and the first station that bounds
// intervals, then picks the collar from the depth trend. Returns 1 after an error box (quiet in
// batch mode) when data is missing, there is only one data station, or both ends are at the same
// depth.
int THoleProcessor::iCheckHoleStations(int hole)
{
    GYRO_HOLE_INFO_TYPE &h = Context.Holes.At(hole);
    const bool quiet = Context.QuietMode;
    bool haveData = false;
    // A station without a depth is never the collar or a reference.
    for (int i = h.FirstStationIndex; i <= h.LastStationIndex && i >= 0; ++i)
        if (StationKind(Context.StaticStations.At(i).StationType) == TARGET_DEPTH_SHOT &&
            bHasDepth(Context.StaticStations.At(i))) {
            if (!haveData)
                h.FirstDataStationIndex = static_cast<int16_t>(i);
            h.LastDataStationIndex = static_cast<int16_t>(i);
            haveData = true;
        }
    // Reset first, so a hole without any boundary station fails the check below instead of keeping
    // its previous index.
    h.FirstGyroStationIndex = UNSET_INDEX;
    for (int i = h.FirstStationIndex; i <= h.LastStationIndex && i >= 0; ++i)
        if (!bExcludedStation(i)) {
            h.FirstGyroStationIndex = static_cast<int16_t>(i);
            break;
        }
    HOLE_LOG(QStringLiteral("First data station index: %1").arg(h.FirstDataStationIndex));
    HOLE_LOG(QStringLiteral("Last data station index: %1").arg(h.LastDataStationIndex));
    HOLE_LOG(QStringLiteral("First gyro station index: %1").arg(h.FirstGyroStationIndex));
    if (h.FirstDataStationIndex < 0 || h.LastDataStationIndex < 0 || h.FirstGyroStationIndex < 0) {
        HOLE_ERROR_AT(QStringLiteral("Invalid gyro survey internals."), quiet);
        return 1;
    }
    // One depth shot gives no direction, so at least two distinct data stations are needed.
    if (h.FirstDataStationIndex == h.LastDataStationIndex) {
        HOLE_ERROR_AT(QStringLiteral("Less than two gyro station readings were found!"), quiet);
        return 1;
    }
    const double firstDepth = Context.StaticStations.At(h.FirstDataStationIndex).Depth;
    const double lastDepth = Context.StaticStations.At(h.LastDataStationIndex).Depth;
    if (firstDepth == lastDepth) {
        HOLE_ERROR_AT(QStringLiteral("First and last station readings are at the same depth!"), quiet);
        return 1;
    }
    // The shallower end is the collar: depths 0.5 at the first data station and 120 at the last
    // make the first one the collar with DepthIncreasing 1; reversed depths pick the last one and
    // 0.
    h.CollarStationIndex = firstDepth < lastDepth ? h.FirstDataStationIndex : h.LastDataStationIndex;
    h.DepthIncreasing = firstDepth < lastDepth ? 1 : 0;
    if (h.CollarStationIndex < 0) {
        HOLE_ERROR_AT(QStringLiteral("Invalid collar station index."), quiet);
        return 1;
    }
    HOLE_LOG(QStringLiteral("Collar station index: %1").arg(h.CollarStationIndex));
    return 0;
}

// Builds the first gyro station's orientation from its inclination (arccos of the magnetometer
// tangent's vertical component, which must lie in [-1, 1]) and its gravity toolface, with zero
// azimuth. The third row is (0, sin inc, cos inc), so vComputeReferenceAngles later yields
// atan2(0, sin inc) = 0 until a reference rotation turns it. Every orientation propagated through
// the hole starts from this frame.
void THoleProcessor::vSetStartingOrientation(int index)
{
    ResultType &station = Context.StaticStations.At(index);
    const double z = station.MagTangent[2];
    const double inc = std::acos(z);
    const double tf = station.GravToolface;
    const double rows[3][3] = {{std::sin(tf), -std::cos(inc) * std::cos(tf), std::sin(inc) * std::cos(tf)},
                               {std::cos(tf), std::cos(inc) * std::sin(tf), -std::sin(inc) * std::sin(tf)},
                               {0, std::sqrt(1 - z * z), z}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            station.Orientation[r][c] = rows[r][c];
}

// Adds a depth-0 station at the collar end when the collar lies below zero and either the override
// (any non-zero value) or the switch asks for it; returns 1 only when the station table is full.
int THoleProcessor::iInsertZeroDepthStation(int hole)
{
    GYRO_HOLE_INFO_TYPE &h = Context.Holes.At(hole);
    const int c = h.CollarStationIndex;
    // A collar depth that is zero, negative or NaN fails this test, so nothing is inserted.
    if (!(Context.StaticStations.At(c).Depth > 0))
        return 0;
    const bool insert = Context.HasZeroDepthOverride ? Context.ZeroDepthValue != 0
                                                      : Context.Switches.CheckInsertZeroDepthShot;
    if (!insert)
        return 0;
    const bool increasing = h.DepthIncreasing != 0;
    // The new record always lands at the shallow end in list order and becomes the collar index:
    // at the collar's index in an increasing hole, and just after the collar in a decreasing one.
    const int at = increasing ? c : c + 1;
    const int source = increasing ? c + 1 : c;
    if (Context.StaticStations.InsertAt(at, source) != 0) {
        HOLE_ERROR_AT(QStringLiteral("Maximum number of station readings exceeded"), Context.QuietMode);
        return 1;
    }
    h.CollarStationIndex = static_cast<int16_t>(at);
    // Indices after the insertion point move up by one, both this hole's last and last-data
    // indices and both ends of every later hole. For a hole spanning 10..40 with an increasing
    // collar 10 at depth 2.5, the new station is 10 and the hole now ends at 41.
    h.LastStationIndex = static_cast<int16_t>(h.LastStationIndex + 1);
    h.LastDataStationIndex = static_cast<int16_t>(h.LastDataStationIndex + 1);
    for (int k = hole + 1; k < Context.Holes.Count(); ++k) {
        GYRO_HOLE_INFO_TYPE &later = Context.Holes.At(k);
        later.FirstStationIndex = static_cast<int16_t>(later.FirstStationIndex + 1);
        later.LastStationIndex = static_cast<int16_t>(later.LastStationIndex + 1);
    }
    // Interval ends above the insertion point are renumbered the same way, so the intervals that
    // were fitted keep addressing the same stations.
    for (STATIC_STATION_INTERVAL_TYPE &interval : Context.StationIntervals.Records()) {
        if (interval.StartStation >= at + 1)
            ++interval.StartStation;
        if (interval.EndStation >= at + 1)
            ++interval.EndStation;
    }
    ResultType &added = Context.StaticStations.At(at);
    added.Depth = 0;
    added.StationType |= STATION_INSERTED;
    // The inserted station's number steps one below its inherited number in an increasing hole and
    // one above in a decreasing one, matching its place at the shallow end.
    added.StationNumber = static_cast<int16_t>(added.StationNumber + (increasing ? -1 : 1));
    // A station's stored turn leads to the next station in the list, so the reset goes to
    // whichever of the pair comes first: the new station when it precedes the collar, the old
    // collar when the new station follows it.
    Context.StaticStations.ResetRotation(increasing ? at : c);
    return 0;
}

// Repeats the dialog, the optional grid pick and the application until a reference is applied, the
// user cancels, or the window closes during a pick. In batch mode it also ends once
// MAX_QUIET_REFERENCE_ATTEMPTS references were refused; with the value 1, the first refusal ends
// it.
int THoleProcessor::iReferenceLoop(int hole)
{
    int refused = 0;
    for (;;) {
        TPickMode pick = TPickMode::None;
        if (View.RunAzimuthReference(Context, hole, true, AzimuthChoice, pick) != 0)
            return 1; // cancelled: abandon
        if (pick != TPickMode::None) {
            const int station = View.WaitForPick();
            if (station < 0)
                return 2; // the result window closed itself
            // The picked station becomes the reference and gets a type bit telling
            // iApplyAzimuthReference whether its magnetic azimuth or the typed angle is used.
            AzimuthChoice.RefStationIndex = station;
            Context.StaticStations.At(station).StationType |=
                pick == TPickMode::MagneticReference ? STATION_MAG_REFERENCE : STATION_PICKED_REFERENCE;
        }
        if (iApplyAzimuthReference(Context, hole, AzimuthChoice) == 0) {
            // The second run does not ask; it propagates the newly rotated reference station's
            // orientation to the rest of the hole.
            View.RunAzimuthReference(Context, hole, false, AzimuthChoice, pick);
            const GYRO_HOLE_INFO_TYPE &h = Context.Holes.At(hole);
            auto line = [&](const char *label, double value) {
                // Each stored value is multiplied by AngleFactor and shown with two decimals and
                // the unit text.
                return QString::fromLatin1(label) +
                       FloatToText(value * Context.Switches.AngleFactor, 'f', 2) + QLatin1Char(' ') +
                       Context.Switches.AngleUnitText + QLatin1Char('\n');
            };
            ShowInformationOk(line("Primary toolface offset used is ", h.PrimaryToolfaceOffset) +
                                  line("Secondary toolface offset used is ", h.SecondaryToolfaceOffset) +
                                  line("Magnetic declination used is ", h.MagneticDeclination) +
                                  (Context.QuietMode
                                       ? QStringLiteral("\nIf these values are not acceptable, please give them with "
                                                        "the /TV, /TW and /MD switches.")
                                       : QStringLiteral("\nIf these values are not acceptable, please make changes on the "
                                                        "location tab.")),
                              Context.Settings, QStringLiteral("ConfirmToolfaceAndMag"), Context.QuietMode);
            return 0;
        }
        // Nobody can choose another reference in batch mode.
        if (Context.QuietMode && ++refused >= MAX_QUIET_REFERENCE_ATTEMPTS)
            return 1;
    }
}

// Seeds the first gyro station's orientation, then fits the intervals in the half-open range
// [FirstIntervalIndex, LastIntervalIndex). All valid intervals are handed to the workers through
// Plan before any of them is processed in order.
bool THoleProcessor::bProcessHoleIntervals(int hole)
{
    const GYRO_HOLE_INFO_TYPE &h = Context.Holes.At(hole);
    vSetStartingOrientation(h.FirstGyroStationIndex);
    TIntervalWorkers workers(Context, Intervals);
    std::vector<int> valid;
    for (int i = h.FirstIntervalIndex; i < h.LastIntervalIndex && i >= 0; ++i)
        if (bValidInterval(i))
            valid.push_back(i);
    workers.Plan(std::move(valid));
    for (int i = h.FirstIntervalIndex; i < h.LastIntervalIndex && i >= 0; ++i) {
        // Closing the progress window cancels the hole: this is checked before each interval and
        // makes the method return false. Batch mode never checks.
        if (!Context.QuietMode && !View.ProgressOpen())
            return false;
        if (bValidInterval(i)) {
            if (!Context.QuietMode && View.ProgressOpen()) {
                const STATIC_STATION_INTERVAL_TYPE &interval = Context.StationIntervals.At(i);
                // Progress counts intervals from the hole's first one, and the status shows
                // 1-based station numbers.
                View.SetIntervalProgress(i - h.FirstIntervalIndex, h.LastIntervalIndex - h.FirstIntervalIndex);
                View.SetProgressStatus(
                    QStringLiteral("Processing interval %1-%2").arg(interval.StartStation + 1).arg(interval.EndStation + 1));
            }
            // Pending window messages run between intervals, so the progress window stays
            // responsive and its closing is noticed.
            if (Context.ProcessMessages)
                Context.ProcessMessages();
            workers.Process(i);
        } else {
            ShowWarning(QStringLiteral("Code needs fixing when defining interval"), Context.QuietMode);
        }
    }
    return true;
}

// Cleanup depends on how far the run got. progressOpen records whether the progress window still
// has to be closed. Outcome 2 (the window closed during a pick) skips CloseResultWindow because
// that window is already gone. A failed check, fit or insertion leaves outcome at 1.
int THoleProcessor::iProcessHole(int hole)
{
    View.CreateResultWindow(hole);
    View.SetBusy(true);
    vProcessHoleStations(hole, true, true);
    View.ShowProgress();
    bool progressOpen = true;
    int outcome = 1; // 0 done, 1 abandon with the window closed, 2 the window closed itself

    try {
        if (iCheckHoleStations(hole) == 0 && bProcessHoleIntervals(hole)) {
            View.CloseProgress();
            progressOpen = false;
            if (iInsertZeroDepthStation(hole) == 0) {
                View.SetBusy(false);
                outcome = iReferenceLoop(hole);
            }
        }
    }
    VORTREL_CATCH("TBrantholm", outcome = 1) // the hole is abandoned
    if (outcome == 0)
        return 0;
    if (outcome == 1)
        View.CloseResultWindow();
    View.SetBusy(false);
    if (progressOpen)
        View.CloseProgress();
    return -1;
}
