// The running main window: actions and their enabling, status line, edit
// commands, help, launches, the hand-over of a file name, debug and terminal.
#include "corvell/ui/fDebug.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainHandOver.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fMainUpkeep.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/AppendText.h"
#include "lib/common/ui/ProgramHelp.h"
#include "lib/common/ui/fSerialEcho.h"
#include "platform/Launcher.h"
#include "platform/ui/ComboChoiceField.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/OpenDocument.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace {
// Owner name passed to VORTREL_CATCH by every handler in this file.
const char kOwner[] = "TCorvellMainForm";
// Source name that Log writes into each log entry of this file.
const QString kSource = QStringLiteral("fMain");

// Callers pass __LINE__, so each entry records the line it came from; MaxLogSize bounds the file.
void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// Length of the terminal and debug echoes (unbounded, as the memos keep all).
constexpr int kNoLimit = 0;

// Shared by the Edit depth file action and by a handed-over depth file, so both refusals read the
// same.
const QString kNoEditDuringSurvey = QStringLiteral(
    "Cannot edit depth file during the survey. If changes concern this survey, please take notes and make changes "
    "when survey is finished.");
} // namespace

// Creates the actions and menus and connects the idle handler. Must run before vUpdateActions,
// which dereferences these actions without null checks.
void TCorvellMainForm::BuildActions()
{
    // Gives every action the same hint as both its status tip and its tool tip. An empty shortcut
    // is left unset rather than assigned.
    const auto make = [this](const QString &name, const QString &caption, const QString &hint,
                             const QKeySequence &shortcut = {}) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setStatusTip(hint);
        action->setToolTip(hint);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        return action;
    };
    // Each bound handler runs only if MayRun allows it, and inside VORTREL_CATCH, so an exception
    // never leaves the slot.
    const auto bind = [this](QAction *action, void (TCorvellMainForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            try {
                if (MayRun(action))
                    (this->*handler)();
            }
            VORTREL_CATCH(kOwner)
        });
    };
    ActionSetup = make(QStringLiteral("ActionSetup"), QStringLiteral("&Options"), QStringLiteral("Program setup and options"), QKeySequence(QStringLiteral("Ctrl+O")));
    EditCopyAction = make(QStringLiteral("EditCopyAction"), QStringLiteral("&Copy"), QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    EditCutAction = make(QStringLiteral("EditCutAction"), QStringLiteral("Cu&t"), QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")));
    EditPasteAction = make(QStringLiteral("EditPasteAction"), QStringLiteral("&Paste"), QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    EditSelectAllAction = make(QStringLiteral("EditSelectAllAction"), QStringLiteral("Select &All"), QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")));
    ActionDownload = make(QStringLiteral("ActionDownload"), QStringLiteral("Stop && &Download"), QStringLiteral("Finish (stop) the survey ownload data from the instrument"), QKeySequence(QStringLiteral("Ctrl+D")));
    ActionClearMemory = make(QStringLiteral("ActionClearMemory"), QStringLiteral("Clear &Memory"), QStringLiteral("Clear Instrument Memory"), QKeySequence(QStringLiteral("Ctrl+M")));
    ActionEditDepth = make(QStringLiteral("ActionEditDepth"), QStringLiteral("&Edit depth file"), QStringLiteral("Edit depth file"), QKeySequence(QStringLiteral("Ctrl+E")));
    ActionTerminal = make(QStringLiteral("ActionTerminal"), QStringLiteral("&Terminal"), QStringLiteral("Open terminal emulator"), QKeySequence(QStringLiteral("Ctrl+T")));
    ActionDownloadAgain = make(QStringLiteral("ActionDownloadAgain"), QStringLiteral("Download A&gain"), QStringLiteral("Download data again from the tool"), QKeySequence(QStringLiteral("Ctrl+G")));
    ActionDebug = make(QStringLiteral("ActionDebug"), QStringLiteral("Debug"), QStringLiteral("Debug function (use with caution)"));
    ActionSetToolface = make(QStringLiteral("ActionSetToolface"), QStringLiteral("&Set Toolface Offset(s)"), QStringLiteral("Set toolface offset(s) in running gear. Required for near vertical holes and orienting jobs."), QKeySequence(QStringLiteral("Ctrl+S")));
    ActionCollar = make(QStringLiteral("ActionCollar"), QStringLiteral("Location"), QStringLiteral("Enter location (collar) coordinates"));
    ActionUpdate = make(QStringLiteral("ActionUpdate"), QStringLiteral("Check for Updates"), QStringLiteral("Check web site for program updates"));
    ActionStart = make(QStringLiteral("ActionStart"), QStringLiteral("Start S&urvey"), QStringLiteral("Start survey"), QKeySequence(QStringLiteral("Ctrl+U")));
    ActionVersionInfo = make(QStringLiteral("ActionVersionInfo"), QStringLiteral("Version info"), QStringLiteral("Show version information"));
    ActionReference = make(QStringLiteral("ActionReference"), QStringLiteral("Reference"), QStringLiteral("Enter azimuth\\treference information."));
    ActionNewHole = make(QStringLiteral("ActionNewHole"), QStringLiteral("New Hole in Survey"), QStringLiteral("Start a new hole without first downloading the currently-running survey."));
    ActionRecord = make(QStringLiteral("ActionRecord"), QString(), QStringLiteral("Take a static reading with the tool stationary in the hole."));
    ActionPause = make(QStringLiteral("ActionPause"), QString(), QStringLiteral("Pause or resume the survey. This button can be used when you need some time to deal with other issues."));
    ActionDownloadRawData = make(QStringLiteral("ActionDownloadRawData"), QStringLiteral("Raw Data Download"), QStringLiteral("Download all raw data from the instrument"));
    ActionDownloadLog = make(QStringLiteral("ActionDownloadLog"), QStringLiteral("Download Event Log"), QStringLiteral("Download the instrument's event log"));
    // Record and Pause have no caption and start disabled. They stay off until the idle handler
    // sees a running survey.
    ActionRecord->setEnabled(false);
    ActionPause->setEnabled(false);
    // Help topics for F1; HelpKeyPressed finds them on the action of a tool button. Download and
    // Download Again share topic 380.
    const std::pair<QAction *, int> helpContexts[] = {
        {ActionSetup, 310},     {ActionDownload, 380},    {ActionClearMemory, 460}, {ActionDownloadAgain, 380},
        {ActionSetToolface, 340}, {ActionCollar, 350},    {ActionUpdate, 22},       {ActionStart, 320},
        {ActionVersionInfo, 10}, {ActionReference, 360},  {ActionNewHole, 370},     {ActionRecord, 430},
        {ActionPause, 440}};
    for (const auto &[action, context] : helpContexts)
        action->setProperty(kHelpContextProperty, context);

    bind(ActionSetup, &TCorvellMainForm::ActionSetupExecute);
    bind(EditCopyAction, &TCorvellMainForm::ActionEditCopyExecute);
    bind(EditCutAction, &TCorvellMainForm::ActionEditCutExecute);
    bind(EditPasteAction, &TCorvellMainForm::ActionEditPasteExecute);
    bind(EditSelectAllAction, &TCorvellMainForm::ActionEditSelectAllExecute);
    bind(ActionDownload, &TCorvellMainForm::ActionDownloadExecute);
    bind(ActionEditDepth, &TCorvellMainForm::ActionEditDepthExecute);
    bind(ActionTerminal, &TCorvellMainForm::ActionTerminalExecute);
    bind(ActionUpdate, &TCorvellMainForm::ActionUpdateExecute);
    bind(ActionVersionInfo, &TCorvellMainForm::ActionVersionInfoExecute);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({EditCopyAction, EditCutAction, EditPasteAction, EditSelectAllAction});
    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QMenu *setup = tools->addMenu(QStringLiteral("&Setup"));
    setup->addAction(ActionSetup);
    ToolsShowallquestions = setup->addAction(QStringLiteral("Show all &questions"));
    ToolsShowallquestions->setObjectName(QStringLiteral("ToolsShowallquestions"));
    ToolsShowallquestions->setStatusTip(QStringLiteral("Show all warnings, confirmations, and questions"));
    bind(ToolsShowallquestions, &TCorvellMainForm::ToolsShowallquestionsClick);
    QMenu *operation = tools->addMenu(QStringLiteral("&Operation"));
    operation->addActions({ActionDownload, ActionClearMemory, ActionEditDepth, ActionDownloadAgain, ActionSetToolface});
    QMenu *advanced = tools->addMenu(QStringLiteral("&Advanced"));
    advanced->addAction(ActionTerminal);
    ToolsDebugItem = advanced->addAction(QStringLiteral("&Debug"));
    ToolsDebugItem->setObjectName(QStringLiteral("ToolsDebugItem"));
    ToolsDebugItem->setCheckable(true);
    // The check mark is toggled by the handler, not by the menu.
    connect(ToolsDebugItem, &QAction::triggered, this, [this] {
        // A checkable QAction has already flipped its check before emitting triggered. Flipping it
        // back here leaves one flip in all, the one made by ActionDebugExecute.
        ToolsDebugItem->setChecked(!ToolsDebugItem->isChecked());
        try {
            ActionDebugExecute();
        }
        VORTREL_CATCH(kOwner)
    });
    advanced->addActions({ActionDownloadLog, ActionDownloadRawData});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpShowHintsItem = help->addAction(QStringLiteral("&Show Hints"));
    HelpShowHintsItem->setObjectName(QStringLiteral("HelpShowHintsItem"));
    HelpShowHintsItem->setCheckable(true);
    HelpShowHintsItem->setChecked(true);
    connect(HelpShowHintsItem, &QAction::triggered, this, [this] {
        // Same undo as for the debug item: HelpShowHintsClick does the only effective toggle,
        // which eventFilter then reads.
        HelpShowHintsItem->setChecked(!HelpShowHintsItem->isChecked());
        try {
            HelpShowHintsClick();
        }
        VORTREL_CATCH(kOwner)
    });
    HelpContentsItem = help->addAction(QStringLiteral("&Contents"));
    HelpContentsItem->setObjectName(QStringLiteral("HelpContentsItem"));
    bind(HelpContentsItem, &TCorvellMainForm::HelpContentsClick);
    help->addSeparator();
    help->addActions({ActionUpdate, ActionVersionInfo});
    HelpAboutItem = help->addAction(QStringLiteral("&About"));
    HelpAboutItem->setObjectName(QStringLiteral("HelpAboutItem"));
    bind(HelpAboutItem, &TCorvellMainForm::HelpAboutClick);

    // Enabling on idle: each time the event queue runs empty.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        try {
            vUpdateActions();
        }
        VORTREL_CATCH(kOwner)
    });
}

