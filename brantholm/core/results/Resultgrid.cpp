/*
 * Builds the display rows of one hole's results from its station table. vRebuildGrid resets the
 * rows, charts and per-build state, then walks the hole's stations in table order and passes each
 * showable one to vDisplayShotOnGrid. That method fills the cells through FillCells and, in full
 * builds, adds time-gap and quality markers and chart points before it colours the row. After the
 * loop a full build marks edited and bad-gyro runs around the reference depth and adds collar
 * points; vSetColumnDisplay then recomputes the visible columns and the hidden pause rows. Filled,
 * PreviousStationIndex and TimeGapBand carry state from one station to the next, so they must be
 * reset before each pass.
 */
#include "brantholm/core/results/Resultgrid.h"

#include "brantholm/core/hole/Finiteresults.h"

#include "brantholm/core/results/Coordinates.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/read/Surveytime.h"
#include "lib/common/DepthValues.h"
#include "lib/common/Dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Columns left empty by a preliminary row: they need the azimuth reference.
constexpr std::array<int, 17> kReferenceColumns = {4,  5,  6,  7,  14, 15, 16, 21, 22,
                                                   25, 26, 27, 28, 29, 36, 37, 38};

// True for a column that a preliminary row must leave untouched; a linear search over the 17
// listed column indices.
bool NeedsReference(int column)
{
    return std::find(kReferenceColumns.begin(), kReferenceColumns.end(), column) != kReferenceColumns.end();
}

// Pause start and pause stop rows get no quality marker, and FillCells gives them no gyro
// position.
bool IsPauseKind(uint32_t stationType)
{
    const uint32_t kind = StationKind(stationType);
    return kind == TARGET_PAUSE_START || kind == TARGET_PAUSE_STOP;
}

// Gyro toolface with a toolface offset: the orientation turned by the
// offset about the borehole tangent, then the azimuth of its x axis.
double GyroToolface(const ResultType &station, double offset)
{
    // The third orientation row is taken as the rotation axis, and the first row is the axis whose
    // azimuth is measured.
    const Quaternion q = QuatFromAxisAngle(station.Orientation[2], offset);
    const Vector3 x = QuatRotate(q, station.Orientation[0], true);
    // With no component in the first two axes, the azimuth is undefined, so 0 is returned instead
    // of atan2(0, 0).
    if (x[0] == 0.0 && x[1] == 0.0)
        return 0.0;
    return std::atan2(x[0], x[1]);
}

// Five letters: fit kind, offset model, its limit, weighting, dogleg control.
QString MethodLetters(const ResultType &station, const TProcessSwitches &switches, bool nonLinear)
{
    // Example: method 1, non-linear, limit check off, stepwise weighting on and dogleg on give
    // "SNF" + "W" + "D" = "SNFWD". Method 0 gets its fourth letter from the literal, so every case
    // gives five letters.
    QString letters;
    switch (station.Method) {
    case 0:
        letters = nonLinear ? (switches.CheckLimitNonLinear ? QStringLiteral("BNCx") : QStringLiteral("BNFx"))
                            : QStringLiteral("BLxx");
        break;
    case 1:
        letters = nonLinear ? (switches.CheckLimitNonLinear ? QStringLiteral("SNC") : QStringLiteral("SNF"))
                            : QStringLiteral("SLx");
        letters += switches.CheckStepwiseWeighting ? QLatin1Char('W') : QLatin1Char('x');
        break;
    default:
        letters = QStringLiteral("xxxx");
        break;
    }
    letters += switches.CheckDogleg ? QLatin1Char('D') : QLatin1Char('x');
    return letters;
}

// A NaN Value makes IsNumber false, so vAddChartPoints treats the cell as text and no earlier
// number stays in it.
void SetText(TResultCell &cell, const QString &text)
{
    cell.Text = text;
    cell.Value = std::nan("");
}

const QString kNotAvailable = QStringLiteral("N/A");

} // namespace

// Halves round toward plus infinity: n = 1 and x = -0.25 give floor(-2.5 + 0.5) / 10 = -0.2, while
// x = 0.25 gives 0.3.
double RoundToDecimals(int n, double x)
{
    const double scale = std::pow(10.0, n);
    return std::floor(x * scale + 0.5) / scale;
}

