#include "corvell/ui/fMain.h"

#include "corvell/core/StopDownload.h"
#include "corvell/ui/fAbout.h"
#include "corvell/ui/fDebug.h"
#include "corvell/ui/fMainHandOver.h"
#include "corvell/ui/fMainUpkeep.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fTerminal.h"
#include "corvell/ui/ClockColour.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/Logo.h"
#include "lib/common/ui/ProgramIcon.h"
#include "platform/InstanceChannel.h"
#include "platform/NameLines.h"
#include "platform/ui/ActionShortcutsFirst.h"
#include "platform/ui/BlockedClose.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ComSignal.h"
#include "platform/ui/ComboChoiceField.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/HintTiming.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <cstring>

bool MainFormAlive = false;
TCorvellMainForm *CorvellMainForm = nullptr;

namespace {
const char kOwner[] = "TCorvellMainForm";
const QString kSource = QStringLiteral("fMain");

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// Stand-ins for keys that could not be opened: the values of this run live
// in the objects only.
class ScratchKeys {
public:
    platform::Settings &Or(const std::unique_ptr<platform::Settings> &key, int index)
    {
        if (key)
            return *key;
        if (!stand_in_[index])
            stand_in_[index] = std::make_unique<platform::Settings>(QString());
        return *stand_in_[index];
    }

private:
    std::unique_ptr<platform::Settings> stand_in_[2];
};

// How often a close that waits for an outer wait or box looks again.
constexpr int kDeferredCloseRetryMs = 50;
} // namespace

TCorvellMainForm::TCorvellMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("CorvellMainForm"));
    CorvellMainForm = this;
    try {
        // The program's title on the desktop (its task bar entry); the
        // captions of its windows and boxes stay their own texts.
        setWindowIconText(QStringLiteral("Vortrel®"));
        setWindowTitle(MainCaption());
        QApplication::setWindowIcon(ProgramIcon(QStringLiteral("corvell")));
        // Hints show after 750 ms of rest, stay 10 s, on yellow; the window's
        // own filter (installed after, so asked first) keeps them off while
        // Help, Show Hints is cleared.
        platform::SetHintTiming(750, 10000, QColor(0xFF, 0xFF, 0x00));
        BuildActions();
        BuildToolBars();
        BuildControls();
        // A fixed single border with the system menu and the minimise button
        // only: the window keeps the size its controls are laid out for.
        platform::SetFixedBorder(this, Qt::Window, Qt::WindowMinimizeButtonHint);
        qApp->installEventFilter(this);
        MainFormAlive = true;
    }
    VORTREL_CATCH(kOwner)
}

TCorvellMainForm::~TCorvellMainForm()
{
    // The survey actions watch every event of the application; the widget
    // destructor still sends focus events, which must no longer reach them
    // once this form is no more than a widget.
    if (SurveyActions)
        qApp->removeEventFilter(SurveyActions);
    MainFormAlive = false;
    if (CorvellMainForm == this)
        CorvellMainForm = nullptr;
}

void TCorvellMainForm::SetForms(TSetupForm *setup, TTerminalForm *terminal, TDebugForm *debug)
{
    setup_ = setup;
    terminal_ = terminal;
    debug_ = debug;
    SurveyActions = new TSurveyActions(*this, setup);
    if (!FormSerial)
        return;
    const auto guarded = [this](void (TCorvellMainForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            }
            VORTREL_CATCH(kOwner)
        };
    };
    connect(FormSerial, &TFormSerial::PortFailed, this, [this](const QString &reason) {
        try {
            vOnPortError(reason);
            FormSerial->FailureTold();
        }
        VORTREL_CATCH(kOwner)
    });
    connect(FormSerial, &TFormSerial::CharactersReceived, ComSignal, &platform::ComSignal::Signal);
    // No other program reaches the tool while its survey runs, between actions
    // too, nor while the survey's data is still owed by a download (the tool
    // holds it, stopped or not).
    FormSerial->KeepClaimWhile([this] {
        return Survey.SurveyRunning
               || (SurveyIni
                   && !SurveyIni->ReadPath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString())
                           .isEmpty());
    });
    connect(FormSerial, &TFormSerial::SelectedPortRemoved, this, [this] {
        try {
            vOnPortRemoved(QString());
        }
        VORTREL_CATCH(kOwner)
    });
    connect(&FormSerial->Watcher(), &platform::SerialPortWatcher::Arrived, this,
            guarded(&TCorvellMainForm::vRefreshComPortCombo));
    connect(&FormSerial->Watcher(), &platform::SerialPortWatcher::Removed, this,
            guarded(&TCorvellMainForm::vRefreshComPortCombo));
    Upkeep = new TUpkeepActions(*this, *FormSerial);
    Upkeep->RecordSightDuringSurvey = [this](int alignment, double sightAngle) {
        return SurveyActions->RecordSight(alignment, sightAngle);
    };
    Upkeep->MemoryCleared() = [this] {
        ToolMemoryGauge->setValue(0);
        MemoryLeftLabel->setText(QStringLiteral("N/A"));
    };
}