void TCorvellMainForm::vUpdateActions()
{
    // The port's claim follows the survey from the moment it runs (a start
    // ends with its port closed before the survey counts as running), not
    // only from the next close; an open port is held by its own lock.
    if (FormSerial && !FormSerial->PortOpen && !FormSerial->Waiting())
        FormSerial->FollowClaim();
    // Reads the survey state by reference: the enabling always reflects the state the survey
    // actions last wrote.
    const TSurveyState &s = Survey;
    const bool running = s.SurveyRunning;
    const bool reading = s.RecordInProgress || s.PauseInProgress;
    // While the tool is busy with one exchange nothing else starts: no other
    // exchange, and no form or box that would hold the running one's wait.
    const bool busy = ToolWorkRuns();
    // Only a line edit inside this window drives the edit actions. Focus in the setup form or
    // terminal leaves them all disabled.
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (edit && edit->window() != this)
        edit = nullptr;
    EditSelectAllAction->setEnabled(edit);
    EditCopyAction->setEnabled(edit && edit->hasSelectedText());
    EditCutAction->setEnabled(edit && edit->hasSelectedText());
    // Paste is offered only when the clipboard holds text, the same test ActionEditPasteExecute
    // makes.
    EditPasteAction->setEnabled(edit && !QApplication::clipboard()->text().isEmpty());
    // While a survey runs, the units, file and download pages are locked, leaving only the port
    // settings editable, as ActionSetupExecute warns.
    if (setup_)
        for (QWidget *page : {setup_->UnitsSetupSheet, setup_->FileSetupSheet, setup_->DownloadSetupSheet})
            page->setEnabled(!running);
    if (setup_)
        setup_->UpdateCheckCommEnabled();
    // Start and the upkeep-style actions need both no survey and no exchange. For example, a
    // finished survey with an idle port enables them all.
    ActionStart->setEnabled(!running && !busy);
    for (QAction *a : {ActionClearMemory, ActionEditDepth, ActionDownloadAgain, ActionTerminal, ActionUpdate, ActionDebug})
        a->setEnabled(!running && !busy);
    // Record needs a running survey that is not in PauseInProcess. A survey with 0 shots can still
    // record its first.
    ActionRecord->setEnabled(running && !s.PauseInProcess && !busy);
    // Pause needs at least one recorded shot and no reading: RecordedShotCount 0 keeps it off, 1
    // enables it.
    ActionPause->setEnabled(running && !s.RecordInProgress && s.RecordedShotCount > 0 && !busy);
    for (QAction *a : {ActionReference, ActionNewHole, ActionDownload})
        a->setEnabled(running && !s.PauseInProcess && !reading && !busy);
    // Toolface offsets may be set before a survey or before its first shot. For example, running
    // with 2 shots disables it, running with 0 allows it.
    ActionSetToolface->setEnabled((!running || s.RecordedShotCount == 0) && !busy);
    // Setup stays open during a survey, so the port can change, but not during a reading or an
    // exchange.
    ActionSetup->setEnabled(!reading && !busy);
    ActionCollar->setEnabled(running && !s.PauseInProcess && !reading && !busy);
    // These depend only on an exchange running, not on the survey state.
    for (QAction *a : {ActionDownloadRawData, ActionDownloadLog, HelpAboutItem, ToolsShowallquestions})
        a->setEnabled(!busy);
    if (Upkeep && Upkeep->ToolsEraseCal)
        Upkeep->ToolsEraseCal->setEnabled(!busy);
    // Depth entry, the keypad button and the raise and lower buttons lock during a reading, so the
    // depth cannot change while one is taken.
    for (QWidget *w : std::initializer_list<QWidget *>{KeyboardButton, RaiseBtn, LowerBtn, DepthEntryEdit, IncrementEdit,
                                                       SerialNoEdit})
        w->setEnabled(!reading && !busy);
    if (SurveyActions && SurveyActions->KeypadForm)
        SurveyActions->KeypadForm->UpdateKeys();
    if (terminal_ && TerminalShowing)
        terminal_->ShowState();
    // Hand-overs put aside, once nothing holds them any more (from the event
    // loop, not from inside this idle handler); each sender is answered once
    // its own is handled.
    if (!handOversHeld_.isEmpty() && !HandOverWaits())
        QTimer::singleShot(0, this, [this] {
            // Rechecked because an exchange may have begun between scheduling and running. The
            // held items then stay for a later idle pass.
            if (HandOverWaits())
                return;
            // Taking the whole list first means a hand-over arriving while one of these is handled
            // is queued anew, not appended to the list being walked.
            QList<HeldHandOver> held = std::exchange(handOversHeld_, {});
            for (HeldHandOver &handOver : held) {
                try {
                    EditHandedOver(handOver.data);
                }
                VORTREL_CATCH(kOwner)
                handOver.answer.Give();
            }
        });
}