// The row of the table is the previous band and the column is the new band. Example: band 0 and a
// gap of 200 s give new band 1, return MARKER_GREEN_OVER_YELLOW and leave band at 1. An
// out-of-range incoming band is clamped before it indexes the table.
int ClassifyTimeGap(int64_t gap, int &band)
{
    static constexpr int kMarkers[3][3] = {
        {MARKER_GREEN, MARKER_GREEN_OVER_YELLOW, MARKER_GREEN_OVER_RED},
        {MARKER_YELLOW_OVER_GREEN, MARKER_YELLOW, MARKER_YELLOW_OVER_RED},
        {MARKER_RED_OVER_GREEN, MARKER_RED_OVER_YELLOW, MARKER_RED},
    };
    const int newBand = gap <= 119 ? 0 : gap <= 299 ? 1 : 2;
    const int oldBand = std::clamp(band, 0, 2);
    band = newBand;
    return kMarkers[oldBand][newBand];
}

// Inserted stations are never candidates, whatever their kind; otherwise only depth shots qualify.
bool IsReferenceCandidate(uint32_t stationType)
{
    if (stationType & STATION_INSERTED)
        return false;
    return StationKind(stationType) == TARGET_DEPTH_SHOT;
}

// The value is formatted in the C locale first and read back, so Value holds exactly the rounded
// figure the text shows. Example: 12.3456 with 2 decimals gives "12.35" and Value 12.35. Only then
// is it shown in the caller's locale.
QString FormatDisplayNumber(double x, int decimals, const QLocale &locale, double *value)
{
    if (!std::isfinite(x)) {
        if (value)
            *value = std::nan("");
        return kNotAvailable;
    }
    QString plain = QString::number(x, 'f', decimals);
    // A text such as "-0.00" reads back as negative zero, which equals 0.0; the assignment that
    // follows drops its sign.
    double shown = plain.toDouble();
    if (shown == 0.0) // "-0.00" shows as "0.00"
        shown = 0.0;
    if (value)
        *value = shown;
    // A copy is taken so that turning off group separators leaves the caller's locale unchanged.
    QLocale display = locale;
    display.setNumberOptions(display.numberOptions() | QLocale::OmitGroupSeparator);
    return display.toString(shown, 'f', decimals);
}

// The single empty row gives the view a row before any build. The format version stays 0 until a
// rebuild supplies the survey's version.
TResultGrid::TResultGrid(int holeIndex, const TResultColumns &columns, uint32_t columnDisplay)
    : HoleIndex(holeIndex)
{
    vSetHeaderTexts(columns);
    Rows.resize(1);
    HiddenRows.assign(1, false);
    vSetColumnDisplay(columnDisplay | GROUP_TIME, 0.0);
}

void TResultGrid::vSetHeaderTexts(const TResultColumns &columns)
{
    Header.clear();
    // mid caps the titles at RESULT_COLUMN_COUNT. With fewer titles Header is shorter, and
    // HeaderText's at() throws for the missing columns.
    for (const QString &title : columns.ColumnTitles.mid(0, RESULT_COLUMN_COUNT))
        Header.push_back(title.trimmed());
}

TCellAlignment TResultGrid::Alignment(int column)
{
    if (column == COL_STATION)
        return TCellAlignment::Centre;
    if (column == COL_METHOD || column == COL_DOGLEG_CAP)
        return TCellAlignment::Left;
    return TCellAlignment::Right;
}

void TResultGrid::vSetColumnDisplay(uint32_t columnDisplay, double dataFormatVersion)
{
    // The bits and version are kept so that vRebuildGrid can reapply them with the new survey's
    // format version.
    ColumnBits = columnDisplay;
    FormatVersion = dataFormatVersion;
    ShownColumns = VisibleColumns(columnDisplay, dataFormatVersion);
    // The pause filter reads ColumnBits, so it must run after the bits are stored.
    vApplyPauseFilter();
}

void TResultGrid::vApplyPauseFilter()
{
    // HiddenRows is resized to the current rows. The filter recognises pause rows by the Time cell
    // background that vApplyColours set, so colours must already be applied; an unfilled grid's
    // placeholder row is never hidden.
    HiddenRows.assign(Rows.size(), false);
    if (ColumnBits & GROUP_SHOW_PAUSE)
        return;
    for (size_t r = 0; r < Rows.size(); ++r) {
        const std::optional<TRgb> &colour = Rows[r].Cells[COL_TIME].Background;
        HiddenRows[r] = Filled && colour && (*colour == ROW_PAUSE_START || *colour == ROW_PAUSE_STOP);
    }
}

