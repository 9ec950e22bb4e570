#pragma once
// The result window of one processed hole: a thin view over the hole's
// TResultGrid (rows, texts, colours, markers, hidden rows and columns), with
// the column-group buttons, the azimuth reference controller that hole
// processing runs in it, and the wait for a reference pick in the grid.
//
// The window is the widget of an MDI child of the main window; closing it
// closes (and frees) the child. Batch mode makes no result window.
#include "brantholm/core/hole/Holeprocess.h"
#include "brantholm/core/results/Locationtab.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/ui/ResultWindow.h"

#include <QPointer>
#include <array>
#include <optional>
#include <QWidget>

class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPainter;
class QPrinter;
class QPushButton;
class QTimer;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TBrantholm;
struct TProcessContext;

// What the survey tells the window: the result files' folder, the data
// format version (battery column) and the tool generation (method letters).
struct TGridSurvey {
    QString DataDirectory;
    double DataFormatVersion = 0;
    int InstrumentType = 0;
};

class TGridForm : public QWidget, public TResultWindow {
    Q_OBJECT
public:
    TGridForm(TBrantholm &main, int holeIndex, QWidget *parent = nullptr);
    ~TGridForm() override;

    // The survey's values; sets the caption and the result file names.
    void SetSurvey(const TGridSurvey &survey);

    // ---- what the main window needs ----
    int PendingEdit() const override { return PendingEditValue; }
    void SetPendingEdit(int edit) override { PendingEditValue = edit; }
    bool Saved() const override { return Grid.Saved; }
    void SetSaved(bool saved) override { Grid.Saved = saved; }
    int HoleIndex() const override { return Grid.HoleIndex; }
    void vRecomputeAndRedisplay() override;
    void vSortStationsByNumber(int holeIndex) override;
    void RunAzimuthReference(int ask) override;
    int SaveResultFiles() override;
    bool WaitsForPick() const override { return PickMode != TPickMode::None; }
    bool ShowsLocationTab() const override;
    // Ctrl+Tab and its kin: the next or previous page, round, with the
    // keyboard focus on it (the grid, the location page's first field, or
    // the tab bar of a chart page).
    void SelectNextPage(bool forward) override;
    // Everything shown in units follows the main window's unit values: the
    // grid's rows (rebuilt when their units differ), the charts' axis titles
    // and points, the location page; typed values and exports take the
    // units the grid shows.
    void vApplyUnits() override;