void TCorvellMainForm::BuildToolBars()
{
    ControlBar1 = new QToolBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->setMovable(false);
    addToolBar(Qt::TopToolBarArea, ControlBar1);
    // The bars lie in two rows, each bar as wide as its buttons: the window
    // is never narrower than a row, so no button is cut or moved into a
    // bar's overflow menu.
    auto *rows = new QWidget(ControlBar1);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    QHBoxLayout *row = nullptr;
    const auto bar = [&](const QString &name, const QList<QAction *> &actions, bool newRow) {
        if (newRow) {
            if (row)
                row->addStretch(1);
            row = new QHBoxLayout;
            row->setSpacing(0);
            rowsLayout->addLayout(row);
        }
        auto *toolBar = new QToolBar(rows);
        toolBar->setObjectName(name);
        toolBar->addActions(actions);
        toolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(toolBar);
        return toolBar;
    };
    ToolBar3 = bar(QStringLiteral("ToolBar3"), {EditCopyAction, EditCutAction, EditPasteAction}, true);
    ToolBar2 = bar(QStringLiteral("ToolBar2"),
                   {ActionSetup, ActionStart, ActionCollar, ActionReference, ActionNewHole, ActionDownload}, false);
    ToolBar1 = bar(QStringLiteral("ToolBar1"), {ActionClearMemory, ActionEditDepth, ActionSetToolface}, true);
    ToolBarDebug = bar(QStringLiteral("ToolBarDebug"), {}, false);
    row->addStretch(1);
    auto *label = new QLabel(QStringLiteral("DEBUG"), ToolBarDebug);
    label->setStyleSheet(QStringLiteral("color: red;"));
    ToolBarDebug->addWidget(label);
    ToolBarDebug->setVisible(false);
    ControlBar1->addWidget(rows);
}