int TResultGrid::vRebuildGrid(const Sources &sources, bool preliminary)
{
    try {
        // The reset clears the chart series, restores the single placeholder row and clears the
        // time-gap state, so the first station is treated as having no predecessor.
        for (auto &series : Charts)
            series.clear();
        Rows.assign(1, TResultRow{});
        HiddenRows.assign(1, false);
        Filled = false;
        Shown = sources.Display;
        PreliminaryRows = preliminary;
        PreviousStationIndex = -1;
        TimeGapBand = 0;
        const GYRO_HOLE_INFO_TYPE &hole = sources.Holes.At(HoleIndex);
        int status = 0;
        // A negative first index means the hole has no stations. The loop stops at the first
        // nonzero status, and the rows built so far stay.
        if (hole.FirstStationIndex >= 0) {
            for (int i = hole.FirstStationIndex; i <= hole.LastStationIndex && status == 0; ++i) {
                ResultType &station = sources.Stations.At(i);
                // GridRow -1 marks a station with no row, so rowOf in vMarkFarSide skips it.
                if ((station.StationType & STATION_NO_DATA) || StationKind(station.StationType) == 0)
                    station.GridRow = -1;
                else
                    status = vDisplayShotOnGrid(sources, i, preliminary);
            }
        }
        // Far-side marking and collar points need the full rows, so preliminary builds and failed
        // builds skip them.
        if (!preliminary && status == 0) {
            vMarkFarSide(sources);
            vAddCollarPoints(sources);
        }
        // Reapplying the column groups also resizes HiddenRows to the new row count and hides
        // pause rows.
        vSetColumnDisplay(ColumnBits, sources.Display.DataFormatVersion);
        return status;
    }
    // The handler's statements match the hidden flags to the rows present and return -1.
    VORTREL_CATCH("TGridForm", vApplyPauseFilter(); return -1)
}

int TResultGrid::vRecomputeAndRedisplay(const Sources &sources, bool elevationPositiveUp)
{
    // The stations are sorted first because the coordinates are integrated in depth order. A
    // failing coordinate status returns before the rebuild.
    vSortStationsByDepth(sources.Holes, sources.Stations, HoleIndex);
    const int status = vComputeCoordinates(sources.Holes, sources.Stations, HoleIndex, elevationPositiveUp,
                                           sources.Display.QuietMode);
    if (status != 0)
        return status;
    return vRebuildGrid(sources, false);
}

int TResultGrid::vDisplayShotOnGrid(const Sources &sources, int stationIndex, bool preliminary)
{
    ResultType &station = sources.Stations.At(stationIndex);
    // An excluded station gets no row.
    if (bExcludedStation(station))
        return 0;
    // The first shown station fills the placeholder row; each later station appends a row.
    if (Filled)
        Rows.emplace_back();
    Filled = true;
    const int rowIndex = RowCount() - 1;
    TResultRow &row = Rows.back();
    row.StationIndex = stationIndex;
    // GridRow counts from 1: the third model row, index 2, stores GridRow 3.
    station.GridRow = static_cast<int16_t>(rowIndex + 1);
    int status = 0;
    try {
        status = FillCells(sources, station, row, preliminary);
        if (!preliminary && status == 0) {
            // The time-gap marker writes to Rows.back() and the row before it, so it must run
            // while this row is still the last one.
            vSetTimeGapMarker(sources, station, stationIndex);
            vSetQualityMarker(sources, station, row);
            vAddChartPoints(sources, station, row);
        }
        // A preliminary pass records the depth and both azimuths as baselines before any later
        // edit.
        if (preliminary) {
            station.BaselineDepth = station.Depth;
            station.BaselineMagAzimuth = station.MagAzimuth;
            station.BaselineGyroAzimuth = station.GyroAzimuth;
        }
    }
    VORTREL_CATCH("TGridForm")
    vApplyColours(sources, rowIndex);
    const QString inclination = QStringLiteral("Tool inclination per gyros");
    // The debug column titles and hints in the shared column table are rewritten for every shown
    // station.
    sources.Columns.ColumnTitles[COL_DEBUG_0] = inclination;
    sources.Columns.ColumnHints[COL_DEBUG_0] = inclination;
    for (int c : {COL_DEBUG_1, COL_DEBUG_2}) {
        sources.Columns.ColumnTitles[c] = kNotAvailable;
        sources.Columns.ColumnHints[c] = kNotAvailable;
    }
    return status;
}