bool TCorvellMainForm::MayRun(QAction *action)
{
    // Refreshes the enabling before reading it. A trigger queued before an exchange began finds
    // its action already disabled and starts nothing.
    vUpdateActions();
    return action->isEnabled();
}

QString TCorvellMainForm::ToolInUse() const
{
    // The exchange is tested first, so during a survey's own exchange the exchange message wins.
    if (ToolWorkRuns())
        return QStringLiteral("The program is exchanging data with the tool.");
    if (Survey.SurveyRunning)
        return QStringLiteral("A survey is running: only its own actions talk to the tool until it is stopped.");
    return QString();
}

// Sets the status panel, logs the change and copies it to the debug progress memo when that form
// shows.
void TCorvellMainForm::vSetStatus(const QString &text, bool blink)
{
    StatusText->setText(text);
    // The tool tip repeats the text, so a status longer than the panel can still be read in full.
    statusBar()->setToolTip(text);
    // Only stored here; the blinking itself is driven elsewhere from StatusBlink.
    StatusBlink = blink;
    Log(QStringLiteral("Status changed to: ") + text, __LINE__);
    if (DebugShowing && debug_)
        debug_->ProgressMemo->appendPlainText(text);
}

// ---- edit commands ----

namespace {
// Same filter as vUpdateActions: an edit with focus in another window gives null, and the command
// does nothing.
QLineEdit *FocusedEdit(QWidget *window)
{
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return edit && edit->window() == window ? edit : nullptr;
}
} // namespace