void TCorvellMainForm::BuildControls()
{
    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    const auto bigButton = [&](QAction *action, const QString &name, int row) {
        auto *button = new QPushButton(action->text(), central);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        button->setProperty(kHelpContextProperty, action->property(kHelpContextProperty));
        grid->addWidget(button, row, 0);
    };
    bigButton(ActionSetup, QStringLiteral("SetupButton"), 0);
    bigButton(ActionStart, QStringLiteral("StartSurveyButton"), 1);
    bigButton(ActionCollar, QStringLiteral("LocationButton"), 2);
    bigButton(ActionReference, QStringLiteral("AzimuthButton"), 3);
    bigButton(ActionSetToolface, QStringLiteral("ToolFaceButton"), 4);
    bigButton(ActionNewHole, QStringLiteral("NewHoleButton"), 5);
    bigButton(ActionDownload, QStringLiteral("DownloadButton"), 6);

    auto *depth = new QGridLayout;
    depth->addWidget(new QLabel(QStringLiteral("Depth (should normally be positive):"), central), 0, 0, 1, 3);
    DepthEntryEdit = new QLineEdit(QStringLiteral("0"), central);
    DepthEntryEdit->setObjectName(QStringLiteral("DepthEntryEdit"));
    DepthEntryEdit->setToolTip(QStringLiteral("Enter distance into the hole for next static reading (always positive)."));
    DepthUnitLabel = new QLabel(central);
    DepthUnitLabel->setObjectName(QStringLiteral("DepthUnitLabel"));
    IncrementEdit = new QLineEdit(QStringLiteral("10"), central);
    IncrementEdit->setObjectName(QStringLiteral("IncrementEdit"));
    IncrementUnitLabel = new QLabel(central);
    IncrementUnitLabel->setObjectName(QStringLiteral("IncrementUnitLabel"));
    LowerBtn = new QPushButton(QStringLiteral("-"), central);
    LowerBtn->setObjectName(QStringLiteral("LowerBtn"));
    LowerBtn->setToolTip(QStringLiteral("Decrease the value of depth by the increment amount"));
    RaiseBtn = new QPushButton(QStringLiteral("+"), central);
    RaiseBtn->setObjectName(QStringLiteral("RaiseBtn"));
    RaiseBtn->setToolTip(QStringLiteral("Increase the value of depth by the increment amount."));
    KeyboardButton = new QPushButton(QStringLiteral("Keyboard"), central);
    KeyboardButton->setObjectName(QStringLiteral("KeyboardButton"));
    KeyboardButton->setCheckable(true);
    KeyboardButton->setToolTip(QStringLiteral("Show the on-screen keyboard (useful for tablet PC's)."));
    // Like the keypad's keys, the buttons beside the boxes leave the focus in
    // the box they work on.
    for (QPushButton *b : {LowerBtn, RaiseBtn, KeyboardButton})
        b->setFocusPolicy(Qt::NoFocus);
    for (QWidget *w : std::initializer_list<QWidget *>{DepthEntryEdit, IncrementEdit, LowerBtn, RaiseBtn})
        w->setProperty(kHelpContextProperty, 400);
    depth->addWidget(DepthEntryEdit, 1, 0);
    depth->addWidget(DepthUnitLabel, 1, 1);
    depth->addWidget(LowerBtn, 1, 2);
    depth->addWidget(RaiseBtn, 1, 3);
    depth->addWidget(new QLabel(QStringLiteral("Increment:"), central), 2, 0);
    depth->addWidget(IncrementEdit, 3, 0);
    depth->addWidget(IncrementUnitLabel, 3, 1);
    depth->addWidget(new QLabel(QStringLiteral("(should be positive)"), central), 3, 2);
    depth->addWidget(KeyboardButton, 3, 3);
    grid->addLayout(depth, 0, 1, 3, 1);

    auto *tool = new QGridLayout;
    MainLogo = new QLabel(central);
    MainLogo->setObjectName(QStringLiteral("MainLogo"));
    MainLogo->setPixmap(LogoPicture(QStringLiteral("LOGO_216X70")));
    tool->addWidget(MainLogo, 3, 0, 1, 3);
    tool->addWidget(new QLabel(QStringLiteral("Probe serial number:"), central), 0, 0);
    SerialNoEdit = new QLineEdit(central);
    SerialNoEdit->setObjectName(QStringLiteral("SerialNoEdit"));
    SerialNoEdit->setReadOnly(true);
    tool->addWidget(SerialNoEdit, 0, 1);
    ComSignal = new platform::ComSignal(central);
    ComSignal->setObjectName(QStringLiteral("ComSignal"));
    ComSignal->SetDuration(50);
    tool->addWidget(ComSignal, 0, 2);
    tool->addWidget(new QLabel(QStringLiteral("Station count:"), central), 1, 0);
    CountLabel = new QLabel(QStringLiteral("0"), central);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    tool->addWidget(CountLabel, 1, 1);
    StartProgressBar = new QProgressBar(central);
    StartProgressBar->setObjectName(QStringLiteral("StartProgressBar"));
    StartProgressBar->setRange(0, 100);
    StartProgressBar->setValue(0);
    StartProgressBar->setTextVisible(false);
    StartProgressBar->setProperty(kHelpContextProperty, 450);
    tool->addWidget(StartProgressBar, 2, 0, 1, 2);
    grid->addLayout(tool, 3, 1, 3, 1);

    auto *bottom = new QGridLayout;
    const auto gauge = [central](const QString &name) {
        auto *g = new platform::Gauge(central);
        g->setObjectName(name);
        return g;
    };
    const auto caption = [central](const QString &name, const QString &text) {
        auto *label = new QLabel(text, central);
        label->setObjectName(name);
        return label;
    };
    CompBatteryGauge = gauge(QStringLiteral("CompBatteryGauge"));
    CompBatteryGauge->setEnabled(false);
    ToolMemoryGauge = gauge(QStringLiteral("ToolMemoryGauge"));
    // Hidden, it keeps its room: the fixed window keeps its size when it shows.
    QSizePolicy keepsRoom = ToolMemoryGauge->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    ToolMemoryGauge->setSizePolicy(keepsRoom);
    ToolMemoryGauge->setVisible(false);
    ToolBatteryVoltageLabel = caption(QStringLiteral("ToolBatteryVoltageLabel"), QStringLiteral("N/A"));
    MemoryLeftLabel = caption(QStringLiteral("MemoryLeftLabel"), QStringLiteral("N/A"));
    bottom->addWidget(new QLabel(QStringLiteral("Computer battery:"), central), 0, 0);
    bottom->addWidget(CompBatteryGauge, 0, 1);
    bottom->addWidget(new QLabel(QStringLiteral("Tool battery:"), central), 0, 2);
    bottom->addWidget(ToolBatteryVoltageLabel, 0, 3, 1, 2);
    bottom->addWidget(new QLabel(QStringLiteral("Tool memory used:"), central), 1, 0);
    bottom->addWidget(ToolMemoryGauge, 1, 1);
    bottom->addWidget(new QLabel(QStringLiteral("Memory left:"), central), 1, 2);
    bottom->addWidget(MemoryLeftLabel, 1, 3);
    bottom->addWidget(new QLabel(QStringLiteral("hours"), central), 1, 4);
    grid->addLayout(bottom, 7, 0, 1, 2);
    setCentralWidget(central);

    // Two panels from the left, 500 and 50 pixels wide: the version stands
    // after the status text, clear of the window's right edge.
    StatusText = new QLabel(this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setFixedWidth(500);
    StatusVersion = new QLabel(this);
    StatusVersion->setObjectName(QStringLiteral("StatusVersion"));
    StatusVersion->setMinimumWidth(50);
    statusBar()->addWidget(StatusText);
    statusBar()->addWidget(StatusVersion);

    // Ctrl+U, Ctrl+D and the window's other shortcuts run from the edit boxes too.
    auto *shortcutsFirst = new platform::ActionShortcutsFirst(this, [this] {
        try {
            vUpdateActions();
        }
        VORTREL_CATCH(kOwner)
    });
    for (QLineEdit *edit : {DepthEntryEdit, IncrementEdit, SerialNoEdit})
        shortcutsFirst->Watch(edit);

    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    ClockTimer->setInterval(1000);
    TimerInterval = new QTimer(this);
    TimerInterval->setObjectName(QStringLiteral("TimerInterval"));
}

void TCorvellMainForm::ShowToolMemory(bool visible, int32_t progress, TClockColour fore, TClockColour back,
                                      const QString &left)
{
    ToolMemoryGauge->setValue(std::clamp(progress, 0, 100));
    ToolMemoryGauge->SetColours(ClockQColor(fore, palette()), ClockQColor(back, palette()));
    ToolMemoryGauge->setVisible(visible);
    MemoryLeftLabel->setText(left);
}

void TCorvellMainForm::ResetStartProgress() { StartProgressBar->setValue(StartProgressBar->minimum()); }

void TCorvellMainForm::StepStartProgress(int32_t by)
{
    StartProgressBar->setValue(std::min(StartProgressBar->maximum(), StartProgressBar->value() + by));
}

void TCorvellMainForm::ListenForMessages()
{
    channel_ = new platform::InstanceChannel(CorvellWindowClassName(), this);
    QString error;
    if (!channel_->Listen(&error))
        Log(QStringLiteral("No message channel: ") + error, __LINE__);
    connect(channel_, &platform::InstanceChannel::MessageReceived, this,
            [this](const platform::InstanceMessage &message) { OnMessage(message); });
}

void TCorvellMainForm::OnMessage(const platform::InstanceMessage &message)
{
    try {
        if (message.message == platform::kCopyDataMessage) {
            vOnCopyData(message.data);
        } else if (message.message == kActivateMessage) {
            showNormal();
            raise();
            activateWindow();
        } else if (message.message == kCloseProgramMessage) {
            vOnCloseRequest();
        } else if (message.message == kPortRemovedMessage || message.message == kPortErrorMessage) {
            const auto parameter = [&message](int index) {
                uint32_t value = 0;
                if (message.data.size() >= 4 * (index + 1))
                    value = qFromLittleEndian<uint32_t>(message.data.constData() + 4 * index);
                return value;
            };
            const uint32_t code = parameter(1);
            const QString text = code == 0 ? QString() : QString::fromLocal8Bit(std::strerror(static_cast<int>(code)));
            if (message.message == kPortRemovedMessage)
                vOnPortRemoved(text);
            else
                vOnPortError(QChar(static_cast<char16_t>(parameter(0) & 0xFF)) + QLatin1Char(':')
                             + QString::number(static_cast<int32_t>(code)) + QStringLiteral(" - ") + text);
        }
    }
    VORTREL_CATCH(kOwner)
}

void TCorvellMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // Where it was left, before it maps: it shows there at once, and the
    // start-up, which reads the settings after the splash, finds it there.
    // Centred on the screen when no place is stored.
    const QString common = platform::Settings::RegistryKeyFile(CommonGyroProgramKey());
    int32_t left = 0, top = 0;
    if (!common.isEmpty() && ReadWindowPlace(platform::Settings(common), &left, &top))
        PlaceWindowAt(left, top);
    else
        platform::CentreOnScreen(this);
    // The first showing runs once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        try {
            FormShow();
        }
        VORTREL_CATCH(kOwner)
        // Whether a survey runs is known now: hand-overs put aside until then come.
        firstShowingOver_ = true;
        vUpdateActions();
    });
}

