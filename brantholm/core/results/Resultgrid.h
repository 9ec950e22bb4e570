#pragma once
// The result grid of one hole without widgets: its rows of 42 cell texts with
// the number each text shows, colours, font styles and marker images, the
// hidden rows and columns, the row-to-station link and the chart points. The
// result window shows it (a table view reads rows, cells and the hidden
// flags directly); batch mode and the result writers use it alone.
//
// Row r of the model is row r + 1 of the window's grid (row 0 there is the
// header); ResultType::GridRow holds that grid row number.
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/results/Resultcolumns.h"

#include <QLocale>
#include <QString>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

class THoles;
class TStaticStation;
struct ResultType;
struct TProcessSwitches;

// Exit code when the instrument type is not one of the four generations.
inline constexpr int EXIT_INVALID_INSTRUMENT = 112;

// What the rows are shown with: the main window's unit values and display
// switches (Setup form), the survey's data format and generation.
struct TResultDisplay {
    double DepthFactor = 1.0;
    double AngleFactor = 57.29577951308232;
    double FullCircle = 360.0;
    double TemperatureScale = 1.0;
    double TemperatureOffset = 0.0;
    double DataFormatVersion = 0.0;
    int InstrumentType = 0;
    bool CheckLocalTime = false;
    bool CheckDisplayVisual = true;
    // Dogleg limit of the fits in radians per metre (column "Dog cap").
    double DoglegLimit = 0.0;
    // Numbers on screen use this locale's decimal point (no grouping).
    QLocale Locale = QLocale::c();
    bool QuietMode = false;
};

// Marker images: solid green, yellow, red (steady time bands and quality)
// and the six transitions "upper over lower".
enum : int {
    MARKER_NONE = -1,
    MARKER_YELLOW_OVER_RED = 0,
    MARKER_GREEN = 1,
    MARKER_GREEN_OVER_RED = 2,
    MARKER_GREEN_OVER_YELLOW = 3,
    MARKER_RED = 4,
    MARKER_RED_OVER_GREEN = 5,
    MARKER_RED_OVER_YELLOW = 6,
    MARKER_YELLOW = 7,
    MARKER_YELLOW_OVER_GREEN = 8,
};

// Row colours of the colour rules.
inline constexpr TRgb ROW_INSERTED{204, 204, 204};
inline constexpr TRgb ROW_REFERENCE{51, 153, 0};
inline constexpr TRgb ROW_PAUSE_START{255, 102, 102};
inline constexpr TRgb ROW_PAUSE_STOP{102, 255, 102};
inline constexpr TRgb ROW_COMPROMISED{255, 255, 0};
inline constexpr TRgb FONT_BLACK{0, 0, 0};
inline constexpr TRgb FONT_BAD_GYRO{255, 0, 0};
inline constexpr TRgb FONT_OVERRANGE{0, 0, 255};

struct TResultCell {
    QString Text;
    // The number the text shows, read back in the C locale; NaN for a cell
    // holding text ("N/A", time, method letters) or nothing.
    double Value = std::nan("");
    std::optional<TRgb> Background; // none: the view's own (fixed column)
    TRgb Foreground = FONT_BLACK;
    bool Bold = false;
    bool Italic = false;
    int Image = MARKER_NONE;

    bool IsNumber() const { return !std::isnan(Value); }
};

struct TResultRow {
    int StationIndex = -1; // index into the station table; -1 for the empty row
    bool Compromised = false;
    std::array<TResultCell, RESULT_COLUMN_COUNT> Cells;
};

enum class TCellAlignment { Left, Centre, Right };

struct TChartPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TChartPoint &, const TChartPoint &) = default;
};

enum TChartSeries : int {
    SERIES_PLAN_DATA,
    SERIES_EW_DATA,
    SERIES_NS_DATA,
    SERIES_PLAN_SMOOTH,
    SERIES_EW_SMOOTH,
    SERIES_NS_SMOOTH,
    SERIES_PLAN_COLLAR,
    SERIES_EW_COLLAR,
    SERIES_NS_COLLAR,
    SERIES_COUNT,
};

// x rounded to n decimals: floor(x 10^n + 0.5) / 10^n.
double RoundToDecimals(int n, double x);

// The marker of a time gap (whole seconds) given the band of the gap before
// it; Band becomes the new gap's band (0 up to 119 s, 1 to 299 s, 2 above).
int ClassifyTimeGap(int64_t gap, int &band);

// True when the station may be picked as the azimuth reference in the grid.
bool IsReferenceCandidate(uint32_t stationType);