void TCorvellMainForm::ActionEditCopyExecute()
{
    Log(QStringLiteral("Copy text"), __LINE__);
    if (QLineEdit *edit = FocusedEdit(this))
        edit->copy();
}

void TCorvellMainForm::ActionEditCutExecute()
{
    Log(QStringLiteral("Cut text"), __LINE__);
    if (QLineEdit *edit = FocusedEdit(this))
        edit->cut();
}

void TCorvellMainForm::ActionEditPasteExecute()
{
    Log(QStringLiteral("Paste text"), __LINE__);
    // An empty clipboard pastes nothing, matching the Paste enabling.
    if (QLineEdit *edit = FocusedEdit(this); edit && !QApplication::clipboard()->text().isEmpty())
        edit->paste();
}

void TCorvellMainForm::ActionEditSelectAllExecute()
{
    Log(QStringLiteral("Select all text"), __LINE__);
    if (QLineEdit *edit = FocusedEdit(this))
        edit->selectAll();
}

void TCorvellMainForm::EditEnter(QLineEdit *edit)
{
    // Before SetForms has created the survey actions this is a no-op, so the keypad never attaches
    // early.
    if (SurveyActions)
        SurveyActions->EditEnter(edit);
}

void TCorvellMainForm::EditExit(QLineEdit *edit)
{
    if (SurveyActions)
        SurveyActions->EditExit(edit);
}