void TCorvellMainForm::FormShow()
{
    Survey = TSurveyState{};
    CommBusy = false;
    DebugShowing = false;
    TerminalShowing = false;
    StatusBlink = false;
    InitScreenMetrics();
    baseLoopLevel_ = QThread::currentThread()->loopLevel();

    SplashMode = true;
    {
        QPointer<TAboutForm> about = new TAboutForm(this);
        about->exec();
        delete about;
    }
    SplashMode = false;
    StatusVersion->setText(QStringLiteral("v") + ProgramVersionText);

    QString defaultDataFolder;
    ProgramStart(QStringLiteral("CorvellLog.txt"), defaultDataFolder);
    LoadSettings(defaultDataFolder);
    Survey.LastDepth = -0.0;
    // What a download that ended with the program had received is kept, not left unseen.
    KeepInterruptedCaptures(SurveyIni.get(), Settings.DataDirectory);
    KeepInterruptedDownloads(TempFilesPath);

    if (SurveyIni) {
        TSurveyStateView view;
        const TResumeOutcome outcome =
            AskResumeSurvey(*SurveyIni, SerialNoEdit->text(), DepthFactor, Survey, view);
        if (outcome == TResumeOutcome::Resumed) {
            if (SurveyActions)
                SurveyActions->TakeRestored(Survey, view);
            SerialNoEdit->setText(view.SerialNoEdit);
            DepthEntryEdit->setText(view.DepthEntryEdit);
            IncrementEdit->setText(view.IncrementEdit);
            if (FormSerial)
                FormSerial->FollowClaim();
        }
        CountLabel->setText(outcome == TResumeOutcome::Resumed ? view.CountLabel : QStringLiteral("0"));
        // A survey just declined is owed from now on; it is offered from the next start on.
        if (outcome != TResumeOutcome::Resumed && outcome != TResumeOutcome::Declined && SurveyActions)
            SurveyActions->OfferDueDownload();
    }
    vUpdateActions();
    FirstShowDone = true;
}

