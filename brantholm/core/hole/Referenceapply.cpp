/*
 * Chooses and applies a hole's azimuth reference and spreads it through the hole. iFillAzimuthList
 * lists the hole's reference readings and preselects one. vAcceptAzimuthChoice turns the selection
 * into a reference station and angle, dropping readings that were not chosen.
 * iApplyAzimuthReference turns the reference station about the vertical, and vPropagateReference
 * carries orientations from the reference station to its neighbours through each station's fitted
 * turn, so it runs after the interval fits.
 */
#include "brantholm/core/hole/Referenceapply.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"

#include <QLocale>

#include <cmath>

#define REF_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))

namespace {

// The list's fixed first and last items; vAcceptAzimuthChoice recognises the manual one by its '#'
// prefix.
const QString PickItemText = QStringLiteral("* Specify azimuth of any subsurface shot");
const QString ManualItemText = QStringLiteral("# Enter hole surface azimuth (manual)");

// Which of a family's three variants the word is: 0, 1, 2, or -1 for none.
template <std::size_t N>
int FamilyVariant(uint32_t word, const uint32_t (&family)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (word == family[i])
            return static_cast<int>(i);
    return -1;
}

// Only items before `item` are unchecked. The list is built in order and each selectable reading
// is selected as it is added, so the last selectable reading wins: with two of them, the second
// ends Checked and the first Unchecked. Selecting the appended manual item unchecks the initial
// pick item.
void Select(TAzimuthChoice &choice, int item)
{
    for (int i = 0; i < item; ++i)
        if (choice.Items[static_cast<std::size_t>(i)].State == TCheckState::Checked)
            choice.Items[static_cast<std::size_t>(i)].State = TCheckState::Unchecked;
    choice.Items[static_cast<std::size_t>(item)].State = TCheckState::Checked;
    choice.SelectedItem = item;
}

} // namespace

// Pads the rounded magnitude with the user locale's zero digit until three digits precede the
// decimal point, then adds the sign. In a locale using '.', -7.04 gives 007.0 and then -007.0,
// while -0.04 rounds to 0.0 and shows as 000.0 with no sign.
QString FormatListAngle(double value)
{
    const QLocale user;
    QString digits = FloatToText(std::fabs(value), 'f', 1);
    // The display rounds half away from zero; a value that rounds to zero shows no sign.
    const bool negative = value < 0 && digits != FloatToText(0.0, 'f', 1);
    while (digits.indexOf(user.decimalPoint()) < 3)
        digits.prepend(user.zeroDigit());
    if (negative)
        digits.prepend(user.negativeSign());
    return digits;
}

// Rebuilds the list: the pick item first, one item per reference reading of the hole, and the
// manual item only when no reading is selectable. Returns 1 when a reading was preselected (the
// override box cleared), and 0 when the manual item was chosen or an exception occurred.
int iFillAzimuthList(TProcessContext &context, int hole, TAzimuthChoice &choice)
{
    try {
        const GYRO_HOLE_INFO_TYPE &h = context.Holes.At(hole);
        choice.Items.clear();
        choice.Items.push_back({PickItemText, TCheckState::Checked});
        choice.SelectedItem = 0;
        choice.CheckOverrideAz = true;
        bool preselected = false;
        for (int i = h.FirstStationIndex; i <= h.LastStationIndex && i >= 0; ++i) {
            const ResultType &station = context.StaticStations.At(i);
            // The bad-gyro and over-range bits are masked so that such readings are still listed;
            // iApplyAzimuthReference judges them later.
            const uint32_t t = station.StationType & ~(STATION_BAD_GYRO | STATION_OVERRANGE);
            int variant = -1;
            double angle = station.ReferenceAngle;
            QString kind;
            if ((variant = FamilyVariant(t, STATION_REF_MAGNETIC)) >= 0) {
                kind = QStringLiteral("Magnetic shot");
                // Magnetic shots list their magnetic azimuth; the other kinds list their stored
                // reference angle.
                angle = station.MagAzimuth;
            } else if ((variant = FamilyVariant(t, STATION_REF_GYRO)) >= 0) {
                kind = QStringLiteral("Gyro shot");
            } else if ((variant = FamilyVariant(t, STATION_REF_MANUAL)) >= 0) {
                kind = QStringLiteral("Manual reading");
            } else if ((variant = FamilyVariant(t, STATION_REF_SIGHTED)) >= 0) {
                kind = QStringLiteral("Sighted reading");
            } else {
                continue;
            }
            choice.Items.push_back({FormatListAngle(angle * context.Switches.AngleFactor) +
                                        QStringLiteral(" (station %1) - ").arg(i + 1) + kind,
                                    TCheckState::Unchecked, i, angle});
            const int item = static_cast<int>(choice.Items.size()) - 1;
            // The third variant is always selectable, the first only when the hole's depth
            // increases, and the second only when it decreases; any other reading stays listed but
            // grayed.
            const bool selectable = variant == 2 || (variant == 0) == (h.DepthIncreasing != 0);
            if (selectable) {
                Select(choice, item);
                preselected = true;
            } else {
                choice.Items.back().State = TCheckState::Grayed;
            }
        }
        if (preselected) {
            choice.CheckOverrideAz = false;
            return 1;
        }
        choice.Items.push_back({ManualItemText, TCheckState::Unchecked});
        Select(choice, static_cast<int>(choice.Items.size()) - 1);
        choice.CheckOverrideAz = true;
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 0)
}