// ---- help ----

bool TCorvellMainForm::FormHelp(int command, int data)
{
    // Any command but HELP_QUIT opens the help file. A topic of 0 falls back to the contents page.
    if (command != HELP_QUIT)
        ShowProgramHelp(TempFilesPath + QStringLiteral("Vortrel.chm"), data != 0 ? data : platform::kHelpContents);
    return false;
}

void TCorvellMainForm::HelpKeyPressed(QWidget *control)
{
    int context = 0;
    // Walks from the focused control up through its parents and stops at the first nonzero
    // context. For example, F1 on the Start tool button finds 0 on the button, then 320 on its
    // default action.
    for (QWidget *w = control; w && context == 0; w = w->parentWidget()) {
        context = w->property(kHelpContextProperty).toInt();
        // A tool button carries no context of its own, so its action's context is used. Without
        // any, context stays 0 and the contents open.
        if (const auto *button = qobject_cast<QToolButton *>(w); context == 0 && button && button->defaultAction())
            context = button->defaultAction()->property(kHelpContextProperty).toInt();
    }
    FormHelp(HELP_CONTEXT, context);
}

void TCorvellMainForm::HelpContentsClick() { FormHelp(HELP_CONTEXT, 0); }

void TCorvellMainForm::HelpShowHintsClick()
{
    Log(QStringLiteral("Show hints click"), __LINE__);
    // Only flips the check. eventFilter reads it on every tool-tip event, so hints stop or resume
    // at once.
    HelpShowHintsItem->setChecked(!HelpShowHintsItem->isChecked());
}

// Both settings stores are passed as raw pointers, null when not loaded.
void TCorvellMainForm::ToolsShowallquestionsClick() { ShowAllQuestions(CommonIni.get(), SurveyIni.get()); }

// ---- secondary forms ----

void TCorvellMainForm::ActionSetupExecute()
{
    Log(QStringLiteral("Setup click"), __LINE__);
    // The warning does not block: the setup dialog still opens, with its other pages disabled by
    // vUpdateActions.
    if (Survey.SurveyRunning)
        ShowWarning(QStringLiteral("Change only COM port settings while survey is running!"), false);
    // Shown modally; nothing happens if the setup form is already gone.
    if (setup_)
        setup_->exec();
}

