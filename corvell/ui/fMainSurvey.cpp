/*
 * Connects the main window to the survey core: the shot clock, the recorder, the depth file and
 * the survey state. The constructor builds the start, collar, azimuth and keypad forms and hooks
 * them to this object. BuildPanel then adds the clock panel, and Bind connects the actions and
 * timers. Every bound action runs through one wrapper: it checks MayRun, runs the handler, copies
 * the survey state into the main window's TSurveyState through SyncTo, and gives focus back. Start
 * and downloads call core routines whose hooks call back into the window, with CommBusy held true
 * meanwhile. The clock timer's ticks repaint the panel from ShotClock.Display().
 */
#include "corvell/ui/fMainSurvey.h"

#include "corvell/core/CorvellSettings.h"
#include "corvell/core/DownloadAgain.h"
#include "corvell/core/StartSurvey.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "corvell/core/ToolfaceSight.h"
#include "corvell/ui/ClockColour.h"
#include "corvell/ui/fAzimuth.h"
#include "corvell/ui/fCollar.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fResume.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fStart.h"
#include "corvell/ui/fStopwatch.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ClockNotices.h"
#include "platform/NameLines.h"
#include "platform/PowerStatus.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/KeyRepeat.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <optional>

namespace {

// Owner name handed to VORTREL_CATCH in every handler here.
const char kOwner[] = "TCorvellMainForm";
const QString kSource = QStringLiteral("fMainSurvey");

// Writes to the log file under this source and the caller's line, limited to MaxLogSize.
void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// Turns each clock colour into a style-sheet colour; a value not listed falls back to black.
QString ColourName(TClockColour colour)
{
    switch (colour) {
    case TClockColour::WindowText: return QStringLiteral("black");
    case TClockColour::ButtonFace: return QStringLiteral("#f0f0f0");
    case TClockColour::Silver: return QStringLiteral("silver");
    case TClockColour::Maroon: return QStringLiteral("maroon");
    case TClockColour::Green: return QStringLiteral("green");
    case TClockColour::Lime: return QStringLiteral("lime");
    case TClockColour::Yellow: return QStringLiteral("yellow");
    case TClockColour::Red: return QStringLiteral("red");
    case TClockColour::Olive: return QStringLiteral("olive");
    case TClockColour::Blue: return QStringLiteral("blue");
    case TClockColour::Navy: return QStringLiteral("navy");
    case TClockColour::White: return QStringLiteral("white");
    }
    return QStringLiteral("black");
}

// The colour goes in through a style sheet, so it overrides the palette.
void ShowClockText(QLabel *label, const QString &text, TClockColour colour)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: ") + ColourName(colour) + QLatin1Char(';'));
}

