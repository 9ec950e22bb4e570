// The main window: creation of the data objects and forms, the batch run,
// the first showing with the splash, close and destruction.
#include "brantholm/ui/fMain.h"
#include "brantholm/core/data/ProcessHooks.h"

#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/diagnostics/Debugoutput.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fDxf.h"
#include "brantholm/ui/fProgress.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/ProgramIcon.h"
#include "platform/FileNames.h"
#include "platform/InstanceChannel.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/ui/HintTiming.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>

TBrantholm *Brantholm = nullptr;

namespace {
// How often the idle step runs while the event loop is otherwise quiet.
constexpr int kIdleIntervalMs = 50;
} // namespace

#define MAIN_LOG(text) LogToFile((text), QStringLiteral("fMain"), __LINE__, MaxLogSize)

TBrantholm::TBrantholm(QWidget *parent) : QMainWindow(parent)
{
    Brantholm = this;
    setObjectName(QStringLiteral("Brantholm"));
    setProperty("HelpContext", 10);
    CreateWidgets();
    CreateActions();
    qApp->installEventFilter(this);
}

TBrantholm::~TBrantholm()
{
    // Result windows go before the containers they show; the actions are
    // no longer kept in step with them.
    MdiArea->disconnect(this);
    for (QMdiSubWindow *window : MdiArea->subWindowList())
        delete window;
    if (Brantholm == this)
        Brantholm = nullptr;
}

void TBrantholm::CreateWidgets()
{
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);

    LabelDragAndDrop = new QLabel(QStringLiteral("Drag and drop file here..."), MdiArea->viewport());
    LabelDragAndDrop->setObjectName(QStringLiteral("LabelDragAndDrop"));
    LabelDragAndDrop->setStyleSheet(QStringLiteral("color: grey; font-size: 16px;"));
    LabelDragAndDrop->move(20, 20);
    LabelDragAndDrop->adjustSize();
    LabelDebug = new QLabel(QStringLiteral("DEBUG VERSION"), MdiArea->viewport());
    LabelDebug->setObjectName(QStringLiteral("LabelDebug"));
    LabelDebug->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    LabelDebug->move(20, 60);
    LabelDebug->adjustSize();

    ListBoxSurveysToProcess = new QListWidget(this);
    ListBoxSurveysToProcess->setObjectName(QStringLiteral("ListBoxSurveysToProcess"));
    ListBoxSurveysToProcess->hide();

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBarProcessForm"));
    StatusPanelHint = new QLabel(status);
    StatusPanelHint->setObjectName(QStringLiteral("StatusPanelHint"));
    StatusPanelHint->setMinimumWidth(100);
    StatusPanelVersion = new QLabel(QStringLiteral("N/A"), status);
    StatusPanelVersion->setObjectName(QStringLiteral("StatusPanelVersion"));
    status->addWidget(StatusPanelHint, 1);
    status->addPermanentWidget(StatusPanelVersion);
    setStatusBar(status);
    // The size of a first start, before any place is stored: the primary
    // screen's work area less 100 pixels each way (as for a window found on
    // no screen), room for a maximised result window's grid and buttons.
    resize(platform::RoomySize());
}

void TBrantholm::CreateForms()
{
    SetupForm = new TSetupForm(this);
    // The azimuth reference form belongs to the result windows' work and
    // joins here when it exists.
    DebugForm = new TDebugForm(this);
    ExportDXFForm = new TExportDXFForm(this);
    SelectHoleForm = new TSelectHoleForm(this);
    // The About form is created once for the version values, then freed.
    AboutForm = new TAboutForm(this);
    delete AboutForm.data();
}