void TCorvellMainForm::ActionTerminalExecute()
{
    Log(QStringLiteral("Enter ActionTerminalExecute"), __LINE__);
    if (!FormSerial || !terminal_)
        return;
    // An already open port is used as is; otherwise OpenPort is tried, and a result of 0 is taken
    // as success.
    if (FormSerial->PortOpen || FormSerial->OpenPort() == 0) {
        terminal_->show();
        terminal_->raise();
    } else {
        ShowError(QStringLiteral("Cannot run Terminal"), false);
    }
}

void TCorvellMainForm::ActionDebugExecute()
{
    Log(QStringLiteral("Enter ActionDebugExecute"), __LINE__);
    ToolsDebugItem->setChecked(!ToolsDebugItem->isChecked());
    if (!debug_)
        return;
    if (ToolsDebugItem->isChecked()) {
        // The debug form shows without taking focus, and activateWindow keeps the keyboard on the
        // main window.
        debug_->setAttribute(Qt::WA_ShowWithoutActivating);
        debug_->show();
        activateWindow();
    } else {
        debug_->close();
    }
}

void TCorvellMainForm::ActionDownloadExecute()
{
    Log(QStringLiteral("Enter ActionDownloadExecute"), __LINE__);
    if (!Survey.SurveyRunning || !SurveyActions)
        return;
    // After a Yes, the download speed comes from the setup form's check box. It is false when that
    // form no longer exists.
    if (ConfirmYesNo(QStringLiteral("Are you sure you want to stop this survey?"), nullptr, QString(), false, false))
        SurveyActions->vDownload(setup_ && setup_->HighSpeedCheck->isChecked());
}

// ---- launches ----

void TCorvellMainForm::ActionEditDepthExecute()
{
    if (Survey.SurveyRunning) {
        ShowInformation(kNoEditDuringSurvey, nullptr, QString(), false);
        return;
    }
    // Starts the depth-file editor with no file; a running survey is refused first.
    platform::StartProgram(ProgramPath + QStringLiteral("dellmoor"));
}

// A hand-over waits until the first showing is over and while any exchange runs; either condition
// alone holds it.
bool TCorvellMainForm::HandOverWaits() const { return !firstShowingOver_ || ToolWorkRuns(); }

void TCorvellMainForm::vOnCopyData(const QByteArray &data)
{
    // Before the first showing has restored the survey or let it go, the
    // survey's own depth file may be the one handed over: the editor would
    // save over the stations recorded once the operator continues it.
    if (HandOverWaits()) {
        Log(firstShowingOver_
                ? QStringLiteral("A depth file handed over waits for the exchange with the tool to end.")
                : QStringLiteral("A depth file handed over waits until it is known whether a survey runs."),
            __LINE__);
        // With no channel the held answer is empty, so a later Give answers nobody.
        handOversHeld_.append({data, channel_ ? channel_->HoldAnswer() : platform::HeldAnswer()});
        return;
    }
    EditHandedOver(data);
}

void TCorvellMainForm::EditHandedOver(const QByteArray &data)
{
    // Rechecked at the moment of handling, because a held hand-over may find a survey started
    // meanwhile. A disabled Edit depth file action also gets the survey message.
    if (!ActionEditDepth->isEnabled() || Survey.SurveyRunning) {
        ShowInformation(kNoEditDuringSurvey, nullptr, QString(), false);
        return;
    }
    // An empty name or one longer than kMaxHandOverLength is dropped without a message.
    if (data.size() > kMaxHandOverLength || data.isEmpty())
        return;
    platform::StartProgram(ProgramPath + QStringLiteral("dellmoor"), {HandOverArgument(data)});
}

void TCorvellMainForm::ActionUpdateExecute()
{
    QString error;
    // The action is disabled during a survey, so the close asks nothing.
    if (platform::StartProgram(ProgramPath + QStringLiteral("wendrack"), {}, {}, &error))
        close();
    else
        ShowError(QStringLiteral("Cannot execute update program Wendrack.exe"), false);
}