void TCorvellMainForm::LoadSettings(const QString &defaultDataFolder)
{
    // A key whose file is damaged is left as it is by the store itself: this
    // run uses the defaults for its values and writes nothing there.
    const auto open = [](const QString &key) -> std::unique_ptr<platform::Settings> {
        std::unique_ptr<platform::Settings> settings = platform::Settings::OpenRegistryKey(key);
        ReportSettingsRefused(settings.get());
        return settings;
    };
    CommonIni = open(CommonGyroProgramKey());
    SurveyIni = open(SurveyGyroProgramKey());
    TCorvellSettingsStart start;
    start.PackedVersion = PackedVersion;
    start.Now = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    start.DefaultDataFolder = defaultDataFolder;
    ScratchKeys scratch;
    Settings = ReadCorvellSettings(scratch.Or(CommonIni, 0), scratch.Or(SurveyIni, 1), start);

    if (FormSerial) {
        FormSerial->TakeStoredPort(Settings.PortDevice);
        FormSerial->BaudRate = Settings.BaudRate;
    }
    if (setup_) {
        setup_->BaudCombo->setCurrentIndex(BaudItems().indexOf(QString::number(Settings.BaudRate)));
        setup_->DepthUnitCombo->setCurrentIndex(Settings.DepthUnitIndex);
        setup_->AngleUnitCombo->setCurrentIndex(Settings.AngleUnitIndex);
        setup_->TempUnitCombo->setCurrentIndex(Settings.TempUnitIndex);
        setup_->DataDirMemo->setPlainText(platform::FieldText(Settings.DataDirectory));
        platform::ComboChoiceField ports(setup_->ComPortCombo);
        if (FormSerial)
            FormSerial->SelectPort(ports);
        setup_->AutoNumericalKeyboardCheck->setChecked(Settings.AutoKeyboard);
        setup_->AutoNumericalKeyboardCheckClick();
        setup_->LowMemoryWarningThresholdEdit->setText(Settings.LowMemoryThreshold);
        setup_->UseStopwatchCheck->setChecked(Settings.UseStopWatch);
        setup_->ComboBoxSamplingRate->setCurrentIndex(Settings.SamplingRateIndex);
        setup_->HighSpeedCheck->setChecked(Settings.HighSpeed);
        setup_->BinaryCheck->setChecked(Settings.Binary);
    }
    ApplyUnits();
    HelpShowHintsItem->setChecked(Settings.ShowHints);
    IncrementEdit->setText(Settings.Increment);
    if (SurveyActions)
        SurveyActions->LoadSettings();
    PlaceWindow();
}

