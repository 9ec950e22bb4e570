#pragma once
// The control program's main window: its creation, first showing (splash,
// paths and log, settings, port, resume question) and close (question during
// a survey, settings saved), the actions with their enabling on idle, the
// status line, the launches of the editor and the updater, and the messages
// of other processes (hand-over of a file name, bring to front, close).
//
// Long exchanges with the tool wait cooperatively, so a close may arrive while
// one runs or while a box is open: the window then ends the wait and closes
// once that outer work has returned; it is never deleted under a running wait.
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/ShotClock.h"
#include "corvell/core/SurveyState.h"
#include "corvell/ui/HelpContext.h"
#include "lib/common/fSerial.h"
#include "platform/InstanceChannel.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolBar;
class TSetupForm;
class TTerminalForm;
class TDebugForm;
class TUpkeepActions;
class TSurveyActions;

namespace platform {
class ComSignal;
class Gauge;
} // namespace platform

// True from the end of the main window's creation until its close begins;
// secondary forms touch the main window only while it is set.
extern bool MainFormAlive;

class TCorvellMainForm : public QMainWindow, public TSerialLinkHost {
    Q_OBJECT
public:
    explicit TCorvellMainForm(QWidget *parent = nullptr);
    ~TCorvellMainForm() override;
    // The window's caption while no survey names it.
    static QString MainCaption() { return QStringLiteral("Vortrel® Control Software"); }

    // The forms the window works with (created by the entry point after it).
    void SetForms(TSetupForm *setup, TTerminalForm *terminal, TDebugForm *debug);
    // Listens for the messages of later instances and other programs.
    void ListenForMessages();

    // ---- survey state (the survey actions set it) ----
    TSurveyState Survey;
    // The survey actions and their forms (created with the forms).
    TSurveyActions *SurveyActions = nullptr;
    bool CommBusy = false;
    bool SplashMode = false;
    bool FirstShowDone = false; // the first showing has run to its end
    bool DebugShowing = false;
    bool TerminalShowing = false; // TerminalEcho
    bool StatusBlink = false;
    bool AutoKeypad = false;
    int32_t DownloadModeValue = 0;
    QString ProgramVersion;
    int32_t PackedVersion = 0;
    double DepthFactor = 1.0;
    double AngleFactor = 57.29577951308232;
    QString DepthUnitText;
    QString AngleUnitText;
    TCorvellSettings Settings;
    std::unique_ptr<platform::Settings> CommonIni;
    std::unique_ptr<platform::Settings> SurveyIni;

    // ---- controls ----
    QAction *ActionSetup = nullptr, *ActionStart = nullptr, *ActionCollar = nullptr, *ActionReference = nullptr,
            *ActionNewHole = nullptr, *ActionDownload = nullptr, *ActionClearMemory = nullptr,
            *ActionEditDepth = nullptr, *ActionTerminal = nullptr, *ActionDownloadAgain = nullptr,
            *ActionDebug = nullptr, *ActionSetToolface = nullptr, *ActionUpdate = nullptr,
            *ActionVersionInfo = nullptr, *ActionRecord = nullptr, *ActionPause = nullptr,
            *ActionDownloadRawData = nullptr, *ActionDownloadLog = nullptr, *EditCopyAction = nullptr,
            *EditCutAction = nullptr, *EditPasteAction = nullptr, *EditSelectAllAction = nullptr,
            *ToolsDebugItem = nullptr, *HelpShowHintsItem = nullptr, *HelpAboutItem = nullptr,
            *HelpContentsItem = nullptr, *ToolsShowallquestions = nullptr;
    // The tool bars of the top bar ControlBar1 (ToolBarDebug stays hidden).
    QToolBar *ControlBar1 = nullptr, *ToolBar1 = nullptr, *ToolBar2 = nullptr, *ToolBar3 = nullptr,
             *ToolBarDebug = nullptr;
    // Lights while characters arrive on the serial link's port.
    platform::ComSignal *ComSignal = nullptr;
    QLineEdit *DepthEntryEdit = nullptr;
    QLineEdit *IncrementEdit = nullptr;
    QLineEdit *SerialNoEdit = nullptr;
    QLabel *MainLogo = nullptr;
    QLabel *DepthUnitLabel = nullptr;
    QLabel *IncrementUnitLabel = nullptr;
    QLabel *CountLabel = nullptr;
    QLabel *StatusText = nullptr;    // status panel 0
    QLabel *StatusVersion = nullptr; // status panel 1
    QPushButton *KeyboardButton = nullptr, *RaiseBtn = nullptr, *LowerBtn = nullptr;
    // Tool panel: the steps of the survey start and of the toolface measurement.
    QProgressBar *StartProgressBar = nullptr;
    // Bottom panel: the computer's battery (the shot clock's tick), the tool's
    // memory and battery (the survey start, the tick, Clear Memory).
    platform::Gauge *CompBatteryGauge = nullptr;
    platform::Gauge *ToolMemoryGauge = nullptr;
    QLabel *ToolBatteryVoltageLabel = nullptr;
    QLabel *MemoryLeftLabel = nullptr;
    QTimer *ClockTimer = nullptr;
    QTimer *TimerInterval = nullptr;
    // Clear memory, erase cal, event log and raw downloads, toolface offsets
    // (fMainUpkeep); null until SetForms has the serial link.
    TUpkeepActions *Upkeep = nullptr;