namespace {

// A reference reading that is not chosen drops out of the hole (its type
// becomes 0), after the intervals were fitted with it as a station. The turn
// fitted from it to the next station would be lost with it: the previous
// station that still counts takes it on, composed with its own turn (both
// axes are in their start station's tool frame, so the composite is the
// product of the two body rotations).
void vFoldDroppedRotation(TProcessContext &context, int dropped)
{
    // The search back is bounded by the first station of the hole holding the dropped station, or
    // by station 0 when no hole holds it.
    int first = 0;
    for (const GYRO_HOLE_INFO_TYPE &h : context.Holes.Records())
        if (h.FirstStationIndex <= dropped && dropped <= h.LastStationIndex)
            first = h.FirstStationIndex;
    const ResultType &k = context.StaticStations.At(dropped);
    // A non-finite turn is not folded, so the earlier station's rotation stays unchanged.
    if (!std::isfinite(k.RotationAngle))
        return;
    // The previous counting station is the one whose turn led into the dropped station; when none
    // is left in the hole, nothing is folded.
    int p = dropped - 1;
    while (p >= first && bExcludedStation(context.StaticStations.At(p)))
        --p;
    if (p < first)
        return;
    ResultType &start = context.StaticStations.At(p);
    // The two turns compose into one; about a shared axis, turns of 0.2 and 0.3 fold into 0.5.
    // QuatToAxisAngle writes the new axis and returns the angle.
    const Quaternion q = QuatMultiply(QuatFromAxisAngle(start.RotationAxis, start.RotationAngle),
                                      QuatFromAxisAngle(k.RotationAxis, k.RotationAngle));
    start.RotationAngle = QuatToAxisAngle(q, start.RotationAxis);
}

} // namespace

void vAcceptAzimuthChoice(TProcessContext &context, TAzimuthChoice &choice, bool pickStation)
{
    const double factor = context.Switches.AngleFactor;
    bool okOverride = false;
    // Typed angles are in display units, so dividing by AngleFactor returns them to stored units;
    // text that does not parse counts as 0.
    const double overrideAngle = choice.EditOverrideAz.trimmed().toDouble(&okOverride);
    // The manual item takes only the typed angle and names no reference station.
    const bool manual = choice.SelectedItem >= 0 &&
                        choice.Items[static_cast<std::size_t>(choice.SelectedItem)].Text.startsWith(QLatin1Char('#'));
    if (manual) {
        choice.RefStationIndex = -1;
        choice.RefAngle = (okOverride ? overrideAngle : 0.0) / factor;
        return;
    }
    // A reading's angle is its stored value, not the rounded list text.
    for (const TAzimuthListItem &item : choice.Items) {
        const int station = item.StationIndex;
        if (item.State == TCheckState::Checked) {
            choice.RefStationIndex = station;
            // With the override box set, or a station to be picked, the typed angle wins.
            // Otherwise the reading's stored angle is used, and the pick item, which has no
            // station, gets -1 display unit in stored units.
            if (choice.CheckOverrideAz || pickStation)
                choice.RefAngle = (okOverride ? overrideAngle : 0.0) / factor;
            else
                choice.RefAngle = station >= 0 ? item.Angle : -1.0 / factor;
        } else if (station >= 0) {
            // Every listed reading that is not checked (unchecked or grayed) is dropped by zeroing
            // its type. Whether it linked intervals must be read first, because bExcludedStation
            // reads the type; only a linking reading's turn is folded into its predecessor.
            if (ResultType *s = context.StaticStations.GetRecord(station)) {
                const bool linked = !bExcludedStation(*s);
                s->StationType = 0;
                if (linked)
                    vFoldDroppedRotation(context, station);
            }
        }
    }
}