// A panel's or the status bar's colour (a style sheet, so every style paints it).
void ShowBackground(QWidget *widget, TClockColour colour)
{
    // Only the widget itself: the labels on it keep their own colours.
    const QString selector = widget->objectName().isEmpty() ? QLatin1String(widget->metaObject()->className())
                                                            : QLatin1Char('#') + widget->objectName();
    // For example TimeSincePanel and red give `#TimeSincePanel { background-color: red; }`; a
    // widget without an object name is selected by its class name.
    const QString sheet = selector + QStringLiteral(" { background-color: ") + ColourName(colour) + QStringLiteral("; }");
    // The sheet is set only when it changes, because each clock tick calls this again.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace

// BuildPanel runs before Bind because Bind starts the clock timer and binds handlers, and these
// write the panel's labels and DirectionLable.
TSurveyActions::TSurveyActions(TCorvellMainForm &main, TSetupForm *setup)
    : QObject(&main), ShotClock(Survey, DepthFile, Clock), DepthField(main.DepthEntryEdit),
      IncrementField(main.IncrementEdit), Recorder(Survey, ShotClock, DepthFile, DepthField, IncrementField, Clock),
      main_(main), setup_(setup), progress_(&main)
{
    StartForm = new TStartForm(&main);
    StartForm->Now = [this] { return Clock.Now(); };
    // Without a setup form the folder comes back unchanged. Otherwise the folder goes through the
    // setup form's data-folder browse and the result is read back from its memo, so both forms
    // show the same folder.
    StartForm->BrowseFolder = [this](const QString &from) {
        if (!setup_)
            return from;
        setup_->DataDirMemo->setPlainText(platform::FieldText(from));
        setup_->DataDirBrowseButtonClick();
        return platform::NameOfFieldText(setup_->DataDirMemo->toPlainText());
    };
    CollarForm = new TCollarForm(Recorder, DepthFile, Clock, &main);
    AzimuthForm = new TAzimuthForm(Recorder, ShotClock, Survey, DepthFile, Clock, &main);
    AzimuthForm->SetBusyCursor = [this](bool busy) { BusyCursor(busy); };
    KeypadHost.MainWindow = &main;
    KeypadHost.ReleaseKeyboardButton = [this] { main_.KeyboardButton->setChecked(false); };
    // A key from the keypad goes through eventFilter as if it came from the current edit, so its
    // Up/Down release steps the depth as the keyboard's does.
    KeypadHost.EditKeyUp = [this](QKeyEvent *key) { eventFilter(KeypadHost.CurrentEdit, key); };
    KeypadForm = new TKeyPadForm(KeypadHost, &main);
    // qobject_cast gives null for a widget that is no line edit; EditEnter then shows no keypad
    // for it.
    CollarForm->EditEnter = [this](QWidget *edit) { EditEnter(qobject_cast<QLineEdit *>(edit)); };
    CollarForm->EditExit = [this](QWidget *edit) { EditExit(qobject_cast<QLineEdit *>(edit)); };
    BuildPanel();
    Bind();
}

TSurveyActions::~TSurveyActions() = default;

void TSurveyActions::BuildPanel()
{
    // Placed at row 6, column 1 of the central widget, and only when that widget's layout is a
    // grid.
    auto *panel = new QWidget(main_.centralWidget());
    panel->setObjectName(QStringLiteral("SurveyPanel"));
    auto *grid = new QGridLayout(panel);
    const auto button = [&](QAction *action, const QString &name, const QString &caption) {
        // Checkable so the button shows the pressed state that ShowRecordView copies from
        // Recorder.View.
        action->setCheckable(true);
        // The action has no caption of its own; a tool button shows the
        // action's icon text, and takes it anew at every change of the action.
        action->setIconText(caption);
        auto *b = new QToolButton(panel);
        b->setObjectName(name);
        b->setDefaultAction(action);
        return b;
    };
    RecordButton = button(main_.ActionRecord, QStringLiteral("RecordButton"), QStringLiteral("Record"));
    PauseButton = button(main_.ActionPause, QStringLiteral("PauseButton"), QStringLiteral("Pause"));
    grid->addWidget(RecordButton, 0, 0);
    grid->addWidget(PauseButton, 0, 1);
    // The buttons take row 0; each label call uses the current row and then moves it on, so the
    // five labels fill rows 1 to 5.
    int row = 1;
    const auto label = [&](const QString &caption, const QString &name) {
        auto *value = new QLabel(QStringLiteral("00:00:00"), panel);
        value->setObjectName(name);
        grid->addWidget(new QLabel(caption, panel), row, 0);
        grid->addWidget(value, row++, 1);
        return value;
    };
    CurrentTimeLabel = label(QStringLiteral("Time:"), QStringLiteral("CurrentTimeLabel"));
    StopwatchTimeLabel = label(QStringLiteral("Stopwatch:"), QStringLiteral("StopwatchTimeLabel"));
    NextShotLabel = label(QStringLiteral("Next Reading:"), QStringLiteral("NextShotLabel"));
    TimeLeftLabel = label(QStringLiteral("Time left:"), QStringLiteral("TimeLeftLabel"));
    TimeSinceLabel = label(QStringLiteral("Since last:"), QStringLiteral("TimeSinceLabel"));
    // The since-label sits on a panel whose colour tells the reading's age.
    TimeSincePanel = new QFrame(panel);
    TimeSincePanel->setObjectName(QStringLiteral("TimeSincePanel"));
    auto *sinceLayout = new QHBoxLayout(TimeSincePanel);
    sinceLayout->setContentsMargins(2, 2, 2, 2);
    // row - 1 is the since-label's own row. The panel takes that cell, and the next line moves the
    // label from the grid into the panel.
    grid->addWidget(TimeSincePanel, row - 1, 1);
    sinceLayout->addWidget(TimeSinceLabel);
    DirectionLable = new QLabel(panel);
    DirectionLable->setObjectName(QStringLiteral("DirectionLable"));
    // Row 6, spanning both columns, under the labels.
    grid->addWidget(DirectionLable, row, 0, 1, 2);
    if (auto *layout = qobject_cast<QGridLayout *>(main_.centralWidget()->layout()))
        layout->addWidget(panel, 6, 1);
}

void TSurveyActions::Bind()
{
    const auto bind = [this](QAction *action, void (TSurveyActions::*handler)()) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            // A checkable action has already flipped its check state by the time triggered fires,
            // so a refused run shows the recorder's state again.
            if (!main_.MayRun(action)) {
                ShowRecordView(); // a toggle button clicked in vain shows the state again
                return;
            }
            try {
                (this->*handler)();
            }
            VORTREL_CATCH(kOwner)
            SyncTo(main_.Survey);
            ReturnFocus();
        });
    };
    bind(main_.ActionStart, &TSurveyActions::ActionStartExecute);
    bind(main_.ActionRecord, &TSurveyActions::ActionRecordExecute);
    bind(main_.ActionPause, &TSurveyActions::ActionPauseExecute);
    bind(main_.ActionNewHole, &TSurveyActions::ActionNewHoleExecute);
    bind(main_.ActionCollar, &TSurveyActions::ActionCollarExecute);
    bind(main_.ActionReference, &TSurveyActions::ActionReferenceExecute);
    bind(main_.ActionDownloadAgain, &TSurveyActions::ActionDownloadAgainExecute);
    for (QPushButton *b : {main_.RaiseBtn, main_.LowerBtn})
        connect(b, &QPushButton::clicked, this, [this, raise = b == main_.RaiseBtn] {
            // The factor is copied before every step, so a unit changed since the last step
            // counts.
            Recorder.DepthFactor = main_.DepthFactor;
            Recorder.IncrementBtnClick(raise);
        });
    connect(main_.KeyboardButton, &QPushButton::clicked, this, [this] {
        try {
            KeyboardButtonClick();
        }
        VORTREL_CATCH(kOwner)
    });
    // Installed for the whole application; eventFilter itself ignores widgets outside the main
    // window.
    qApp->installEventFilter(this);
    // The automatic recording tick, started by ActionStartExecute and stopped by vSurveyEnded.
    connect(main_.TimerInterval, &QTimer::timeout, this, [this] {
        Recorder.TimerIntervalTimer();
        ShowRecordView();
    });
    connect(main_.ClockTimer, &QTimer::timeout, this, [this] {
        try {
            ClockTimerTimer();
        }
        VORTREL_CATCH(kOwner)
    });

    ShotClock.PumpMessages = [this] { Pump(); };
    ShotClock.SetStatus = [this](const QString &status) { main_.vSetStatus(status, false); };
    ShotClock.ReadPowerStatus = [] { return SystemPowerStatus(platform::ReadPowerStatus()); };
    ShotClock.SetRecordButtonPressed = [this](bool pressed) {
        // Keeps the recorder's view and the action's check state in step.
        Recorder.View.RecordButtonDown = pressed;
        main_.ActionRecord->setChecked(pressed);
    };
    ShotClock.Beep = [] { QApplication::beep(); };
    // The shot clock's waits end once the main window is closing.
    ShotClock.WaitsEnded = [this] { return main_.Closing(); };
    // A zero-delay single shot runs the call from the event loop later; with this as context it is
    // dropped if this object is gone.
    ShotClock.QueueCall = [this](std::function<void()> call) { QTimer::singleShot(0, this, std::move(call)); };
    Recorder.Hooks.SetBusyCursor = [this](bool busy) { BusyCursor(busy); };
    Recorder.Hooks.ShowView = [this] { ShowRecordView(); };
    Recorder.Hooks.FocusOffEdits = [this] { main_.setFocus(); };
    // The resume form lists the readings of a pause; whichever way the pause
    // ends, the window shows the recorder's state afterwards.
    ResumeForm = new TResumeForm(Recorder, &main_);
    Recorder.Hooks.ShowResumeForm = [this] { ResumeForm->show(); };
    Recorder.Hooks.CloseResumeForm = [this] { ResumeForm->close(); };
    const auto showPause = [this] {
        ShowRecordView();
        SyncTo(main_.Survey);
    };
    // finished fires on every way the dialog closes: accept, reject or window close.
    connect(ResumeForm, &QDialog::finished, this, showPause);
    // Ended from the form, the pause leaves the operator at the next
    // station's depth (its reading had disabled the depth box).
    const auto pauseEnded = [this, showPause] {
        showPause();
        // Only when the pause has really ended; a pause still in process keeps the depth box as it
        // is.
        if (!Survey.PauseInProcess)
            FocusDepth();
    };
    connect(ResumeForm->ButtonNext, &QPushButton::clicked, this, pauseEnded);
    for (QPushButton *reading : ResumeForm->ReadingButtons)
        connect(reading, &QPushButton::clicked, this, pauseEnded);
    // A cancelled start form gives nullopt; an accepted one gives the hole name typed.
    Recorder.Hooks.ShowStartForm = [this]() -> std::optional<QString> {
        if (!ShowStartFormModal())
            return std::nullopt;
        return StartForm->HoleNameEdit->text();
    };
    const auto notice = [this](uint32_t code) {
        TClockNotice message{code};
        // Code 0 marks a clock change. The suspend and resume callbacks pass their power codes to
        // the power broadcast handler.
        if (code == 0)
            ShotClock.vOnTimeChange(message);
        else
            ShotClock.vOnPowerBroadcast(message);
    };
    notices_ = std::make_unique<platform::ClockNotices>([notice] { notice(0); },
                                                        [notice] { notice(PBT_APMSUSPEND); },
                                                        [notice] { notice(PBT_APMRESUMEAUTOMATIC); });
    // Started last, once every shot clock hook is set, so the first tick finds them in place.
    main_.ClockTimer->start();
}