    // ---- life cycle ----
    // The first showing: splash, paths and log, settings, port, resume question.
    void FormShow();
    // May the window close? Asks during a survey, unless the operator has
    // already confirmed the close (stopping the tool's work for it); saves the
    // settings when it may.
    bool FormCloseQuery(bool confirmed = false);
    void HelpAboutClick();
    // A close asked by the operator, a message or the updater.
    void vOnCloseRequest();
    // The close was confirmed: the program is ending, and every wait ends.
    bool Closing() const { return closeAllowed_; }

    // ---- running window ----
    void vUpdateActions();
    // One exchange with the tool at a time: one runs (a survey start, a
    // download, a check, an upkeep action, the toolface measurement; CommBusy,
    // or a wait of the serial link).
    bool ToolWorkRuns() const;
    // An action may run now: the enabling rules, brought up to date first,
    // allow it. A click or shortcut handled before the idle handler had
    // caught up (queued as an exchange began) starts nothing.
    bool MayRun(QAction *action);
    // Why nothing but the running work may reach the tool now ("" when
    // anything may): a survey runs, or an exchange does.
    QString ToolInUse() const;
    void vSetStatus(const QString &text, bool blink);
    void ActionSetupExecute();
    void ActionTerminalExecute();
    void ActionDebugExecute();
    void ActionDownloadExecute();
    void ActionEditDepthExecute();
    void ActionUpdateExecute();
    void ActionVersionInfoExecute();
    void ActionEditCopyExecute();
    void ActionEditCutExecute();
    void ActionEditPasteExecute();
    void ActionEditSelectAllExecute();
    // The edit boxes the on-screen keypad types into: the depth and increment
    // boxes, and the collar and setup forms' boxes.
    void EditEnter(QLineEdit *edit);
    void EditExit(QLineEdit *edit);
    // The help handler: the help file at topic `data` (the contents for 0);
    // the help-quit command does nothing. Always false.
    static constexpr int HELP_CONTEXT = 1;
    static constexpr int HELP_QUIT = 2;
    bool FormHelp(int command, int data);
    // F1 in any of the program's windows: the topic of the control's help
    // context, of its action's or of the nearest enclosing one's.
    void HelpKeyPressed(QWidget *control);
    void HelpContentsClick();
    void HelpShowHintsClick();
    void ToolsShowallquestionsClick();
    // A file name handed over by a later start: opened in the editor, or the
    // reason it is not. It waits, and its sender with it, until the first
    // showing has settled whether a survey runs (the resume question
    // answered), and while the tool works, so that no box holds an exchange's
    // wait.
    void vOnCopyData(const QByteArray &data);
    // The open port failed (its device vanished): it is closed already.
    void vOnPortError(const QString &reason);
    // The port in use was removed: closed, none selected, the operator told
    // (`systemText`: what the system says of the cause, may be empty).
    void vOnPortRemoved(const QString &systemText);
    // A port came or went: the setup form's list follows (the chosen port
    // stays chosen; a port is chosen only where the operator is told).
    void vRefreshComPortCombo();
    // Applies the setup form's unit items to the factors, texts and labels.
    void ApplyUnits();
    // The tool memory display: the gauge's visibility, progress and colours
    // and the hours left.
    void ShowToolMemory(bool visible, int32_t progress, TClockColour fore, TClockColour back, const QString &left);
    // StartProgressBar back to its minimum, or on by `by`.
    void ResetStartProgress();
    void StepStartProgress(int32_t by);

    // ---- serial link host ----
    int32_t DownloadMode() const override { return DownloadModeValue; }
    QIODevice *CaptureFile(int32_t) override { return nullptr; }
    void CountRecord() override {}
    bool DebugEchoVisible() const override;
    void EchoSentToDebug(const QString &text) override;
    void EchoReceivedToDebug(const char *bytes) override;
    bool TerminalEcho() const override { return TerminalShowing; }
    void EchoReceivedToTerminal(const char *bytes) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    // Tool tips show only while Help, Show Hints is checked.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildActions();
    void BuildToolBars();
    void BuildControls();
    void LoadSettings(const QString &defaultDataFolder);
    void SaveSettings();
    void PlaceWindow();
    void PlaceWindowAt(int32_t left, int32_t top);
    void OnMessage(const platform::InstanceMessage &message);
    // A hand-over is put aside now (vOnCopyData).
    bool HandOverWaits() const;
    // A hand-over no longer put aside: the editor started on it, or the reason not.
    void EditHandedOver(const QByteArray &data);
    // An error text of a port event, in the box of the event (the serial link's).
    void TellPortEvent(const QString &text);
    // A close that came while a wait or a box runs: tried again once they return.
    void RetryDeferredClose();
    void DeferClose();
    bool InsideWait() const;
    // A reading (a station, or a pause's) is being taken.
    bool ReadingRuns() const;
    // A close while the tool works asks first: Yes stops the exchange (the
    // operator's stop, said as such by the action) and closes once the action
    // has returned; No leaves it to its end.
    bool StopToolWorkToClose();

    QPointer<TSetupForm> setup_;
    QPointer<TTerminalForm> terminal_;
    QPointer<TDebugForm> debug_;
    platform::InstanceChannel *channel_ = nullptr;
    bool shown_ = false;
    bool closeAllowed_ = false;    // the close question was answered and settings saved
    bool askingClose_ = false;     // the close question is showing
    bool closeDeferred_ = false;
    bool closeConfirmed_ = false;  // the operator stopped the tool's work to close: no question after it
    struct HeldHandOver {
        QByteArray data;
        platform::HeldAnswer answer; // the sender waits for it
    };
    QList<HeldHandOver> handOversHeld_; // hand-overs put aside, in their order
    bool firstShowingOver_ = false;      // the first showing has returned, also by an error
    int baseLoopLevel_ = 0;
};

extern TCorvellMainForm *CorvellMainForm;