std::optional<int> TBrantholm::FormCreate(const QStringList &arguments, const QString &programPath)
{
    try {
        // Data objects.
        Calib = std::make_unique<TCalib>();
        ProcessShot = std::make_unique<TProcessShot>();
        Holes = std::make_unique<THoles>();
        ShotIntervals = std::make_unique<TShotInterval>();
        StationIntervals = std::make_unique<TStationInterval>();
        StaticStations = std::make_unique<TStaticStation>();

        std::srand(static_cast<unsigned>(std::time(nullptr)));
        setAcceptDrops(true);

        // Command line: a bad one ends the program before anything else exists.
        // A batch run never shows a box (no one could answer it).
        QString problem;
        if (!ParseCommandLine(arguments, QCoreApplication::applicationPid(), CommandLine, &problem)) {
            ShowError(QStringLiteral("Bad command line: ") + WholeCommandLine(programPath, arguments) +
                          QStringLiteral(": ") + problem + (problem.endsWith(QLatin1Char('.')) ? "" : "."),
                      CommandLine.Survey.QuietMode || CommandLineAsksBatch(arguments));
            return 101;
        }
        SetExceptionBoxesQuiet(CommandLine.Survey.QuietMode);
        Calib->SetQuiet(CommandLine.Survey.QuietMode);
        ListBoxSurveysToProcess->clear();
        ListBoxSurveysToProcess->addItems(CommandLine.Survey.HoleList);

        // Hints show after 50 ms of rest and stay 10 s, on yellow.
        platform::SetHintTiming(50, 10000, QColor(0xFF, 0xFF, 0x00));
        // The program's title on the desktop (its task bar entry); the
        // captions of its windows and boxes stay their own texts.
        setWindowIconText(QStringLiteral("Vortrel®"));
        setWindowTitle(QStringLiteral("Vortrel® Data Processing Software"));
        QApplication::setWindowIcon(ProgramIcon(QStringLiteral("brantholm")));

        try {
            CreateForms();
        } catch (...) {
            ShowErrorAt(QStringLiteral("Error creating forms"), QStringLiteral("fMain"), __LINE__,
                        CommandLine.Survey.QuietMode);
            return 107;
        }

        vSetHighResolution(SetupForm->CheckBoxHighRes->isChecked());
        OpenRequested = false;

        // A key that is a folder ends the program below, which says why: the
        // start does not say of it that the program runs on its defaults.
        const QString keyFile = platform::Settings::RegistryKeyFile(CommonSettingsKey());
        if (platform::FolderExists(keyFile))
            SayOwnFileItself(keyFile);
        QString defaultDataFolder;
        ProgramStart(LogFileNameFor(CommandLine.LogFileNumber), defaultDataFolder, CommandLine.Survey.QuietMode);
        InitScreenMetrics();

        QString settingsProblem;
        Settings = platform::Settings::OpenRegistryKey(CommonSettingsKey(), &settingsProblem);
        // A folder where the file should be is a key that cannot be opened;
        // what is no file at all (a named pipe, a device) or a damaged file is
        // left alone and the defaults are used, and a file that can be read
        // but not written is read (the store says its failed writes).
        if (Settings && platform::FolderExists(Settings->FilePath()))
            settingsProblem = Settings->FilePath() + QStringLiteral(": the settings file cannot be written: ")
                              + Settings->Refusal();
        if (!settingsProblem.isEmpty()) {
            const QString text = QStringLiteral("Cannot open program registry key. Please contact Tarnwick Tools "
                                                "Corporation (") +
                                 settingsProblem + QLatin1Char(')');
            MAIN_LOG(text);
            WriteStandardErrorLine(text);
            // The window says it too before it ends; batch mode shows nothing.
            if (!CommandLine.Survey.QuietMode) {
                platform::MessageRequest box;
                box.caption = QStringLiteral("Error");
                box.text = text;
                box.icon = platform::MessageIcon::Error;
                box.foreground = true;
                platform::ShowMessage(box);
            }
            return 111;
        }
        ReportSettingsRefused(Settings.get(), CommandLine.Survey.QuietMode);
        vReadVersionValues();
        DataDirectory = Settings->ReadPath(QStringLiteral("Directories"), QStringLiteral("Data"), defaultDataFolder);
        MAIN_LOG(QStringLiteral("Data path: ") + DataDirectory);
        MAIN_LOG(QStringLiteral("DPI X: ") + QString::number(ScaleX) + QStringLiteral("; DPI Y: ") +
                 QString::number(ScaleY));

        vReadDisplaySettings();
        vReadPrinterSettings();
        vReadUnitSettings();
        vReadDxfSettings();
        vReadUnitTexts();
        SetUnitValuesFromSetup();
        SetupForm->UnitComboChange();

        if (!arguments.isEmpty() && CommandLine.Survey.QuietMode && !CommandLine.HasFileArgument)
            return 102;
        if (CommandLine.Survey.QuietMode)
            return RunBatch();
        if (arguments.isEmpty())
            MAIN_LOG(QStringLiteral("   No command line parameters. Normal startup."));

        IdleTimer = new QTimer(this);
        IdleTimer->setInterval(kIdleIntervalMs);
        // Queued: the step runs from the event queue, so a nested event
        // loop (a survey being processed, a pick awaited) runs it too; a
        // timer's own handler would not be called again until it returned.
        connect(IdleTimer, &QTimer::timeout, this, &TBrantholm::IdleStep, Qt::QueuedConnection);
        IdleTimer->start();
    }
    VORTREL_CATCH("TBrantholm")
    return std::nullopt;
}