int TResultGrid::FillCells(const Sources &sources, const ResultType &s, TResultRow &row, bool preliminary) const
{
    const TResultDisplay &d = sources.Display;
    const TProcessSwitches &sw = sources.Switches;
    const GYRO_HOLE_INFO_TYPE &hole = sources.Holes.At(HoleIndex);
    const double DF = d.DepthFactor;
    const double AF = d.AngleFactor;
    const bool noDepth = s.Depth == RESULT_NO_DEPTH;
    const bool noFit = s.Quality == RESULT_NO_FIT;
    const uint32_t kind = StationKind(s.StationType);
    auto wrap = [&d](double x) { return WrapAngle(x, d.FullCircle); };
    auto cell = [&row](int c) -> TResultCell & { return row.Cells[static_cast<size_t>(c)]; };
    // Each number cell takes its decimals from the column's display format and skips reference
    // columns in preliminary rows.
    auto number = [&](int c, double x) {
        if (preliminary && NeedsReference(c))
            return;
        TResultCell &target = cell(c);
        target.Text = FormatDisplayNumber(x, DisplayDecimals(sources.Columns.ColumnDisplayFormats[c]), d.Locale,
                                          &target.Value);
    };
    auto text = [&](int c, const QString &t) {
        if (!(preliminary && NeedsReference(c)))
            SetText(cell(c), t);
    };

    // Station numbers are shown from 1: StationNumber 0 shows "1".
    const int stationNumber = s.StationNumber + 1;
    cell(COL_STATION).Text = QString::number(stationNumber);
    cell(COL_STATION).Value = stationNumber;
    text(COL_TIME, sFormatTime(s.Time, d.CheckLocalTime));
    if (noDepth)
        text(COL_DEPTH, (s.StationType & STATION_SIGHTED) ? QStringLiteral("Sight") : QStringLiteral("REF"));
    else
        number(COL_DEPTH, ShowableValue("DG", s.Depth, DF,
                                        DisplayDecimals(sources.Columns.ColumnDisplayFormats[COL_DEPTH])));
    number(COL_INCLINATION, ShownInclination(s) * AF);
    number(COL_GYRO_AZIMUTH, wrap(s.GyroAzimuth * AF));
    // Pause rows and depth-less rows have no gyro position; the magnetic position needs only a
    // depth.
    const bool noGyroPosition = noDepth || kind == TARGET_PAUSE_START || kind == TARGET_PAUSE_STOP;
    const double gyroPosition[3] = {s.GyroEast, s.GyroNorth, s.GyroElevation};
    const double magPosition[3] = {s.MagEast, s.MagNorth, s.MagElevation};
    for (int i = 0; i < 3; ++i) {
        if (noGyroPosition)
            text(COL_GYRO_EAST + i, kNotAvailable);
        else
            number(COL_GYRO_EAST + i, gyroPosition[i] * DF);
        if (noDepth)
            text(COL_MAG_EAST + i, kNotAvailable);
        else
            number(COL_MAG_EAST + i, magPosition[i] * DF);
    }
    // Each toolface column subtracts the hole's primary or secondary offset before the conversion
    // to display units and the wrap.
    number(COL_GRAV_TOOLFACE, wrap((s.GravToolface - hole.PrimaryToolfaceOffset) * AF));
    number(COL_SEC_GRAV_TOOLFACE, wrap((s.GravToolface - hole.SecondaryToolfaceOffset) * AF));
    number(COL_GYRO_TOOLFACE, wrap(GyroToolface(s, hole.PrimaryToolfaceOffset) * AF));
    number(COL_SEC_GYRO_TOOLFACE, wrap(GyroToolface(s, hole.SecondaryToolfaceOffset) * AF));
    number(COL_TEMPERATURE, s.Temperature * d.TemperatureScale + d.TemperatureOffset);
    number(COL_MAG_AZIMUTH, wrap(s.MagAzimuth * AF));
    number(COL_MAG_TOOLFACE, wrap((s.MagToolface - hole.PrimaryToolfaceOffset) * AF));
    number(COL_SEC_MAG_TOOLFACE, wrap((s.MagToolface - hole.SecondaryToolfaceOffset) * AF));
    number(COL_FIELD, ShownTotalField(s));
    number(COL_MAG_DIP, ShownDip(s) * AF);
    // A quality of zero or below has no logarithm: the row shows "N/A" and
    // the poor-quality marker instead of stopping half filled.
    if (noFit || !(s.Quality > 0.0)) {
        text(COL_QUALITY, kNotAvailable);
        text(COL_PENALTY, kNotAvailable);
    } else {
        // Quality is shown as -log10: 1e-4 shows 4. The penalty column is -log10(P / Q); for
        // example, P = 1e-3 and Q = 1e-5 give -2.
        number(COL_QUALITY, -std::log10(s.Quality));
        if (sw.CheckDogleg && s.Penalty > 0.0)
            number(COL_PENALTY, -std::log10(s.Penalty / s.Quality));
        else
            text(COL_PENALTY, kNotAvailable);
    }
    number(COL_ACCELERATION, ShownTotalGravity(s));
    // Battery voltage is shown only for data format 3.8 and later.
    if (d.DataFormatVersion >= 3.8)
        number(COL_BATTERY, s.BatteryVoltage);
    else
        text(COL_BATTERY, QStringLiteral("xxx"));
    // Without a fit, the rotation, method and dogleg-cap cells show "N/A".
    if (noFit) {
        for (int c : {COL_NET_ROTATION, COL_TOTAL_ROTATION, COL_METHOD, COL_DOGLEG_CAP})
            text(c, kNotAvailable);
    } else {
        number(COL_NET_ROTATION, std::fabs(s.RotationAngle * AF));
        text(COL_TOTAL_ROTATION, QStringLiteral("0"));
    }
    text(COL_ERROR_TAG, QStringLiteral("0"));
    // The method letters and dogleg cap are set only in full builds with a fit. An unknown
    // instrument shows the error and returns, and the cells after this point stay unfilled.
    if (!noFit && !preliminary) {
        bool nonLinear = false;
        switch (d.InstrumentType) {
        case INSTRUMENT_R4:
            nonLinear = sw.CheckNonLinearR4;
            break;
        case INSTRUMENT_R7:
        case INSTRUMENT_R8:
        case INSTRUMENT_R9:
            nonLinear = sw.CheckNonLinearR7R9;
            break;
        default:
            ShowErrorAt(QStringLiteral("Invalid data revision number - Internal error"),
                        QStringLiteral(__FILE_NAME__), __LINE__, d.QuietMode);
            return EXIT_INVALID_INSTRUMENT;
        }
        text(COL_METHOD, MethodLetters(s, sw, nonLinear));
        if (sw.CheckDogleg) {
            // Example: limit 0.001, DF 1 and AF 57.29578 give 0.0573, and floor(0.573 + 0.5) / 10
            // = 0.1. The 'g' format shows it without trailing zeros.
            const double cap = RoundToDecimals(1, std::fabs(d.DoglegLimit) / DF * AF);
            TResultCell &c = cell(COL_DOGLEG_CAP);
            c.Text = d.Locale.toString(cap, 'g', 15);
            c.Value = cap;
        } else {
            text(COL_DOGLEG_CAP, kNotAvailable);
        }
    }
    for (int i = 0; i < 3; ++i) {
        number(COL_ACCEL_X + i, s.Gravity[i]);
        number(COL_MAG_X + i, s.MagField[i]);
        if (noFit)
            text(COL_ROT_X + i, kNotAvailable);
        else
            number(COL_ROT_X + i, s.RotationAngle * s.RotationAxis[i] * kDegreesPerRadian);
    }
    TResultCell &debug = cell(COL_DEBUG_0);
    // The arcsine of Orientation[2][2] is shown in degrees with two decimals in every build.
    debug.Text = FormatDisplayNumber(std::asin(s.Orientation[2][2]) * kDegreesPerRadian, 2, d.Locale, &debug.Value);
    text(COL_DEBUG_1, kNotAvailable);
    text(COL_DEBUG_2, kNotAvailable);
    return 0;
}