void TSurveyActions::EditEnter(QLineEdit *edit)
{
    KeypadHost.CurrentEdit = edit;
    // The keys are updated before the keypad is shown, so a keypad that pops up already serves
    // this edit.
    KeypadForm->UpdateKeys();
    KeypadHost.AutoKeypad = main_.AutoKeypad;
    if (edit)
        KeypadForm->ServeWindow(edit->window());
    // Pops up only with AutoKeypad on and the keypad not yet showing; the Keyboard button's check
    // follows.
    if (edit && !KeypadHost.KeypadShowing && main_.AutoKeypad) {
        KeypadForm->show();
        main_.KeyboardButton->setChecked(KeypadHost.KeypadShowing);
    }
}

void TSurveyActions::EditExit(QLineEdit *edit)
{
    // Cleared only when this edit is still the current one: if another edit's focus-in came first,
    // it keeps its place.
    if (KeypadHost.CurrentEdit == edit)
        KeypadHost.CurrentEdit = nullptr;
    KeypadForm->UpdateKeys();
}

void TSurveyActions::KeyboardButtonClick()
{
    Log(QStringLiteral("Keyboard popup request click"), __LINE__);
    if (KeypadHost.KeypadShowing)
        KeypadForm->hide();
    else
        KeypadForm->show();
    // The button's check follows the keypad's state rather than the click.
    main_.KeyboardButton->setChecked(KeypadHost.KeypadShowing);
}