std::optional<int> TBrantholm::RunBatch()
{
    // A run that processing ends through a fixed exit code (a reference that
    // needs the user) still saves the holes finished before it.
    const int saveFinished = AddExitWork([this] {
        SaveAllResults();
        WriteStandardErrorLine(BatchExitReason(PendingExitCode()));
    });
    const int result = iOpenSurvey(CommandLine.FileArgument);
    RemoveExitWork(saveFinished);
    if (result != 0)
        return result;
    const int saved = SaveAllResults();
    if (saved < HolesRequested) {
        MAIN_LOG(QStringLiteral("Batch run: %1 of %2 holes processed and saved").arg(saved).arg(HolesRequested));
        return EXIT_RESULTS_NOT_SAVED;
    }
    if (DiagnosticsLost) {
        MAIN_LOG(QStringLiteral("Batch run: results saved, but diagnostic output files were lost"));
        return EXIT_DIAGNOSTICS_LOST;
    }
    if (SurveyDamage > 0) {
        MAIN_LOG(QStringLiteral("Batch run: results saved, but the survey files are damaged"));
        return EXIT_SURVEY_DAMAGED;
    }
    if (ProcessParametersMissing) {
        MAIN_LOG(QStringLiteral("Batch run: results saved, but processed without the processing parameter template"));
        return EXIT_PARAMETERS_MISSING;
    }
    return 0;
}

bool TBrantholm::ListenForMessages()
{
    if (CommandLine.Survey.QuietMode)
        return false;
    Channel = std::make_unique<platform::InstanceChannel>(MainWindowClassName());
    QString error;
    if (!Channel->Listen(&error)) {
        MAIN_LOG(QStringLiteral("Messages from other programs not received: ") + error);
        Channel.reset();
        return false;
    }
    // Queued: a message is handled from the event loop, never inside the
    // socket's own notification.
    connect(Channel.get(), &platform::InstanceChannel::MessageReceived, this, &TBrantholm::HandleMessage,
            Qt::QueuedConnection);
    return true;
}

bool TBrantholm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && !HintsShown)
        return true;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1 &&
        watched->isWidgetType())
        return HelpKeyPressed(static_cast<QWidget *>(watched));
    return QMainWindow::eventFilter(watched, event);
}

bool TBrantholm::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        StatusPanelHint->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

void TBrantholm::setVisible(bool visible)
{
    if (visible && !PositionRestored) {
        PositionRestored = true;
        // Its place before any is stored: centred on the screen.
        platform::CentreOnScreen(this);
        vReadWindowPosition();
        // A release build shows no debug label, not even behind the splash.
        LabelDebug->hide();
    }
    QMainWindow::setVisible(visible);
}

void TBrantholm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FirstShowDone) {
        FirstShowDone = true;
        QTimer::singleShot(0, this, &TBrantholm::FormShow);
    }
}