void TResultGrid::vSetTimeGapMarker(const Sources &sources, const ResultType &station, int stationIndex)
{
    // The first station after a reset has no predecessor, so the band starts again at 0.
    if (PreviousStationIndex < 0) {
        TimeGapBand = 0;
    } else {
        const ResultType &previous = sources.Stations.At(PreviousStationIndex);
        const auto difference = static_cast<int32_t>(station.Time - previous.Time);
        const int image = ClassifyTimeGap(std::llabs(static_cast<long long>(difference)), TimeGapBand);
        // The transition marker goes on the previous row and the steady marker of the new band
        // goes on this row. Example: band 0 followed by a 150 s gap gives the previous row
        // MARKER_GREEN_OVER_YELLOW and this row MARKER_YELLOW; the next station then overwrites
        // this row's marker.
        if (sources.Display.CheckDisplayVisual && RowCount() >= 2) {
            static constexpr int kSteady[3] = {MARKER_GREEN, MARKER_YELLOW, MARKER_RED};
            Rows[Rows.size() - 2].Cells[COL_TIME].Image = image;
            Rows.back().Cells[COL_TIME].Image = kSteady[TimeGapBand];
        }
    }
    PreviousStationIndex = stationIndex;
}

void TResultGrid::vSetQualityMarker(const Sources &sources, const ResultType &station, TResultRow &row) const
{
    if (!sources.Display.CheckDisplayVisual || station.Quality == RESULT_NO_FIT || IsPauseKind(station.StationType))
        return;
    // A quality of zero or below maps to -1 and so to red. Green needs a quality of 1e-6 or
    // smaller, and yellow 0.1 or smaller.
    const double q = station.Quality > 0.0 ? -std::log10(station.Quality) : -1.0;
    row.Cells[COL_QUALITY].Image = q >= 6 ? MARKER_GREEN : q >= 1 ? MARKER_YELLOW : MARKER_RED;
}