void TCorvellMainForm::ApplyUnits()
{
    if (setup_) {
        Settings.DepthUnitIndex = std::max(0, setup_->DepthUnitCombo->currentIndex());
        Settings.AngleUnitIndex = std::max(0, setup_->AngleUnitCombo->currentIndex());
    }
    DepthFactor = Settings.DepthFactor();
    AngleFactor = Settings.AngleFactor();
    DepthUnitText = Settings.DepthUnitText();
    AngleUnitText = Settings.AngleUnitText();
    DepthUnitLabel->setText(DepthUnitText);
    IncrementUnitLabel->setText(DepthUnitText);
}

void TCorvellMainForm::PlaceWindow()
{
    if (Settings.HasPosition)
        PlaceWindowAt(Settings.Left, Settings.Top);
}

void TCorvellMainForm::PlaceWindowAt(int32_t left, int32_t top)
{
    // The frame's top left corner, as it was stored (also before the window
    // first shows: the frame the window manager will draw).
    QPoint place(left, top);
    bool above = false, leftOf = false;
    for (const QScreen *screen : QGuiApplication::screens()) {
        above = above || screen->geometry().top() < top;
        leftOf = leftOf || screen->geometry().left() < left;
    }
    if (!(above && leftOf) && !QGuiApplication::screens().isEmpty())
        place = QGuiApplication::screens().first()->geometry().topLeft();
    platform::MoveFrameTo(this, place);
    // A place kept from a larger screen, or from a monitor that is gone:
    // the whole frame back on the work area, title bar and all.
    platform::BringOntoScreen(this);
}

void TCorvellMainForm::SaveSettings()
{
    if (FormSerial) {
        Settings.PortDevice = FormSerial->ChosenPort();
        Settings.BaudRate = FormSerial->BaudRate;
    }
    if (setup_) {
        Settings.DepthUnitIndex = std::max(0, setup_->DepthUnitCombo->currentIndex());
        Settings.AngleUnitIndex = std::max(0, setup_->AngleUnitCombo->currentIndex());
        Settings.TempUnitIndex = std::max(0, setup_->TempUnitCombo->currentIndex());
        Settings.HighSpeed = setup_->HighSpeedCheck->isChecked();
        Settings.Binary = setup_->BinaryCheck->isChecked();
        Settings.AutoKeyboard = setup_->AutoNumericalKeyboardCheck->isChecked();
        Settings.LowMemoryThreshold = setup_->LowMemoryWarningThresholdEdit->text();
        Settings.UseStopWatch = setup_->UseStopwatchCheck->isChecked();
        Settings.SamplingRateIndex = std::max(0, setup_->ComboBoxSamplingRate->currentIndex());
    }
    Settings.Increment = IncrementEdit->text();
    if (SurveyActions)
        SurveyActions->SaveSettings();
    Settings.ShowHints = HelpShowHintsItem->isChecked();
    Settings.Top = y();
    Settings.Left = x();
    Settings.WindowState = isMinimized() ? kWindowMinimised : isMaximized() ? kWindowMaximised : kWindowNormal;
    Settings.Height = height();
    Settings.Width = width();
    ScratchKeys scratch;
    WriteCorvellSettings(scratch.Or(CommonIni, 0), scratch.Or(SurveyIni, 1), Settings); // logs a failure itself
}