bool TSurveyActions::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    // Only key and focus events are looked at; everything else passes on untouched.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::FocusIn
        && type != QEvent::FocusOut)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != &main_)
        return false;
    try {
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
            // Focus is tracked only for the depth and increment boxes, the ones the keypad serves.
            if (widget != main_.DepthEntryEdit && widget != main_.IncrementEdit)
                return false;
            if (type == QEvent::FocusIn)
                EditEnter(static_cast<QLineEdit *>(widget));
            else if (FocusLeavesControl(event))
                EditExit(static_cast<QLineEdit *>(widget));
            return false;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        // Called before the modifier check, so every key event counts for repeat detection, Shift
        // and Ctrl ones included.
        const bool repeat = platform::IsKeyRepeat(key); // also notes a release's time
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return false;
        // The reading takes the key: it runs here, at the key's first
        // receiver, and the key goes no further. Passed on, the press would
        // reach the parents of a box the reading has disabled, and the
        // application's filter would see it there again once the reading is
        // done (its release long handled meanwhile): a second reading where
        // the tool never stood.
        // One physical press is one reading: a held space bar repeats, and
        // its repeats take none, however the window system hands them over.
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Space && !repeat) {
            // Set again at every first press. For example: a first press with Record enabled and
            // not down takes a reading, and the held repeats are swallowed. A first press while
            // Record is down or disabled clears the flag, so the space types normally.
            spaceTookReading_ = main_.ActionRecord->isEnabled() && !main_.ActionRecord->isChecked();
            if (spaceTookReading_) {
                // trigger toggles the checkable action and emits triggered, which runs the bind
                // wrapper and the recorder.
                main_.ActionRecord->trigger();
                return true;
            }
        }
        // Still held when its reading is done, the space bar types nothing
        // into the box the focus went back to.
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Space && repeat && spaceTookReading_)
            return true;
        // A release of Up or Down in the depth, increment or serial box steps like Raise or Lower,
        // and the key is used up here.
        if (type == QEvent::KeyRelease && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            && (widget == main_.DepthEntryEdit || widget == main_.IncrementEdit || widget == main_.SerialNoEdit)) {
            Recorder.DepthFactor = main_.DepthFactor;
            Recorder.IncrementBtnClick(key->key() == Qt::Key_Up);
            return true;
        }
    }
    VORTREL_CATCH(kOwner)
    return false;
}

void TSurveyActions::SetClock(const TComputerClock *clock, std::function<void()> pump)
{
    // From here on no timer tick and no system clock notice reaches the shot clock;
    // ClockTimerTimer runs only when someone calls it, and it skips polling with no notices.
    Clock.Target = clock;
    pump_ = std::move(pump);
    main_.ClockTimer->stop();
    notices_.reset();
}