// The grid's float format of `x` with `decimals` decimals in `locale`
// (rounding half away from zero, no group separators, no "-" on a zero);
// `value` receives the number the text shows. A non-finite x gives "N/A".
QString FormatDisplayNumber(double x, int decimals, const QLocale &locale, double *value = nullptr);

class TResultGrid {
public:
    // The grid of hole `holeIndex`: header texts from the table (trimmed),
    // one empty row, column groups `columnDisplay` with Time forced on.
    TResultGrid(int holeIndex, const TResultColumns &columns, uint32_t columnDisplay);

    const int HoleIndex;
    // The result files of the hole (set by vSetResultFileNames) and whether
    // they hold the results as they stand.
    QString TxtFileName;
    QString CsvFileName;
    bool Saved = false;

    // Everything the rows are built from.
    struct Sources {
        const THoles &Holes;
        TStaticStation &Stations;
        TResultColumns &Columns; // entries 39 to 41 are renamed while rows are filled
        const TProcessSwitches &Switches;
        const TResultDisplay &Display;
    };

    // Clears the rows and charts and refills them from the hole's stations in
    // table order. Preliminary: only the values that need no azimuth
    // reference (and the baseline values for edit detection are taken); else
    // everything with markers, far-side marking and collar points. 0 done;
    // EXIT_INVALID_INSTRUMENT after its error when the method letters meet an
    // unknown generation (the rows so far stay); -1 after an exception.
    int vRebuildGrid(const Sources &sources, bool preliminary);

    // After every change that moves stations or coordinates: the hole sorted
    // into depth order, its coordinates integrated from the collar, the grid
    // rebuilt in full form. 0 done; the coordinates' or the rebuild's failure
    // status otherwise (EXIT_NO_HOLE_DATA leaves the grid as it was). The
    // window restores its selection around this call.
    int vRecomputeAndRedisplay(const Sources &sources, bool elevationPositiveUp);

    // Header texts: the table's titles without surrounding blanks (again after
    // the title of column 3 changed).
    void vSetHeaderTexts(const TResultColumns &columns);

    // Column groups: shows the columns of the bits, hides the pause rows
    // unless GROUP_SHOW_PAUSE is set.
    void vSetColumnDisplay(uint32_t columnDisplay, double dataFormatVersion);
    // The bits to store when the window closes (bit 0 never set).
    uint32_t ColumnDisplay() const { return ColumnBits & ~1u; }

    // Contents.
    int RowCount() const { return static_cast<int>(Rows.size()); }
    const TResultRow &Row(int row) const { return Rows.at(static_cast<size_t>(row)); }
    const QString &HeaderText(int column) const { return Header.at(static_cast<size_t>(column)); }
    bool RowHidden(int row) const { return HiddenRows.at(static_cast<size_t>(row)); }
    bool ColumnHidden(int column) const { return !ShownColumns.test(static_cast<size_t>(column)); }
    bool GridFilled() const { return Filled; }
    // What the rows were last built with: their units are what a value typed
    // into the grid, and a coordinate taken from it, are in.
    const TResultDisplay &ShownDisplay() const { return Shown; }
    // The rows were last built without the azimuth reference (processing
    // still waits for it).
    bool Preliminary() const { return PreliminaryRows; }
    const std::vector<TChartPoint> &Series(TChartSeries series) const { return Charts[series]; }
    static TCellAlignment Alignment(int column);

private:
    int vDisplayShotOnGrid(const Sources &sources, int stationIndex, bool preliminary);
    int FillCells(const Sources &sources, const ResultType &station, TResultRow &row, bool preliminary) const;
    void vSetTimeGapMarker(const Sources &sources, const ResultType &station, int stationIndex);
    void vSetQualityMarker(const Sources &sources, const ResultType &station, TResultRow &row) const;
    void vAddChartPoints(const Sources &sources, const ResultType &station, const TResultRow &row);
    void vMarkFarSide(const Sources &sources);
    void vAddCollarPoints(const Sources &sources);
    void vApplyColours(const Sources &sources, int row);
    void vApplyPauseFilter();

    std::vector<QString> Header;
    std::vector<TResultRow> Rows;
    std::vector<bool> HiddenRows;
    std::bitset<RESULT_COLUMN_COUNT> ShownColumns;
    uint32_t ColumnBits = 0;
    double FormatVersion = 0;
    bool Filled = false;
    TResultDisplay Shown;
    bool PreliminaryRows = false;
    int PreviousStationIndex = -1;
    int TimeGapBand = 0;
    std::array<std::vector<TChartPoint>, SERIES_COUNT> Charts;
};