void TBrantholm::FormShow()
{
    try {
        SplashMode = true;
        AboutForm = new TAboutForm(this);
        AboutForm->exec();
        delete AboutForm.data();
        SplashMode = false;
        // The version comes into the status bar once the splash has gone.
        StatusPanelVersion->setText(QStringLiteral("v") + ProgramVersionText);
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::closeEvent(QCloseEvent *event)
{
    // Each result window asks about its unsaved results first; one the user
    // keeps keeps the program open.
    if (!CloseResultWindows()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TBrantholm::CloseResultWindows()
{
    // Every result window is asked before any closes: one the user keeps
    // keeps them all, as they were.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow *sub : MdiArea->subWindowList(QMdiArea::CreationOrder))
        windows.append(sub);
    for (const QPointer<QMdiSubWindow> &sub : windows) {
        auto *form = sub ? qobject_cast<TGridForm *>(sub->widget()) : nullptr;
        if (form && !form->FormCloseQuery())
            return false;
    }
    for (const QPointer<QMdiSubWindow> &sub : windows) {
        if (!sub)
            continue;
        if (auto *form = qobject_cast<TGridForm *>(sub->widget()))
            form->CloseAgreed = true;
        if (!sub->close())
            return false;
    }
    return true;
}

void TBrantholm::FormClose()
{
    if (IdleTimer)
        IdleTimer->stop();
    if (!CommandLine.Survey.QuietMode && !SkipSettingsWrite && Settings)
        vWriteSettings();
    Channel.reset();
}

void TBrantholm::RestartAfterReset()
{
    SkipSettingsWrite = true;
    RestartRequested = true;
    if (!close()) { // the user kept a result window: no restart
        SkipSettingsWrite = false;
        RestartRequested = false;
    }
}

QList<QWidget *> TBrantholm::ResultWindows() const
{
    QList<QWidget *> windows;
    for (QMdiSubWindow *sub : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget() && ResultWindowOf(sub->widget()))
            windows.append(sub->widget());
    return windows;
}

TResultWindow *TBrantholm::ActiveResultWindow() const
{
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    return active ? ResultWindowOf(active->widget()) : nullptr;
}

void TBrantholm::vSetHighResolution(bool on)
{
    HighResolution = on;
    Columns.ApplyHighResolution(on);
}

void TBrantholm::SetUnitValuesFromSetup()
{
    const bool feet = SetupForm->ComboDepthUnit->currentIndex() > 0;
    const bool gons = SetupForm->ComboAngleUnit->currentIndex() > 0;
    const bool fahrenheit = SetupForm->ComboTempUnit->currentIndex() > 0;
    DepthFactor = feet ? 3.280839895013123 : 1.0;
    AngleFactor = gons ? 63.66197723675813 : 57.29577951308232;
    FullCircle = gons ? 400 : 360;
    TemperatureScale = fahrenheit ? 1.8 : 1.0;
    TemperatureOffset = fahrenheit ? 32 : 0;
    Switches.DepthFactor = DepthFactor;
    Switches.AngleFactor = AngleFactor;
    Switches.AngleUnitText = SetupForm->ComboAngleUnit->currentText();
}

void TBrantholm::vApplyUnitsToResultWindows()
{
    for (QWidget *widget : ResultWindows())
        if (TResultWindow *window = ResultWindowOf(widget))
            window->vApplyUnits();
}

void TBrantholm::CopyConventionsFromSetup()
{
    ZeroAngleHorizontal = SetupForm->CheckZeroAngleHorizontal->isChecked();
    ZeroAngleStraightDown = SetupForm->CheckZeroAngleVertical->isChecked();
    DipAnglePositiveDown = SetupForm->CheckDipAnglePositiveDown->isChecked();
    ElevationPositiveUp = SetupForm->CheckElevationPositiveUp->isChecked();
    ProcessShot->Conventions.ZeroAngleHorizontal = ZeroAngleHorizontal;
    ProcessShot->Conventions.ZeroAngleStraightDown = ZeroAngleStraightDown;
    ProcessShot->Conventions.DipAnglePositiveDown = DipAnglePositiveDown;
}

TResultDisplay TBrantholm::ResultDisplay(double dataFormatVersion, int instrumentType) const
{
    TResultDisplay display;
    display.DepthFactor = DepthFactor;
    display.AngleFactor = AngleFactor;
    display.FullCircle = FullCircle;
    display.TemperatureScale = TemperatureScale;
    display.TemperatureOffset = TemperatureOffset;
    display.DataFormatVersion = dataFormatVersion;
    display.InstrumentType = instrumentType;
    if (SetupForm) {
        display.CheckLocalTime = SetupForm->CheckLocalTime->isChecked();
        display.CheckDisplayVisual = SetupForm->CheckDisplayVisual->isChecked();
    }
    // The cap shown is the Setup form's limit in display units; the grid wants
    // it in radians per metre.
    display.DoglegLimit = Switches.EditDoglegLimit * DepthFactor / AngleFactor;
    display.Locale = QLocale();
    display.QuietMode = QuietMode();
    return display;
}