// Each row is rotated and renormalised into a buffer before anything is written, so source and
// destination may be the same matrix, as in iApplyAzimuthReference.
void vRotateOrientation(const double (&source)[3][3], double (&destination)[3][3], bool flag, const Quaternion &q)
{
    try {
        Vector3 rows[3];
        for (int r = 0; r < 3; ++r) {
            rows[r] = QuatRotate(q, source[r], flag);
            NormalizeVector(rows[r]);
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                destination[r][c] = rows[r][static_cast<std::size_t>(c)];
    }
    VORTREL_CATCH("TBrantholm", (void)0)
}

void vComputeReferenceAngles(ResultType &station)
{
    const double(&o)[3][3] = station.Orientation;
    // Azimuth comes from the third row and toolface from the first, each as atan2 of the row's
    // first two entries; a row whose two entries are both zero gives 0 explicitly.
    station.GyroAzimuth = (o[2][0] == 0 && o[2][1] == 0) ? 0.0 : std::atan2(o[2][0], o[2][1]);
    station.GyroToolface = (o[0][0] == 0 && o[0][1] == 0) ? 0.0 : std::atan2(o[0][0], o[0][1]);
}

namespace {

bool Excluded(const TStaticStation &stations, int index)
{
    return !IsIntervalBoundary(stations.At(index).StationType);
}

// Station `to` takes station `from`'s orientation turned by `angle` about
// `axis` (tool axes of `from`'s orientation), unless its gyro azimuth was edited.
void CarryOrientation(TStaticStation &stations, int from, int to, const double (&axis)[3], double angle)
{
    ResultType &target = stations.At(to);
    // A station whose gyro azimuth was edited keeps its orientation, and the walk goes on from
    // that orientation unchanged.
    if (target.EditFlags & RESULT_EDIT_GYRO_AZIMUTH)
        return;
    const ResultType &source = stations.At(from);
    // The fitted axis is in the source's tool frame, so it is turned into world axes before the
    // quaternion is built.
    const Vector3 worldAxis = ToWorldFrame(source.Orientation, axis);
    const Quaternion q = QuatFromAxisAngle(worldAxis, angle);
    vRotateOrientation(source.Orientation, target.Orientation, true, q);
    vComputeReferenceAngles(target);
}

} // namespace

// Walks from `start` toward the hole's last station, each counting station passing its orientation
// to the next counting one through its own turn; with station 6 excluded, station 5's turn carries
// 5's orientation onto 7. The walk stops when no counting station follows.
void vPropagateReferenceForward(TStaticStation &stations, const GYRO_HOLE_INFO_TYPE &hole, int start)
{
    const int last = hole.LastStationIndex;
    int i = start;
    for (;;) {
        while (Excluded(stations, i)) {
            ++i;
            if (i >= last)
                return;
        }
        int n = i + 1;
        if (n > last)
            return;
        while (Excluded(stations, n)) {
            ++n;
            if (n > last)
                return;
        }
        const ResultType &source = stations.At(i);
        CarryOrientation(stations, i, n, source.RotationAxis, source.RotationAngle);
        i = n;
    }
}

// Walks toward the first station: the earlier station p takes i's orientation turned back by p's
// own turn (its negated angle), because that turn leads from p to i.
void vPropagateReferenceBackward(TStaticStation &stations, const GYRO_HOLE_INFO_TYPE &hole, int start)
{
    const int first = hole.FirstStationIndex;
    int i = start;
    for (;;) {
        while (Excluded(stations, i)) {
            --i;
            if (i <= first)
                return;
        }
        int p = i - 1;
        if (p < first)
            return;
        while (Excluded(stations, p)) {
            --p;
            if (p < first)
                return;
        }
        const ResultType &interval = stations.At(p);
        CarryOrientation(stations, i, p, interval.RotationAxis, -interval.RotationAngle);
        i = p;
    }
}

void vPropagateReference(TProcessContext &context, int hole)
{
    try {
        const GYRO_HOLE_INFO_TYPE &h = context.Holes.At(hole);
        // The walks are anchored at the reference station, or at the first gyro station while no
        // reference is set; the anchor's angles are computed from its own orientation before both
        // walks.
        const int r = h.ReferenceStationIndex >= 0 ? h.ReferenceStationIndex : h.FirstGyroStationIndex;
        vComputeReferenceAngles(context.StaticStations.At(r));
        vPropagateReferenceForward(context.StaticStations, h, r);
        vPropagateReferenceBackward(context.StaticStations, h, r);
    }
    VORTREL_CATCH("TBrantholm", (void)0)
}

// Sets the hole's reference station and depth from the choice and works out the azimuth correction
// delta for the reference's kind. It then turns only that station's orientation about the vertical
// by delta; the non-asking RunAzimuthReference call afterwards spreads the change. Returns 1 for a
// refused reference or an exception.
int iApplyAzimuthReference(TProcessContext &context, int hole, const TAzimuthChoice &choice)
{
    try {
        GYRO_HOLE_INFO_TYPE &h = context.Holes.At(hole);
        const bool quiet = context.QuietMode;
        auto collarDelta = [&]() {
            const ResultType &collar = context.StaticStations.At(h.CollarStationIndex);
            // A user azimuth from the command line replaces the chosen angle for collar
            // references: a chosen 1.2 with a collar gyro azimuth of 0.2 gives delta 1.0.
            return (context.HasUserAzimuth ? context.UserAzimuth : choice.RefAngle) - collar.GyroAzimuth;
        };
        // A reference that needs a user's choice cannot be taken in batch mode.
        auto needsUser = [&]() {
            REF_ERROR_AT(QStringLiteral("Abnormal program branch"), true);
            ProgramExit(110);
            return 1;
        };

        int rotated;
        double delta;
        if (choice.RefStationIndex < 0) {
            h.ReferenceStationIndex = h.CollarStationIndex;
            const ResultType &collar = context.StaticStations.At(h.CollarStationIndex);
            h.ReferenceDepth = collar.Depth;
            // A collar tangent whose vertical component reaches this magnitude counts as
            // near-vertical; the collar is still used, with an advisory.
            if (std::fabs(collar.MagTangent[2]) >= 0.996195)
                ShowInfo(QStringLiteral("Using a near-vertical hole location shot as an azimuth reference is not "
                                        "advised. Computed gyro azimuths for this hole may not be accurate."),
                         quiet);
            delta = collarDelta();
            rotated = h.CollarStationIndex;
        } else {
            h.ReferenceStationIndex = static_cast<int16_t>(choice.RefStationIndex);
            ResultType &ref = context.StaticStations.At(choice.RefStationIndex);
            // A bad-gyro reading is refused with 1, so the reference loop can offer another
            // choice.
            if (ref.StationType & STATION_BAD_GYRO) {
                ShowError(QStringLiteral("The data for the chosen reference is bad, and can therefore not be used.\n"
                                         "Please try processing the data with a different reference."),
                          quiet);
                return 1;
            }
            if (ref.StationType & STATION_OVERRANGE)
                ShowInfo(QStringLiteral("The reference shot contains over-range data on one or more rate sensors. "
                                        "The azimuth reference may not be reliable. Nevertheless, the results will "
                                        "be computed."),
                         quiet);
            const uint32_t type = ref.StationType & ~STATION_OVERRANGE;
            rotated = choice.RefStationIndex;
            // The type without the over-range bit selects how delta is found. Families that need a
            // person's choice end the program in batch mode, and an unlisted type ends it with
            // code 109.
            switch (type) {
            case 0x101:
            case 0x105:
            case 0x109:
                if (quiet)
                    return needsUser();
                delta = ref.MagAzimuth - ref.GyroAzimuth;
                h.ReferenceDepth = 0;
                break;
            case 0x102:
            case 0x106:
            case 0x10A:
                if (quiet)
                    return needsUser();
                delta = choice.RefAngle - ref.GyroAzimuth;
                h.ReferenceDepth = 0;
                break;
            case 0x204:
            case 0x208:
            case 0x20C:
                // This family redirects the reference to the collar, as when no station is chosen.
                delta = collarDelta();
                h.ReferenceStationIndex = h.CollarStationIndex;
                h.ReferenceDepth = context.StaticStations.At(h.CollarStationIndex).Depth;
                rotated = h.CollarStationIndex;
                break;
            case 0x503:
            case 0x507:
            case 0x50B:
                // Toolface-based: the primary toolface offset plus the sighted angle (or the
                // chosen one), minus the station's gyro toolface.
                delta = h.PrimaryToolfaceOffset + (context.HasSightedAzimuth ? context.SightedAzimuth : choice.RefAngle) -
                        ref.GyroToolface;
                h.ReferenceDepth = 0;
                break;
            case 0x100D:
            case 0x100E:
            case 0x100F:
            case 0x800D:
            case 0x800E:
            case 0x800F:
                if ((type & 0xFF) != 0x0F)
                    ShowInfo(QStringLiteral("Pause readings are not normally used as a reference, but this is OK."),
                             quiet);
                if (quiet)
                    return needsUser();
                // Whether the magnetic azimuth or the typed angle serves is read from the bit set
                // when the station was picked.
                delta = (type & STATION_MAG_REFERENCE) ? ref.MagAzimuth - ref.GyroAzimuth
                                                       : choice.RefAngle - ref.GyroAzimuth;
                h.ReferenceDepth = ref.Depth;
                break;
            default:
                REF_ERROR_AT(QStringLiteral("You should not have this type of shot (%1) available as a reference. "
                                            "Please report.")
                                 .arg(type),
                             quiet);
                ProgramExit(109);
                return 1;
            }
        }
        // A turn about the world vertical keeps the vertical entries of the orientation, and with
        // them the inclination, while turning its horizontal directions by delta.
        const double up[3] = {0, 0, 1};
        const Quaternion q = QuatFromAxisAngle(up, delta);
        ResultType &station = context.StaticStations.At(rotated);
        vRotateOrientation(station.Orientation, station.Orientation, false, q);
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 1)
}