void TResultGrid::vAddChartPoints(const Sources &sources, const ResultType &station, const TResultRow &row)
{
    // No chart point is added unless all three gyro position cells hold numbers, so "N/A"
    // positions are left out.
    for (int c = COL_GYRO_EAST; c <= COL_GYRO_ELEVATION; ++c)
        if (!row.Cells[static_cast<size_t>(c)].IsNumber())
            return;
    const double DF = sources.Display.DepthFactor;
    const double e = station.GyroEast * DF;
    const double n = station.GyroNorth * DF;
    const double z = station.GyroElevation * DF;
    // The smooth series receive the same points as the data series.
    Charts[SERIES_PLAN_DATA].push_back({e, n});
    Charts[SERIES_EW_DATA].push_back({e, z});
    Charts[SERIES_NS_DATA].push_back({n, z});
    Charts[SERIES_PLAN_SMOOTH].push_back({e, n});
    Charts[SERIES_EW_SMOOTH].push_back({e, z});
    Charts[SERIES_NS_SMOOTH].push_back({n, z});
}

// Stations are scanned in table order against the reference depth R. An edited or bad-gyro station
// at or below R marks itself and every later station, and the scan ends. One above R marks every
// station from the first one to itself, and the scan goes on.
void TResultGrid::vMarkFarSide(const Sources &sources)
{
    const GYRO_HOLE_INFO_TYPE &hole = sources.Holes.At(HoleIndex);
    if (hole.FirstStationIndex < 0)
        return;
    const double R = hole.ReferenceDepth;
    auto rowOf = [&](int i) -> TResultRow * {
        const int gridRow = sources.Stations.At(i).GridRow;
        // GridRow is 1-based. GridRow -1, or any value outside the rows, gives no row.
        return gridRow >= 1 && gridRow <= RowCount() ? &Rows[static_cast<size_t>(gridRow - 1)] : nullptr;
    };
    auto markEdited = [&](int from, int to) {
        for (int j = from; j <= to; ++j)
            if (TResultRow *row = rowOf(j)) {
                row->Cells[COL_GYRO_AZIMUTH].Bold = true;
                for (int c : {COL_GYRO_TOOLFACE, COL_SEC_GYRO_TOOLFACE}) {
                    SetText(row->Cells[static_cast<size_t>(c)], kNotAvailable);
                    row->Cells[static_cast<size_t>(c)].Bold = true;
                }
            }
    };
    auto markCompromised = [&](int from, int to) {
        for (int j = from; j <= to; ++j)
            if (TResultRow *row = rowOf(j)) {
                row->Compromised = true;
                // The row index comes from the pointer offset; recolouring shows the compromised
                // background at once.
                vApplyColours(sources, static_cast<int>(row - Rows.data()));
            }
    };
    for (int i = hole.FirstStationIndex; i <= hole.LastStationIndex; ++i) {
        const ResultType &s = sources.Stations.At(i);
        const bool deep = s.Depth >= R; // unordered compares as shallower
        if (s.EditFlags & RESULT_EDIT_GYRO_AZIMUTH) {
            if (deep) {
                markEdited(i, hole.LastStationIndex);
                return;
            }
            markEdited(hole.FirstStationIndex, i);
        }
        if (s.StationType & STATION_BAD_GYRO) {
            if (deep) {
                markCompromised(i, hole.LastStationIndex);
                return;
            }
            markCompromised(hole.FirstStationIndex, i);
        }
    }
}