// ---- closing ----

bool TCorvellMainForm::InsideWait() const
{
    // A box or a modal form runs a loop of its own above the one the window
    // was first shown in.
    return (FormSerial && FormSerial->Waiting()) || QThread::currentThread()->loopLevel() > baseLoopLevel_;
}

void TCorvellMainForm::vOnCloseRequest() { close(); }

void TCorvellMainForm::closeEvent(QCloseEvent *event)
{
    try {
        if (closeAllowed_) {
            QMainWindow::closeEvent(event);
            return;
        }
        event->ignore();
        if (askingClose_)
            return; // a question of the close already shows
        // Never close under a running action. A close the user let go with
        // the answer to a question (kept while it showed) waits for what that
        // answer asked for (the survey started, the reading taken), then asks
        // its own question; a close while the tool works asks whether to stop
        // it; anything else closes once the action has returned.
        const bool kept = platform::KeepBlockedCloses::CarryingOutKeptClose();
        if (InsideWait() || CommBusy || (kept && ReadingRuns())) {
            if (!kept && !closeDeferred_ && ToolWorkRuns() && !StopToolWorkToClose())
                return;
            DeferClose();
            return;
        }
        if (!FormCloseQuery(closeConfirmed_))
            return;
        closeAllowed_ = true;
        MainFormAlive = false;
        Log(QStringLiteral("***** Program Close (计划完成) *****"), __LINE__);
        if (terminal_)
            terminal_->close();
        if (debug_)
            debug_->close();
        event->accept();
        QMainWindow::closeEvent(event);
        QApplication::quit();
    }
    VORTREL_CATCH(kOwner)
}

bool TCorvellMainForm::ToolWorkRuns() const { return CommBusy || (FormSerial && FormSerial->Waiting()); }

bool TCorvellMainForm::ReadingRuns() const
{
    return SurveyActions && (SurveyActions->Recorder.RecordInProgress || SurveyActions->Recorder.PauseInProgress);
}

bool TCorvellMainForm::StopToolWorkToClose()
{
    Log(QStringLiteral("Close query during an exchange with the tool"), __LINE__);
    askingClose_ = true;
    const bool yes = ConfirmYesNo(QStringLiteral("The program is still exchanging data with the tool. Are you sure you "
                                                 "want to stop the exchange and close the program?"),
                                  nullptr, QString(), false, false);
    askingClose_ = false;
    if (!yes)
        return false;
    closeConfirmed_ = true;
    // The action ends its exchange as stopped by the operator and returns;
    // the close follows.
    if (FormSerial)
        FormSerial->AbandonWaits();
    return true;
}

void TCorvellMainForm::DeferClose()
{
    if (closeDeferred_)
        return;
    closeDeferred_ = true;
    QTimer::singleShot(kDeferredCloseRetryMs, this, &TCorvellMainForm::RetryDeferredClose);
}

void TCorvellMainForm::RetryDeferredClose()
{
    if (!closeDeferred_)
        return;
    if (InsideWait() || CommBusy || ReadingRuns()) {
        QTimer::singleShot(kDeferredCloseRetryMs, this, &TCorvellMainForm::RetryDeferredClose);
        return;
    }
    closeDeferred_ = false;
    close();
}

bool TCorvellMainForm::FormCloseQuery(bool confirmed)
{
    Log(QStringLiteral("Close query"), __LINE__);
    if (Survey.SurveyRunning && !confirmed) {
        askingClose_ = true;
        const bool yes = ConfirmYesNo(QStringLiteral("There is a survey ongoing. Are you sure you want to close the program?"),
                                      nullptr, QString(), false, false);
        askingClose_ = false;
        if (!yes)
            return false;
    }
    ClockTimer->stop();
    SaveSettings();
    return true;
}

bool TCorvellMainForm::event(QEvent *event)
{
    try {
        return QMainWindow::event(event);
    }
    VORTREL_CATCH(kOwner, return true)
}

void TCorvellMainForm::HelpAboutClick()
{
    try {
        Log(QStringLiteral("About click"), __LINE__);
        SplashMode = false;
        QPointer<TAboutForm> about = new TAboutForm(this);
        about->exec();
        delete about;
    }
    VORTREL_CATCH(kOwner)
}