void TSurveyActions::Pump()
{
    SyncTo(main_.Survey); // the idle enabling sees a reading under way
    if (pump_)
        pump_();
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TSurveyActions::BusyCursor(bool busy)
{
    // The busy_ guard pushes the override cursor once and restores it once, however many times
    // busy is repeated.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The focus is noted when busy starts, for ReturnFocus to restore afterwards.
        focusBefore_ = main_.focusWidget();
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TSurveyActions::ReturnFocus()
{
    // The work disabled the box the operator was typing in (the depth, for
    // the next station): the focus goes back there once it is enabled again.
    if (focusBefore_ && focusBefore_->window() == &main_ && !main_.Closing()) {
        // The actions' enabling is brought up to date first, so isEnabled reflects the state after
        // the work.
        main_.vUpdateActions();
        if (focusBefore_->isEnabled())
            focusBefore_->setFocus();
    }
    // Cleared on every path, so a stale widget is never refocused later.
    focusBefore_ = nullptr;
}

void TSurveyActions::ClockTimerTimer()
{
    // A text that is no number (an emptied edit) leaves the threshold as it was.
    if (double hours = 0; setup_ && LowMemoryThresholdHours(setup_->LowMemoryWarningThresholdEdit->text(), &hours))
        ShotClock.LowMemoryWarningThreshold = hours;
    // Copied before the tick, which may use it.
    Survey.StatusBlink = main_.StatusBlink;
    ShotClock.ClockTimerTimer();
    if (notices_)
        notices_->Poll();
    const TClockDisplay &d = ShotClock.Display();
    CurrentTimeLabel->setText(d.CurrentTime);
    StopwatchTimeLabel->setText(d.StopwatchTime);
    ShowClockText(NextShotLabel, d.NextShot, d.NextShotColour);
    ShowClockText(TimeLeftLabel, d.TimeLeft, d.TimeLeftColour);
    ShowClockText(TimeSinceLabel, d.TimeSince, d.TimeSinceColour);
    ShowBackground(TimeSincePanel, d.TimeSincePanelColour);
    ShowBackground(main_.statusBar(), d.StatusBarColour);
    // The title changes only during a survey and only when the display gives a non-empty one.
    if (Survey.SurveyRunning && !d.ApplicationTitle.isEmpty())
        main_.setWindowTitle(d.ApplicationTitle);
    // The tick estimates the tool's memory only while a survey runs; between
    // surveys the display keeps what the start or Clear Memory left there.
    if (Survey.SurveyRunning)
        main_.ShowToolMemory(d.MemoryGaugeVisible, d.MemoryProgress, d.MemoryForeColour, d.MemoryBackColour,
                             d.MemoryLeft);
    main_.CompBatteryGauge->setEnabled(d.BatteryGaugeEnabled);
    // Clamped, so 130 shows as 100 and -5 as 0.
    main_.CompBatteryGauge->setValue(std::clamp(d.BatteryProgress, 0, 100));
    main_.CompBatteryGauge->SetColours(ClockQColor(d.BatteryForeColour, main_.palette()),
                                       ClockQColor(d.BatteryBackColour, main_.palette()));
    if (StopwatchForm)
        StopwatchForm->ShowTick(d);
    if (ResumeForm)
        ResumeForm->ShowTick(d);
}

void TSurveyActions::ShowRecordView()
{
    const TRecordView &v = Recorder.View;
    // Check states come from the recorder, not from the clicks.
    main_.ActionRecord->setChecked(v.RecordButtonDown);
    main_.ActionPause->setChecked(v.PauseButtonDown);
    DirectionLable->setText(v.DirectionLable);
    main_.CountLabel->setText(v.CountLabel);
    // An empty title keeps the current one.
    if (!v.ApplicationTitle.isEmpty())
        main_.setWindowTitle(v.ApplicationTitle);
}

void TSurveyActions::ShowStartView(const TStartView &view)
{
    // Each field is shown only when non-empty, so a start that failed early leaves the older
    // values.
    if (!view.SerialNoEdit.isEmpty())
        main_.SerialNoEdit->setText(view.SerialNoEdit);
    if (!view.ToolBatteryVoltage.isEmpty()) {
        main_.ToolBatteryVoltageLabel->setText(view.ToolBatteryVoltage);
        main_.ToolBatteryVoltageLabel->setStyleSheet(
            QStringLiteral("color: ") + ClockQColor(view.BatteryColour, main_.palette()).name() + QLatin1Char(';'));
    }
    if (!view.MemoryLeft.isEmpty())
        main_.ShowToolMemory(view.MemoryGaugeVisible, view.MemoryProgress, view.MemoryForeColour,
                             view.MemoryBackColour, view.MemoryLeft);
}

QString TSurveyActions::DataDirectory() const
{
    QString folder = main_.Settings.DataDirectory;
    // For example `/data` becomes `/data/`; an empty folder stays empty, so names are not put
    // under the root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool TSurveyActions::ShowStartFormModal()
{
    StartForm->DataDirectory = DataDirectory();
    StartForm->PortDevice = FormSerial ? FormSerial->PortDevice : QString();
    if (StartForm->exec() != QDialog::Accepted)
        return false;
    // The folder is taken, and the setup form's memo updated, only when the start form was
    // accepted.
    TakeDataDirectory(StartForm->DataDirectory);
    return true;
}

void TSurveyActions::TakeDataDirectory(const QString &folder)
{
    main_.Settings.DataDirectory = folder;
    if (setup_)
        setup_->DataDirMemo->setPlainText(platform::FieldText(folder));
}

void TSurveyActions::ActionStartExecute()
{
    // Without the serial form no tool can be reached, so nothing happens.
    if (!FormSerial)
        return;
    TToolContact contact(*FormSerial);
    contact.CloseMainWindow = [this] { main_.close(); };
    const int32_t offset = Survey.ClockOffset;
    // The survey state is reset for the new start, but the clock offset is carried over.
    Survey = TShotClockState{};
    Survey.ClockOffset = offset;
    ShotClock.SurveyIni = main_.SurveyIni.get();
    TSurveyStart start(contact, Survey, DepthFile, Calibrations, main_.SurveyIni.get(), Clock);
    TStartSetup &s = start.Setup;
    if (setup_) {
        s.LowMemoryWarningThreshold = setup_->LowMemoryWarningThresholdEdit->text();
        s.UseStopwatch = setup_->UseStopwatchCheck->isChecked();
        s.SyntheticData = setup_->CheckBoxSyntheticData->isChecked();
        s.SamplingRateIndex = std::max(0, setup_->ComboBoxSamplingRate->currentIndex());
        s.DeleteASCIICalfile = setup_->DeleteASCIICalfileCheck->isChecked();
        s.AllowDummyCal = setup_->AllowDummyCalCheck->isChecked();
    }
    s.ExecutionCount = main_.Settings.ExecutionCount;
    s.FirmwareMessageRate = main_.Settings.FirmwareMessageRate;
    s.PackedVersion = static_cast<uint32_t>(main_.PackedVersion);
    s.ProgramVersion = main_.ProgramVersion;
    start.CollarX = main_.Settings.CollarX;
    start.CollarY = main_.Settings.CollarY;
    start.CollarZ = main_.Settings.CollarZ;
    start.Declination = main_.Settings.Declination;
    start.DeclinationTime = main_.Settings.DeclinationTime;
    // From the operator's Start on the start talks to the tool: the window
    // is busy with it (nothing else reaches the tool, a close waits) until
    // it has ended.
    std::optional<QScopedValueRollback<bool>> talking;
    // Also fills in the hole name and data folder the operator chose, for the start to use.
    start.Hooks.ShowStartForm = [this, &start, &talking] {
        if (!ShowStartFormModal())
            return false;
        talking.emplace(main_.CommBusy, true);
        start.Form.HoleName = StartForm->HoleNameEdit->text();
        start.Setup.DataDirectory = DataDirectory();
        return true;
    };
    start.Hooks.SetStatus = [this](const QString &text, bool blink) { main_.vSetStatus(text, blink); };
    start.Hooks.SetBusyCursor = [this](bool busy) { BusyCursor(busy); };
    start.Hooks.ResetProgress = [this] { main_.ResetStartProgress(); };
    start.Hooks.StepProgress = [this](int32_t by) { main_.StepStartProgress(by); };
    start.Hooks.ShowView = [this](const TStartView &view) { ShowStartView(view); };
    start.Hooks.PumpMessages = [this] { Pump(); };
    start.Hooks.ShowStopwatch = [this] {
        if (!StopwatchForm)
            StopwatchForm = new TStopwatchForm(Survey, MainFormAlive, &main_);
        StopwatchForm->show();
    };

    // Runs the whole start against the tool, calling back through the hooks above; true means a
    // survey is now running.
    const bool running = ::ActionStartExecute(start);
    // CommBusy is released before the cursor, and both happen whatever the outcome.
    talking.reset();
    BusyCursor(false);
    const TStartView &view = start.View;
    // Shown even for a start that failed, so values the tool reported stay visible.
    ShowStartView(view);
    if (!running)
        return;
    MasterSurveyName = start.MasterSurveyName;
    HardwareRevision = contact.HardwareRevision;
    // Only a running survey resets the recorder and fills it with the start's results.
    Recorder.View = TRecordView{};
    Recorder.View.ApplicationTitle = view.ApplicationTitle;
    Recorder.LastDepth = start.LastDepth;
    Recorder.DirectionAssigned = start.DirectionAssigned;
    Recorder.SurveyIsGoingUp = false;
    Recorder.NoCollarReference = start.NoCollarReference;
    Recorder.RecordInProgress = Recorder.PauseInProgress = false;
    Recorder.CollarX = start.CollarX;
    Recorder.CollarY = start.CollarY;
    Recorder.CollarZ = start.CollarZ;
    Recorder.Declination = start.Declination;
    Recorder.DeclinationTime = start.DeclinationTime;
    ShowRecordView();
    FocusDepth();
    if (setup_ && setup_->CheckBoxAutomatic->isChecked())
        main_.TimerInterval->start(setup_->AutomaticIntervalMs());
}

void TSurveyActions::FocusDepth()
{
    // The operator's next step in a running survey is a station's depth
    // (enabled by the window's state as the work left it).
    focusBefore_ = nullptr;
    // Sync and update come first, so the depth box's enabled state matches the survey.
    SyncTo(main_.Survey);
    main_.vUpdateActions();
    if (Survey.SurveyRunning && main_.DepthEntryEdit->isEnabled())
        main_.DepthEntryEdit->setFocus();
}

void TSurveyActions::ActionRecordExecute()
{
    Recorder.DepthFactor = main_.DepthFactor;
    // Read after the click has already toggled the action, so it is the state the operator asked
    // for.
    Recorder.View.RecordButtonDown = main_.ActionRecord->isChecked();
    Recorder.ActionRecordExecute();
    ShowRecordView();
}

void TSurveyActions::ActionPauseExecute()
{
    Recorder.DepthFactor = main_.DepthFactor;
    // Likewise the Pause action's new check state.
    Recorder.View.PauseButtonDown = main_.ActionPause->isChecked();
    Recorder.ActionPauseExecute();
    ShowRecordView();
}

void TSurveyActions::ActionNewHoleExecute()
{
    Recorder.ActionNewHoleExecute();
    ShowRecordView();
    FocusDepth();
}

void TSurveyActions::ActionCollarExecute()
{
    CollarForm->DepthFactor = main_.DepthFactor;
    CollarForm->AngleFactor = main_.AngleFactor;
    CollarForm->DepthUnitText = main_.DepthUnitText;
    CollarForm->AngleUnitText = main_.AngleUnitText;
    CollarForm->SurveyIni = main_.SurveyIni.get();
    // Nothing is stored when the form is cancelled.
    if (CollarForm->exec() != QDialog::Accepted)
        return;
    // The next survey starts from the values entered (also written to StickySurvey).
    main_.Settings.CollarX = Recorder.CollarX;
    main_.Settings.CollarY = Recorder.CollarY;
    main_.Settings.CollarZ = Recorder.CollarZ;
    main_.Settings.Declination = Recorder.Declination;
    main_.Settings.DeclinationTime = Recorder.DeclinationTime;
}

void TSurveyActions::ActionReferenceExecute()
{
    Log(QStringLiteral("Azimuth click"), __LINE__);
    AzimuthForm->AngleFactor = main_.AngleFactor;
    AzimuthForm->AngleUnitText = main_.AngleUnitText;
    AzimuthForm->exec();
    // Clicked, the Reference button took the focus; the operator goes on
    // with the next station's depth.
    FocusDepth();
}

// Not reached without the serial form. The state lives in the inner block, so it is destroyed and
// CommBusy restored before the port's host is set back.
void TSurveyActions::RunDownload(const std::function<void(TDownloadState &)> &run)
{
    if (!FormSerial)
        return;
    {
        TDownloadState state(*FormSerial, main_.SurveyIni.get());
        state.Hooks.SetStatus = [this](const QString &text) { main_.vSetStatus(text, false); };
        state.Hooks.SetBusyCursor = [this](bool busy) { BusyCursor(busy); };
        state.Hooks.CloseMainWindow = [this] { main_.close(); };
        state.Hooks.ResetProgressBar = [this] { main_.ResetStartProgress(); };
        state.Hooks.OpenProgress = [this](const QString &text) { progress_.Open(text); };
        state.Hooks.CountProgressRecord = [this] { progress_.Count(); };
        state.Hooks.CloseProgress = [this] { progress_.Close(); };
        state.Hooks.SurveyStopped = [this] { vSurveyEnded(); };
        // Takes the chosen survey's folder and master name at once, so the window's state shows
        // them during the download.
        state.Hooks.SurveyChosen = [this, &state] {
            TakeDataDirectory(state.DataDirectory);
            MasterSurveyName = state.MasterSurveyName;
            SyncTo(main_.Survey);
        };
        state.DataDirectory = DataDirectory();
        state.SetupBaudRate = setup_ ? setup_->BaudCombo->currentText().trimmed().toInt() : 0;
        // A setup baud text that is empty or no number reads as 0, so the port's own rate is used;
        // for example ` 9600 ` gives 9600.
        if (state.SetupBaudRate <= 0)
            state.SetupBaudRate = FormSerial->BaudRate;
        state.DebugShowing = main_.DebugShowing;
        state.PackedVersion = static_cast<uint32_t>(main_.PackedVersion);
        state.ProgramVersion = main_.ProgramVersion;
        const QScopedValueRollback<bool> busy(main_.CommBusy, true);
        run(state);
    }
    // The download's capture host is gone: the window echoes again.
    FormSerial->SetHost(&main_);
}

bool TSurveyActions::RecordSight(int alignment, double sightAngle)
{
    // The recorder's in-progress flag goes in by reference, so the sight recording sees and sets
    // it.
    TSightRecording recording{Survey, ShotClock, DepthFile, Recorder.RecordInProgress,
                              [this](bool busy) { BusyCursor(busy); }};
    const bool recorded = bRecordToolfaceSight(recording, alignment, sightAngle);
    SyncTo(main_.Survey);
    return recorded;
}

void TSurveyActions::vDownload(bool highSpeed)
{
    RunDownload([this, highSpeed](TDownloadState &state) {
        // The download needs to know if a survey runs, and which survey and hardware it belongs
        // to.
        state.SurveyRunning = Survey.SurveyRunning;
        state.MasterSurveyName = MasterSurveyName;
        state.HardwareRevision = HardwareRevision;
        ::vDownload(state, highSpeed);
    });
    SyncTo(main_.Survey);
}

void TSurveyActions::vSurveyEnded()
{
    // Order: first the flag and the automatic timer, then a blank view, then the plain caption,
    // then sync and enabling.
    Survey.SurveyRunning = false;
    main_.TimerInterval->stop();
    Recorder.View = TRecordView{};
    ShowRecordView();
    main_.setWindowTitle(TCorvellMainForm::MainCaption());
    SyncTo(main_.Survey);
    main_.vUpdateActions();
}

void TSurveyActions::vSurveyStoppedInTool()
{
    // Marks the master survey's data file as stopped, then ends the survey in the window.
    MarkSurveyStopped(main_.SurveyIni.get(), SurveyDataFilePath(DataDirectory(), MasterSurveyName));
    vSurveyEnded();
}

void TSurveyActions::OfferDueDownload()
{
    const bool highSpeed = setup_ && setup_->HighSpeedCheck->isChecked();
    RunDownload([highSpeed](TDownloadState &state) { ::OfferDueDownload(state, highSpeed); });
}

void TSurveyActions::ActionDownloadAgainExecute()
{
    const TChooseDepthFile choose = [this](const QString &folder, bool mustExist) {
        const QString title = QStringLiteral("Select depth file from survey");
        const QString filter = QStringLiteral("Depth Files (*.dth)");
        // A file that must exist gets an open dialog; otherwise a save dialog lets a new name be
        // given.
        return mustExist ? platform::ChooseFileToOpen(&main_, title, folder, filter)
                         : platform::ChooseFileToSave(&main_, title, folder, filter);
    };
    const bool highSpeed = setup_ && setup_->HighSpeedCheck->isChecked();
    // Captures by reference, which holds because RunDownload calls run before returning.
    RunDownload([&](TDownloadState &state) { ::ActionDownloadAgainExecute(state, DepthFile, choose, highSpeed); });
}

void TSurveyActions::SyncTo(TSurveyState &state) const
{
    state.SurveyRunning = Survey.SurveyRunning;
    // The pause counter becomes a bool: any non-zero value means a pause in process.
    state.PauseInProcess = Survey.PauseInProcess != 0;
    state.RecordInProgress = Recorder.RecordInProgress;
    state.PauseInProgress = Recorder.PauseInProgress;
    state.RecordedShotCount = Survey.RecordedShotCount;
    state.TakenShotCount = Survey.TakenShotCount;
    state.CurrentSurveyName = Survey.CurrentSurveyName;
    state.MasterSurveyName = MasterSurveyName;
    state.DepthFilePath = DepthFile.DepthFilePath;
    // Shot times are cut down to 32 bits for the shared state.
    state.FirstShotTime = static_cast<uint32_t>(Survey.FirstShotTime);
    state.LastShotTime = static_cast<uint32_t>(Survey.LastShotTime);
    state.ClockOffset = Survey.ClockOffset;
    state.ShotClockStarted = Survey.ShotClockStarted;
}

void TSurveyActions::TakeRestored(const TSurveyState &state, const TSurveyStateView &view)
{
    // The recorder takes the restored state first; the hole name is then set without its change
    // signals.
    Recorder.vTakeRestoredState(state, view);
    MasterSurveyName = state.MasterSurveyName;
    StartForm->SetHoleNameQuietly(view.HoleName);
    ShowRecordView();
    // As after a start: the operator goes on with the next station's depth.
    FocusDepth();
}

void TSurveyActions::LoadSettings()
{
    // The ini files from the main window go to the shot clock and recorder; ActionStartExecute
    // hands the shot clock its survey ini once more.
    ShotClock.SurveyIni = main_.SurveyIni.get();
    Recorder.SurveyIni = main_.SurveyIni.get();
    Recorder.CommonIni = main_.CommonIni.get();
    StartForm->UseTimeStampName = main_.Settings.UseTimeStampName;
    StartForm->SetHoleNameQuietly(main_.Settings.LastHole);
}

void TSurveyActions::SaveSettings()
{
    // The reverse of LoadSettings: the start form's choices go back into the settings.
    main_.Settings.UseTimeStampName = StartForm->UseTimeStampName;
    main_.Settings.LastHole = StartForm->HoleNameEdit->text();
}