// Opens the version text with the system's handler for the file.
void TCorvellMainForm::ActionVersionInfoExecute() { platform::OpenDocument(TempFilesPath + QStringLiteral("Tolvane.txt")); }

// Told through the serial link, in one box with what it says of the same
// event, and never over a running exchange, which ends at once.
void TCorvellMainForm::TellPortEvent(const QString &text)
{
    // With no serial link the text goes to a plain error box instead.
    if (FormSerial)
        FormSerial->TellPortEvent(text, platform::MessageIcon::Error);
    else
        ShowError(text, false);
}

void TCorvellMainForm::vOnPortError(const QString &reason)
{
    // The port is closed before the box, so no exchange tries it while the box is open.
    if (FormSerial)
        FormSerial->CloseComm();
    TellPortEvent(QStringLiteral("Error on COM port! (") + reason
                  + QStringLiteral(") Do not attempt communication with instrument until you have run Options|Setup"));
    // The terminal closes as well, since it has no port behind it any more.
    if (TerminalShowing && terminal_)
        terminal_->close();
}

void TCorvellMainForm::vOnPortRemoved(const QString &systemText)
{
    if (FormSerial) {
        // The port is closed only if a device was set. Clearing the device afterwards leaves no
        // port selected until Setup picks one.
        if (!FormSerial->PortDevice.isEmpty())
            FormSerial->CloseComm();
        FormSerial->PortDevice.clear();
    }
    TellPortEvent(QStringLiteral("Active and/or open COM port removed! Do not attempt communication with instrument "
                                 "until you have run Options Setup - ")
                  + systemText);
    if (TerminalShowing && terminal_)
        terminal_->close();
}

void TCorvellMainForm::vRefreshComPortCombo()
{
    if (!setup_ || !FormSerial)
        return;
    // The setup form's port combo is wrapped so the serial link can fill it, keeping the chosen
    // port.
    platform::ComboChoiceField ports(setup_->ComPortCombo);
    FormSerial->ShowPorts(ports);
}

bool TCorvellMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the tool tip, so unchecked Show Hints hides every hint in the
    // watched windows.
    if (event->type() == QEvent::ToolTip && HelpShowHintsItem && !HelpShowHintsItem->isChecked())
        return true;
    // A shortcut or a click acts on the enabling as it stands now: one given
    // after an exchange ended, before the idle handler caught up, is not lost
    // to the state the exchange left (MayRun guards the other way round).
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::MouseButtonPress)
        && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        // The enabling is brought up to date before the shortcut or click is dispatched.
        try {
            vUpdateActions();
        }
        VORTREL_CATCH(kOwner)
    }
    // F1 at the control that has the focus; its parents do not see it again.
    // With Ctrl it is the terminal's control code.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && !(static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier) && watched->isWidgetType()) {
        // Ctrl+F1 is excluded and passes on to the terminal as a control code.
        try {
            HelpKeyPressed(static_cast<QWidget *>(watched));
        }
        VORTREL_CATCH(kOwner)
        return true;
    }
    // Every other event goes on to normal handling.
    return QMainWindow::eventFilter(watched, event);
}

// ---- serial link echo ----

bool TCorvellMainForm::DebugEchoVisible() const { return DebugShowing && debug_ && debug_->DebugMemo->isVisible(); }

void TCorvellMainForm::EchoSentToDebug(const QString &text)
{
    // Sent text is echoed in red and received bytes in dark green, both with kNoLimit, so the memo
    // keeps everything.
    if (debug_)
        AppendRich(debug_->DebugMemo, text, kNoLimit, Qt::red, false);
}

void TCorvellMainForm::EchoReceivedToDebug(const char *bytes)
{
    if (debug_)
        EchoToRich(debug_->DebugMemo, bytes, kNoLimit, Qt::darkGreen, false);
}

void TCorvellMainForm::EchoReceivedToTerminal(const char *bytes)
{
    // Received bytes go as plain text to the terminal memo, also unbounded.
    if (terminal_)
        EchoToMemo(terminal_->TerminalMemo, bytes, kNoLimit);
}
