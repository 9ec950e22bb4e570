#pragma once
// The processing program's main window: an MDI frame whose children are the
// result windows of the processed holes. It owns the survey containers, the
// settings key, the command-line values, the setup and small forms, and runs
// the unattended batch job.
//
// Life cycle: construct, then FormCreate (everything before the first
// showing, the batch run included; it tells the caller whether the program
// ends now and with which code), show (the splash, then the stored window
// position), the event loop with the idle step, close (settings written
// unless in batch mode).
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/results/Resultcolumns.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/core/results/Resultnames.h"
#include "brantholm/ui/fMainCommandLine.h"
#include "platform/ui/FileDialogs.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMdiArea;
class QMenu;
class QPrinter;
class QStatusBar;
class QTimer;
class QTranslator;
class QLocale;
class QToolBar;
class THoles;
class TShotInterval;
class TStaticStation;
class TStationInterval;
class TProcessShot;
class TCalib;
class TResultGrid;
class TSetupForm;
class TDebugForm;
class TExportDXFForm;
class TSelectHoleForm;
class TAboutForm;
class TProgressForm;
class TResultWindow;

namespace platform {
class Settings;
class InstanceChannel;
struct InstanceMessage;
} // namespace platform

// The key the processing and control programs share.
inline QString CommonSettingsKey() { return QStringLiteral("Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\"); }
// The class name other programs address the main window by.
inline QString MainWindowClassName() { return QStringLiteral("TBrantholm"); }
// WM_USER + 103: end at once with exit code 0.
inline constexpr uint32_t kCloseMessage = 0x0400 + 103;
// Longest survey file name a copy-data message may carry, in bytes.
inline constexpr int kMaxCopyDataLength = 258;

class TBrantholm : public QMainWindow {
    Q_OBJECT
public:
    explicit TBrantholm(QWidget *parent = nullptr);
    ~TBrantholm() override;

    // The creation handler. `arguments` without the program name. Returns the
    // exit code when the program is to end now (bad command line, forms or
    // settings failure, every batch run); nothing when the window is to be shown.
    std::optional<int> FormCreate(const QStringList &arguments, const QString &programPath);

    // ---- survey opening (idle step, Open action, drops and messages) ----
    // Runs the open pipeline on `fileName` (0, 201-205, 207, -1). Refused
    // with a message (-1) while another open is under way.
    int iOpenSurvey(const QString &fileName);
    void ActionOpenExecute();
    // Takes a survey file name sent by another program (the data of a copy-data message).
    void TakeCopyData(const QByteArray &data);
    // Takes the first of dropped files.
    void TakeDroppedFiles(const QStringList &paths);
    // One idle step: action states, pending edits, deferred opens. A survey
    // opened from here is processed with the idle steps going on (edits of
    // the finished windows shown at once, the actions in step).
    void IdleStep();
    // What is typed in `window` acts now: the open cell editor's text
    // committed and the edit carried out (re-sort, reference, coordinates,
    // grid). False when the value is refused (the editor stays open with
    // it): the save or export that asked does not go on.
    bool bTakeTypedValues(TResultWindow &window);
    // The enabled state of every action as the active window stands now.
    void vUpdateActions();

    // ---- actions used by other parts ----
    void ActionFileSaveAllExecute();
    // Save all: the number of result windows whose files were written.
    int SaveAllResults();
    void ActionFileSaveExecute();
    // Shows the DXF export dialog (modal); its export acts on the active result window.
    void ActionExportDXFExecute();
    void ActionSetupExecute();
    void ActionAboutExecute();
    void ActionShowRevisionExecute();
    void ActionEditDepthFileExecute();
    void ActionUpdateExecute();
    void HelpContentsMenuClick();
    // Print and Print all on the active result window after the printer
    // setup dialog; Printer Setup alone (fMainPrint.cpp).
    void ActionPrintExecute();
    void ActionPrintAllExecute();
    void ActionPrintSetupExecute();

    // ---- Edit, Export, Window and language menus ----
    // Cut, Copy, Paste and Select All act on the focused edit of the main
    // window or of the active result window; Copy and Select All also on the
    // active result window's grid, Copy on the chart of its page shown.
    void ActionEditCopyExecute();
    void ActionEditCutExecute();
    void ActionEditPasteExecute();
    void ActionEditSelectAllExecute();
    // The spreadsheet export of the active result window.
    void ActionExportXLSExecute();
    void WindowTileHorizontalMenuClick();
    void WindowTileVerticalMenuClick();
    void WindowCascadeMenuClick();
    // The Window menu's list of open result windows (checked: the active
    // one); choosing one activates it.
    void vListResultWindows(QMenu &menu);
    void EnglishMenuClick();
    void FrenchMenuClick();
    void SpanishMenuClick();
    // The main window became active: the application title names the active
    // result window's hole, or is "Vortrel®".
    void FormActivate();
    // True when `control` or one of its children (depth first) is of class
    // `cls`; `found` then receives that control.
    bool bFindChildOfClass(QWidget *control, const QMetaObject &cls, QWidget **found = nullptr) const;

    // ---- help ----
    // Help commands: show a context (data: its number, 0 the contents), quit help.
    static constexpr int HELP_CONTEXT = 1;
    static constexpr int HELP_QUIT = 2;
    // The program's help handler: shows the help file; never asks the
    // framework's own help (callHelp is cleared). Always false.
    bool FormHelp(int command, int data, bool &callHelp);

    // ---- result windows ----
    // Adds a hole's result window as an MDI child (batch mode has none: it
    // keeps BatchResults instead).
    // Shows a new result window maximised in the area; the Window menu's
    // cascade and tile arrange the windows on request.
    void AddResultWindow(QWidget *window);
    QList<QWidget *> ResultWindows() const;
    TResultWindow *ActiveResultWindow() const;

    // ---- setup ----
    void vSetHighResolution(bool on);
    // Sets the unit values from the Setup form's unit combos (item 0 / other).
    void SetUnitValuesFromSetup();
    // Every open result window follows the unit values (after the Setup
    // form's OK set them).
    void vApplyUnitsToResultWindows();
    // Copies the Setup form's four convention boxes into the flags.
    void CopyConventionsFromSetup();
    platform::Settings *SettingsKey() const { return Settings.get(); }
    // After the Setup form's Reset defaults erased the settings: close without
    // writing them back and start the program again (main does the start).
    void RestartAfterReset();
    bool RestartRequested = false;
    bool QuietMode() const { return CommandLine.Survey.QuietMode; }
    // How result grids show numbers now: units, conventions, the Setup form's
    // display switches and dogleg limit, for a survey of this data format and
    // instrument.
    TResultDisplay ResultDisplay(double dataFormatVersion, int instrumentType) const;

    // ---- data objects ----
    std::unique_ptr<TCalib> Calib;
    std::unique_ptr<TProcessShot> ProcessShot;
    std::unique_ptr<THoles> Holes;
    std::unique_ptr<TShotInterval> ShotIntervals;
    std::unique_ptr<TStationInterval> StationIntervals;
    std::unique_ptr<TStaticStation> StaticStations;
    std::unique_ptr<platform::Settings> Settings;

    // The processing switches the Setup form edits and processing reads.
    TProcessSwitches Switches;
    TCommandLine CommandLine;

    // ---- forms ----
    QPointer<TSetupForm> SetupForm;
    QPointer<TDebugForm> DebugForm;
    QPointer<TExportDXFForm> ExportDXFForm;
    QPointer<TSelectHoleForm> SelectHoleForm;
    QPointer<TAboutForm> AboutForm;
    QPointer<TProgressForm> ProgressForm;

    // ---- display and shell ----
    QString DataDirectory;
    QString OpenFileName;          // the open dialog's file name
    // The result column table every result window shows.
    TResultColumns Columns;
    // The packed program version (set by the About form's creation).
    int32_t PackedProgramVersion = 0;
    int ColumnDisplay = DEFAULT_COLUMN_DISPLAY;
    bool HighResolution = false;
    double DepthFactor = 1.0;
    double AngleFactor = 57.29577951308232;
    double FullCircle = 360;
    double TemperatureScale = 1.0;
    double TemperatureOffset = 0;
    QString DepthUnitText = QStringLiteral("m");
    QString AngleUnitText = QStringLiteral("deg");
    bool ZeroAngleHorizontal = true;
    bool ZeroAngleStraightDown = false;
    bool DipAnglePositiveDown = false;
    bool ElevationPositiveUp = true;
    bool SplashMode = false;
    bool OpenRequested = false;
    bool OpeningSurvey = false;
    bool PrinterAvailable = false;
    bool HintsShown = true;     // "Show Hints" of the Help menu (not stored)
    // The printer chosen, by its name in the system's list; empty: the
    // default printer, or a PDF file when the system has no print queue.
    QString PrinterName;
    std::unique_ptr<QPrinter> Printer;
    // A file the printer writes whose folder's name is no UTF-8: that folder
    // held open, the printer given its /proc/self/fd name (Qt reaches files
    // only by names it can encode).
    std::unique_ptr<platform::DialogFolder> PrintFolder;

    // The open pipeline (SurveyOpenLink.h installs the survey reader) and the
    // creation of a hole's result window (a widget implementing
    // TResultWindow). An empty open hook refuses with a message; without a
    // result window hook holes are processed but no result window is made.
    std::function<int(TBrantholm &, const QString &fileName)> OpenSurveyHook;
    std::function<QWidget *(TBrantholm &, int hole)> CreateResultWindowHook;
    // The result window of the hole being processed.
    QPointer<QWidget> CurrentGridForm;
    // Batch mode: the result grid of every processed hole (no windows).
    std::vector<std::unique_ptr<TResultGrid>> BatchResults;
    // Holes the last open chose for processing (batch mode compares the saves with it).
    int HolesRequested = 0;
    // The result file names given to the holes of the last open (each unique).
    TResultFileNames ResultNames;
    // Damage the last open found in the survey's files (lines refused,
    // stations without data, damaged survey data): a batch run then ends
    // with EXIT_SURVEY_DAMAGED.
    int SurveyDamage = 0;
    // The last open processed without its processing parameter template: a
    // batch run ends with EXIT_PARAMETERS_MISSING after saving.
    bool ProcessParametersMissing = false;
    // A debug, breakout or semi-processed file of the last open could not be
    // created or written: a batch run ends with EXIT_DIAGNOSTICS_LOST after
    // saving.
    bool DiagnosticsLost = false;

    // ---- widgets other code and tests look at ----
    QMdiArea *MdiArea = nullptr;
    QLabel *LabelDragAndDrop = nullptr;
    QLabel *LabelDebug = nullptr;
    QLabel *StatusPanelHint = nullptr;
    QLabel *StatusPanelVersion = nullptr;
    QListWidget *ListBoxSurveysToProcess = nullptr;
    QAction *ActionOpen = nullptr;
    QAction *ActionFileSave = nullptr;
    QAction *ActionFileSaveAll = nullptr;
    QAction *ActionExportXLS = nullptr;
    QAction *ActionExportDXF = nullptr;
    QAction *ActionExportLAS = nullptr;
    QAction *ActionPrint = nullptr;
    QAction *ActionPrintAll = nullptr;
    QAction *ActionPrintSetup = nullptr;
    QAction *ActionExit = nullptr;
    QAction *ActionEditCut = nullptr;
    QAction *ActionEditCopy = nullptr;
    QAction *ActionEditPaste = nullptr;
    QAction *ActionEditSelectAll = nullptr;
    QAction *ActionSetup = nullptr;
    QAction *ActionEditDepthFile = nullptr;
    QAction *ActionUpdate = nullptr;
    QAction *ActionShowRevision = nullptr;
    QAction *ActionAbout = nullptr;
    // The active result window's next and previous page (Ctrl+Tab or
    // Ctrl+PgDn, Ctrl+Shift+Tab or Ctrl+PgUp, as its page control takes
    // them); in no menu.
    QAction *ActionNextPage = nullptr;
    QAction *ActionPreviousPage = nullptr;

    // Creates the message channel (not in batch mode). False when another
    // instance already listens.
    bool ListenForMessages();

protected:
    // Hints (status tips) go to status bar panel 0.
    bool event(QEvent *event) override;
    // Tool tips of the program's windows are dropped while hints are off.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The stored place is taken just before the window first shows: it opens
    // there, and the splash stands centred on it.
    void setVisible(bool visible) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateWidgets();
    void CreateActions();
    // The printer setup dialog on Printer; true when the user confirmed it.
    bool RunPrinterSetupDialog();
    // Printer := the system's printer named `name` (an older setting may
    // hold its index in the list), else the default printer, else a PDF
    // file; PrinterAvailable := it can draw (fMainPrint.cpp).
    void vSelectPrinter(const QString &name);
    void CreateForms();
    void FormShow();
    void FormClose();
    // Asks every result window about unsaved results, then closes them all;
    // false, with every window kept, when the user keeps one.
    bool CloseResultWindows();
    void HandleMessage(const platform::InstanceMessage &message);
    std::optional<int> RunBatch();

    // Settings (fMainSettings.cpp).
    void vReadVersionValues();
    void vReadDisplaySettings();
    void vReadPrinterSettings();
    void vReadUnitSettings();
    void vReadProcessingSettings();
    void vReadDxfSettings();
    void vReadUnitTexts();
    void vReadWindowPosition();
    void vFitWindowToMonitor();
    void vWriteSettings();
    void LoadProcessParameters(int instrumentType);

    // Idle helpers (fMainIdle.cpp; the Edit actions' in fMainEdit.cpp).
    void UpdateEditActions();
    // The result windows' pending edits serviced (recompute, reference).
    void ServicePendingEdits();
    void ServicePendingEdit(TResultWindow &window);
    // Save, Save All, exports, printing and Open as the result windows stand.
    void UpdateResultActions();
    void RunDeferredOpens();

    // F1 on `control`: its help context, or the nearest enclosing one's.
    bool HelpKeyPressed(QWidget *control);
    void SelectLanguage(const QLocale &locale);
    QTranslator *LanguageModule = nullptr;

    QTimer *IdleTimer = nullptr;
    std::unique_ptr<platform::InstanceChannel> Channel;
    bool FirstShowDone = false;
    bool PositionRestored = false;
    bool SkipSettingsWrite = false;
    bool InIdleStep = false;
};

// The one main window (set by its constructor, cleared by its destructor).
extern TBrantholm *Brantholm;