void TResultGrid::vAddCollarPoints(const Sources &sources)
{
    const GYRO_HOLE_INFO_TYPE &hole = sources.Holes.At(HoleIndex);
    const double DF = sources.Display.DepthFactor;
    const double e0 = hole.CollarEasting * DF;
    const double n0 = hole.CollarNorthing * DF;
    const double z0 = hole.CollarElevation * DF;
    // Returns the smallest Y in the series, or 0 for an empty series.
    auto lowest = [](const std::vector<TChartPoint> &series) {
        if (series.empty())
            return 0.0;
        double low = std::numeric_limits<double>::infinity();
        for (const TChartPoint &p : series)
            low = std::min(low, p.Y);
        return low;
    };
    Charts[SERIES_PLAN_COLLAR].push_back({e0, n0});
    Charts[SERIES_EW_COLLAR].push_back({e0, z0});
    // Each side view gets a vertical collar line from the collar elevation down to the lowest
    // elevation of the data points.
    Charts[SERIES_EW_COLLAR].push_back({e0, lowest(Charts[SERIES_NS_DATA])});
    Charts[SERIES_NS_COLLAR].push_back({n0, z0});
    Charts[SERIES_NS_COLLAR].push_back({n0, lowest(Charts[SERIES_EW_DATA])});
}

void TResultGrid::vApplyColours(const Sources &sources, int rowIndex)
{
    // at() throws for a bad index. The placeholder row, with StationIndex -1, keeps its styles.
    TResultRow &row = Rows.at(static_cast<size_t>(rowIndex));
    if (row.StationIndex < 0)
        return;
    const ResultType &s = sources.Stations.At(row.StationIndex);
    const uint32_t type = s.StationType;
    const uint32_t kind = StationKind(type);
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c) {
        TResultCell &cell = row.Cells[static_cast<size_t>(c)];
        // The station column only ever shows the compromised colour, or no background at all.
        if (c == COL_STATION) {
            cell.Background = row.Compromised ? std::optional<TRgb>(ROW_COMPROMISED) : std::nullopt;
            continue;
        }
        // Background precedence is inserted, then reference, no-data or sighted, then pause start,
        // then pause stop, then the normal colour. Only the normal branch resets the foreground to
        // black.
        if (type & STATION_INSERTED) {
            cell.Background = ROW_INSERTED;
        } else if (type & (STATION_REFERENCE_DATA | STATION_NO_DATA | STATION_SIGHTED)) {
            cell.Background = ROW_REFERENCE;
        } else if (kind == TARGET_PAUSE_START) {
            cell.Background = ROW_PAUSE_START;
            cell.Italic = true;
        } else if (kind == TARGET_PAUSE_STOP) {
            cell.Background = ROW_PAUSE_STOP;
            cell.Italic = true;
        } else {
            cell.Background = row.Compromised ? ROW_COMPROMISED : sources.Columns.ColumnColours[static_cast<size_t>(c)];
            cell.Foreground = FONT_BLACK;
        }
        // Edited depth and edited magnetic azimuth values are shown in bold.
        if ((c == COL_DEPTH && (s.EditFlags & RESULT_EDIT_DEPTH)) ||
            (c == COL_MAG_AZIMUTH && (s.EditFlags & RESULT_EDIT_MAG_AZIMUTH)))
            cell.Bold = true;
        // A bad-gyro foreground is applied first, and overrange overrides it when both flags are
        // set.
        if (type & STATION_BAD_GYRO)
            cell.Foreground = FONT_BAD_GYRO;
        if (type & STATION_OVERRANGE)
            cell.Foreground = FONT_OVERRANGE;
    }
}