    // ---- hole processing ----
    // The reference controller: the hole's reference station's angles
    // recomputed and propagated; without `ask` the hole is recomputed and
    // redisplayed; with `ask` the azimuth dialog chooses the reference into
    // `choice` (`pick` tells whether a station is to be picked in the grid).
    // 0 done; 1 cancelled (the window is closing).
    int RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice, TPickMode &pick);
    // Waits in a nested event loop until a station is picked in `window`'s
    // grid; ends too when the window closes or is destroyed, or the program
    // quits. The picked station's index, or -1.
    static int WaitForPick(QPointer<TGridForm> window);
    // A click on grid row `gridRow` (1 is the first station row) while a
    // pick is awaited: taken when the row's station may be a reference.
    bool PickRow(int gridRow);

    // The window became the active one: the application title names its hole.
    void FormActivate();
    // Export Excel: the visible grid into a workbook chosen in a save dialog.
    void ButtonExportExcelClick();
    // Export: every cell of the grid, with what is typed in it, into the
    // cell-list file "_GridImage" in the survey's folder.
    void ButtonExportClick();

    // ---- grid ----
    int vRebuildGrid(bool preliminary);
    // The column groups as the buttons stand (also hides the pause rows).
    void vApplyColumnGroups();
    // Stores the buttons' states into the main window's ColumnDisplay.
    void vSaveColumnGroups();
    // The group bits of the buttons that are down.
    uint32_t ButtonBits() const;
    QToolButton *GroupButton(uint32_t bit) const;
    // Points the chart series shows.
    int ChartPoints(TChartSeries series) const;

    // ---- location page (fGridLocation.cpp) ----
    // The page became the shown one: its edits from the hole record.
    void TabLocationShow();
    // Apply: the typed values into the hole and the hole reprocessed.
    void ButtonCollarOKClick();
    // Cancel: the typed values discarded, the Grid page in front.
    void ButtonCollarCancelClick();

    // ---- charts and printing (fGridCharts.cpp, fGridPrint.cpp) ----
    // Lays out the axes of all three charts for equal scales from the size of
    // the active page's chart (when the Setup form asks for equal scales).
    void TabChartShow();
    // Prints the active page: the grid as its own job, or a chart page.
    void vPrintCurrentPage() override;
    // The grid's job, then the three charts as one three-page job.
    void vPrintAll() override;
    void vPrintGrid();
    // One chart with a heading on the current page of `printer`, whose
    // document `painter` holds open; black lines unless `keepColour`.
    void vPrintChart(bool keepColour, QChartView *chart, QPrinter &printer, QPainter &painter);
    // Runs TabChartShow 300 ms after the last resize of a chart.
    QTimer *TimerResize = nullptr;

    TResultGrid Grid;
    TGridSurvey Survey;
    bool CloseWithoutAsking = false;
    // Whether the window may close: at once when processing or the azimuth
    // dialog closes it or its results are saved, after saving them in quiet
    // mode, else on the user's Yes to the unsaved-results question. A value
    // typed in the grid's open cell editor is committed first (and counts
    // as a change); one the grid refuses keeps the window open, its editor
    // with it.
    bool FormCloseQuery();
    // Commits the text of the grid's open cell editor as leaving the cell
    // does (fGridEdits.cpp); false when the grid refused it (the editor
    // stays open with the text). True when no editor is open.
    bool bCommitOpenEdit() override;
    // The grid's open cell editor holds a text other than its cell's.
    bool HasTypedValue() const override;
    // While the window waits for its reference pick the grid takes no edit:
    // the status bar says why (fGridEdits.cpp).
    void vRefuseEditWhilePicking();
    // The status bar's standing text.
    void vShowStandingStatus();
    // The close query was answered for the next close (the main window asks
    // every result window before it closes any): that close asks nothing.
    bool CloseAgreed = false;
    // Set once the window has really closed (accepted close).
    bool GridClosed = false;
    // The grid selection is restored after the next recompute (a cell edit).
    bool KeepSelection = false;
    TPickMode PickMode = TPickMode::None;
    bool ReferencePicked = false;
    int PickedRow = -1;

    QTabWidget *PageControlResults = nullptr;
    QWidget *TabGrid = nullptr;
    QWidget *TabNS = nullptr;
    QWidget *TabEW = nullptr;
    QWidget *TabPlan = nullptr;
    QWidget *TabLocation = nullptr;
    QToolBar *ToolBarGrid = nullptr;
    QTableView *GridResult = nullptr;
    QStatusBar *StatusBarResults = nullptr;
    QChartView *ChartNS = nullptr;
    QChartView *ChartEW = nullptr;
    QChartView *ChartPlan = nullptr;
    // The location page's edits in TLocationEdit order (EditEast ...
    // EditToolfaceOffsetSec) and its buttons.
    std::array<QLineEdit *, LOCATION_EDIT_COUNT> LocationEdit{};
    // The unit beside each edit.
    std::array<QLabel *, LOCATION_EDIT_COUNT> LocationUnit{};
    QPushButton *ButtonCollarOK = nullptr;
    QPushButton *ButtonCollarCancel = nullptr;

signals:
    void Closed();
    void Picked();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TResultGrid::Sources Sources();
    // Caption, result file names (claimed among the survey's holes, or only
    // set in the folder given) and display of the survey's values.
    void vShowSurvey(bool claimNames);
    void RefreshDisplay();
    void ShowGrid();
    // Sets every shown column as wide as its widest value (header included).
    void FitColumnsToValues();
    void CreateCharts();
    void ShowCharts();
    void CreateChartLayout();
    // The depth unit in the charts' axis titles, the units on the location page.
    void vShowUnitTexts();
    bool ColourPrintout(QPrinter &printer) const;
    void SetPickMode(TPickMode mode);
    QWidget *Frame();
    // What processing needs of the main window for this hole.
    TProcessContext ProcessContext();
    void CreateLocationPage();
    TLocationUnits LocationUnits();
    // After a change of units: the location page refilled, a value typed
    // and not applied kept, converted into the new units.
    void vKeepTypedLocationValues();
    // The units the location page's values were last shown in.
    std::optional<TLocationUnits> LocationShownUnits;
    // Values typed and not applied that a change of units converted.
    TTypedLocationValues TypedLocationValues;

    TBrantholm &Main;
    TResultDisplay Display;
    class TResultGridModel *Model = nullptr;
    std::vector<QToolButton *> GroupButtons;
    std::array<QLineSeries *, SERIES_COUNT> ChartSeries{};
    int PendingEditValue = 0;
    // The azimuth reference hole processing applied (none before that).
    std::optional<TAzimuthChoice> Reference;
};

// How much wider than its text a cell of `grid` is with a marker bar beside
// the text.
int MarkerWidth(const QTableView &grid);

// The main window's result window hook: a hole's result window named
// "HoleGridForm" + hole index.
QWidget *CreateGridForm(TBrantholm &main, int hole);
