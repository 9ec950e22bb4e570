#include "corvell/ui/fSetup.h"

#include "corvell/core/CorvellSettings.h"
#include "corvell/ui/fKeypad.h"
#include "corvell/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/PortCombo.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/NameLines.h"
#include "platform/IniText.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/CancelButton.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/ComboChoiceField.h"
#include "platform/ui/LineEditField.h"
#include "platform/ui/TouchScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

TSetupForm *SetupForm = nullptr;

namespace {
const char kOwner[] = "TSetupForm";
const QString kSource = QStringLiteral("fSetup");

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

QComboBox *Combo(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    return combo;
}

QCheckBox *Check(QWidget *parent, const QString &name, const QString &caption, bool checked)
{
    auto *check = new QCheckBox(caption, parent);
    check->setObjectName(name);
    check->setChecked(checked);
    return check;
}
} // namespace

TSetupForm::TSetupForm(TCorvellMainForm *main) : QDialog(main), main_(main)
{
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("System Setup"));
    platform::SetBorderIcons(this, Qt::Dialog);
    platform::CentreWhenShown(this);
    setProperty(kHelpContextProperty, 1000); // the form, its pages and controls
    Pages = new QTabWidget(this);

    CommSetupSheet = new QWidget;
    ComPortCombo = NewPortCombo(CommSetupSheet);
    ComPortCombo->setObjectName(QStringLiteral("ComPortCombo"));
    ComPortCombo->setPlaceholderText(QStringLiteral("- SELECT COM PORT -"));
    ComPortCombo->setToolTip(QStringLiteral("Select COM port to which tool is attached"));
    RefreshButton = new QPushButton(QStringLiteral("Refresh List"), CommSetupSheet);
    RefreshButton->setObjectName(QStringLiteral("RefreshButton"));
    DevInfoLabel = new QLabel(QStringLiteral("-DEVICE INFO"), CommSetupSheet);
    CheckCommButton = new QPushButton(QStringLiteral("Check Communications"), CommSetupSheet);
    CheckCommButton->setObjectName(QStringLiteral("CheckCommButton"));
    CheckCommButton->setToolTip(QStringLiteral("Check communication with survey tool"));
    BaudCombo = Combo(CommSetupSheet, QStringLiteral("BaudCombo"), BaudItems());
    BaudCombo->setEnabled(false);
    auto *comm = new QVBoxLayout(CommSetupSheet);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(ComPortCombo, 1);
    portRow->addWidget(RefreshButton);
    comm->addLayout(portRow);
    comm->addWidget(new QLabel(QStringLiteral("NOTES:\n-a * after port name indicates port is in use by another program."),
                               CommSetupSheet));
    comm->addWidget(DevInfoLabel);
    comm->addWidget(CheckCommButton);
    comm->addWidget(BaudCombo);
    comm->addStretch();

    UnitsSetupSheet = new QWidget;
    DepthUnitCombo = Combo(UnitsSetupSheet, QStringLiteral("DepthUnitCombo"), DepthUnitItems());
    AngleUnitCombo = Combo(UnitsSetupSheet, QStringLiteral("AngleUnitCombo"), AngleUnitItems());
    TempUnitCombo = Combo(UnitsSetupSheet, QStringLiteral("TempUnitCombo"), TempUnitItems());
    auto *units = new QFormLayout(UnitsSetupSheet);
    units->addRow(QStringLiteral("Depth unit:"), DepthUnitCombo);
    units->addRow(QStringLiteral("Angle Unit:"), AngleUnitCombo);
    units->addRow(QStringLiteral("Temperature Unit:"), TempUnitCombo);

    FileSetupSheet = new QWidget;
    DataDirMemo = new QPlainTextEdit(FileSetupSheet);
    DataDirMemo->setObjectName(QStringLiteral("DataDirMemo"));
    DataDirMemo->setReadOnly(true);
    DataDirMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DataDirBrowseButton = new QPushButton(QStringLiteral("Browse"), FileSetupSheet);
    DataDirBrowseButton->setObjectName(QStringLiteral("DataDirBrowseButton"));
    auto *files = new QVBoxLayout(FileSetupSheet);
    files->addWidget(new QLabel(QStringLiteral("Data directory"), FileSetupSheet));
    files->addWidget(DataDirMemo);
    files->addWidget(new QLabel(QStringLiteral("Press \"Browse\" to change"), FileSetupSheet));
    files->addWidget(DataDirBrowseButton);

    DownloadSetupSheet = new QWidget;
    HighSpeedCheck = Check(DownloadSetupSheet, QStringLiteral("HighSpeedCheck"), QStringLiteral("High speed download"), true);
    BinaryCheck = Check(DownloadSetupSheet, QStringLiteral("BinaryCheck"), QStringLiteral("Binary mode download"), false);
    BinaryCheck->setEnabled(false);
    BinaryCheck->hide();
    auto *download = new QVBoxLayout(DownloadSetupSheet);
    download->addWidget(HighSpeedCheck);
    download->addWidget(BinaryCheck);
    download->addStretch();

    MiscSetupSheet = new QWidget;
    AutoNumericalKeyboardCheck = Check(MiscSetupSheet, QStringLiteral("AutoNumericalKeyboardCheck"),
                                       QStringLiteral("Automatic numerical keyboard on Tablet PC"), true);
    UseStopwatchCheck = Check(MiscSetupSheet, QStringLiteral("UseStopwatchCheck"),
                              QStringLiteral("Set stopwatch when starting survey"), true);
    LowMemoryWarningThresholdEdit = new QLineEdit(QStringLiteral("5"), MiscSetupSheet);
    LowMemoryWarningThresholdEdit->setObjectName(QStringLiteral("LowMemoryWarningThresholdEdit"));
    LowMemoryWarningThresholdEdit->setToolTip(
        QStringLiteral("If less time remains when you initiate a survey, you will be warned."));
    ResetMessages = new QPushButton(QStringLiteral("Reset display of all messages"), MiscSetupSheet);
    ResetMessages->setObjectName(QStringLiteral("ResetMessages"));
    DeleteASCIICalfileCheck = Check(MiscSetupSheet, QStringLiteral("DeleteASCIICalfileCheck"),
                                    QStringLiteral("Delete Ascii Calibration File"), true);
    AllowDummyCalCheck = Check(MiscSetupSheet, QStringLiteral("AllowDummyCalCheck"),
                               QStringLiteral("Allow use of dummy calibration"), false);
    CheckBoxAutomatic = Check(MiscSetupSheet, QStringLiteral("CheckBoxAutomatic"),
                              QStringLiteral("Automatic shots (for debugging)"), false);
    LabelAutomatic = new QLabel(QStringLiteral("Automatic interval (s):"), MiscSetupSheet);
    EditAutomaticInterval = new QLineEdit(QStringLiteral("60"), MiscSetupSheet);
    EditAutomaticInterval->setObjectName(QStringLiteral("EditAutomaticInterval"));
    LabelSampling = new QLabel(QStringLiteral("Sampling Rate:"), MiscSetupSheet);
    ComboBoxSamplingRate = Combo(MiscSetupSheet, QStringLiteral("ComboBoxSamplingRate"),
                                 {QStringLiteral("10 Hz"), QStringLiteral("20 Hz"), QStringLiteral("50 Hz"),
                                  QStringLiteral("62 Hz"), QStringLiteral("100 Hz"), QStringLiteral("242 Hz"),
                                  QStringLiteral("470 Hz"), QStringLiteral("120 Hz"), QStringLiteral("240 Hz"),
                                  QStringLiteral("480 Hz")});
    CheckBoxSyntheticData = Check(MiscSetupSheet, QStringLiteral("CheckBoxSyntheticData"),
                                  QStringLiteral("Synthetic Gyro Data"), false);
    auto *misc = new QVBoxLayout(MiscSetupSheet);
    misc->addWidget(AutoNumericalKeyboardCheck);
    misc->addWidget(UseStopwatchCheck);
    auto *threshold = new QHBoxLayout;
    threshold->addWidget(new QLabel(QStringLiteral("Memory threshold below which a \nlow memory warning is given."),
                                    MiscSetupSheet));
    threshold->addWidget(LowMemoryWarningThresholdEdit);
    threshold->addWidget(new QLabel(QStringLiteral("hr"), MiscSetupSheet));
    misc->addLayout(threshold);
    misc->addWidget(ResetMessages);
    for (QWidget *w : std::initializer_list<QWidget *>{DeleteASCIICalfileCheck, AllowDummyCalCheck, CheckBoxAutomatic,
                                                       LabelAutomatic, EditAutomaticInterval, LabelSampling,
                                                       ComboBoxSamplingRate, CheckBoxSyntheticData}) {
        misc->addWidget(w);
        w->hide();
    }
    misc->addStretch();

    Pages->addTab(CommSetupSheet, QStringLiteral("Communication"));
    Pages->addTab(UnitsSetupSheet, QStringLiteral("Units"));
    Pages->addTab(FileSetupSheet, QStringLiteral("Directories"));
    Pages->addTab(DownloadSetupSheet, QStringLiteral("Download"));
    Pages->addTab(MiscSetupSheet, QStringLiteral("Misc."));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(buttons);

    const auto guarded = [](auto handler) {
        return [handler] {
            try {
                handler();
            }
            VORTREL_CATCH(kOwner)
        };
    };
    connect(OKButton, &QPushButton::clicked, this, guarded([this] { OKButtonClick(); }));
    connect(CancelButton, &QPushButton::clicked, this, guarded([this] { CancelButtonClick(); }));
    platform::EscapeClicks(this, CancelButton);
    connect(ComPortCombo, &QComboBox::activated, this, guarded([this] { ComPortComboChange(); }));
    // A path typed is a choice; the focus only passing through the box is none.
    connect(ComPortCombo->lineEdit(), &QLineEdit::editingFinished, this, guarded([this] {
                if (!ComPortCombo->lineEdit()->isModified())
                    return;
                ComPortCombo->lineEdit()->setModified(false);
                ComPortComboChange();
            }));
    connect(RefreshButton, &QPushButton::clicked, this, guarded([this] { RefreshButtonClick(); }));
    connect(CheckCommButton, &QPushButton::clicked, this, guarded([this] { CheckCommButtonClick(); }));
    connect(DataDirBrowseButton, &QPushButton::clicked, this, guarded([this] { DataDirBrowseButtonClick(); }));
    connect(AutoNumericalKeyboardCheck, &QCheckBox::clicked, this,
            guarded([this] { AutoNumericalKeyboardCheckClick(); }));
    connect(LowMemoryWarningThresholdEdit, &QLineEdit::textEdited, this,
            guarded([this] { LowMemoryWarningThresholdEditChange(); }));
    connect(CheckBoxAutomatic, &QCheckBox::clicked, this, guarded([this] { CheckBoxAutomaticClick(); }));
    connect(ResetMessages, &QPushButton::clicked, this, guarded([this] {
                if (main_)
                    main_->ToolsShowallquestionsClick();
            }));
    connect(BaudCombo, &QComboBox::activated, this, guarded([this] {
                if (FormSerial)
                    FormSerial->BaudRate = BaudCombo->currentText().trimmed().toInt();
            }));

    installEventFilter(this);
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(this);
}

bool TSetupForm::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            FormKeyUp(event);
        else if (watched == LowMemoryWarningThresholdEdit && main_ && event->type() == QEvent::FocusIn)
            main_->EditEnter(LowMemoryWarningThresholdEdit);
        else if (watched == LowMemoryWarningThresholdEdit && main_ && FocusLeavesControl(event))
            main_->EditExit(LowMemoryWarningThresholdEdit);
    }
    VORTREL_CATCH(kOwner)
    return QDialog::eventFilter(watched, event);
}

void TSetupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormShow();
    }
    VORTREL_CATCH(kOwner)
}

void TSetupForm::FormShow()
{
    platform::ComboChoiceField ports(ComPortCombo);
    if (FormSerial)
        FormSerial->SelectPort(ports);
    Pages->setCurrentWidget(CommSetupSheet);
    UpdateCheckCommEnabled();
    BaudCombo->setCurrentIndex(0);
    SavedAngleUnitIndex = AngleUnitCombo->currentIndex();
    SavedDepthUnitIndex = DepthUnitCombo->currentIndex();
    DataDirMemo->setPlainText(main_ ? platform::FieldText(main_->Settings.DataDirectory) : QString());
}

void TSetupForm::UpdateCheckCommEnabled()
{
    CheckCommButton->setEnabled(main_ && !main_->Survey.SurveyRunning && !main_->CommBusy);
}

void TSetupForm::OKButtonClick()
{
    if (main_) {
        main_->Settings.DataDirectory = platform::NameOfFieldText(DataDirMemo->toPlainText());
        main_->ApplyUnits();
        if (main_->SurveyIni && FormSerial)
            WritePortSetting(*main_->SurveyIni, FormSerial->ChosenPort());
    }
    accept();
}

void TSetupForm::done(int result)
{
    if (exchange_.MayClose(result))
        QDialog::done(result);
}

void TSetupForm::CancelButtonClick()
{
    if (exchange_.Running()) {
        reject(); // asks; the choices stay as they are while the check goes on
        return;
    }
    AngleUnitCombo->setCurrentIndex(SavedAngleUnitIndex);
    DepthUnitCombo->setCurrentIndex(SavedDepthUnitIndex);
    reject();
}

void TSetupForm::ComPortComboChange()
{
    if (!FormSerial)
        return;
    platform::ComboChoiceField ports(ComPortCombo);
    QString deviceName;
    FormSerial->PortFromCombo(ports, deviceName);
    DevInfoLabel->setText(QStringLiteral("-selected COM port reports device name: ") + deviceName);
}

void TSetupForm::RefreshButtonClick()
{
    platform::ComboChoiceField ports(ComPortCombo);
    if (FormSerial)
        FormSerial->SelectPort(ports);
}

void TSetupForm::CheckCommButtonClick()
{
    if (!FormSerial || !main_ || main_->CommBusy || main_->Survey.SurveyRunning)
        return;
    Log(QStringLiteral("Comm check"), __LINE__);
    main_->CommBusy = true;
    UpdateCheckCommEnabled();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const struct Restore {
        TCorvellMainForm *main;
        TSetupForm *form;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            main->CommBusy = false;
            form->UpdateCheckCommEnabled();
        }
    } restore{main_, this};
    exchange_.Run([this] { CheckComm(); });
}

void TSetupForm::CheckComm()
{
    if (FormSerial->OpenPort() != 0) {
        if (!FormSerial->WaitsAbandoned())
            ShowErrorAt(QStringLiteral("Could not open selected COM port."), kSource, __LINE__, false);
        return;
    }
    FormSerial->iWaitForChar(QByteArrayLiteral("!"), '>', 0, 16000);
    const int32_t answer = FormSerial->iWaitForChar(QByteArrayLiteral("!"), '>', 0, 16000);
    FormSerial->CloseComm();
    if (FormSerial->WaitsAbandoned())
        return; // the program or the form is closing
    if (answer < 0)
        ShowErrorAt(QStringLiteral("No response from tool. Check that tool has batteries and that correct COM port "
                                   "was chosen."),
                    kSource, __LINE__, false);
    else
        ShowInformation(QStringLiteral("Communications with tool OK."), nullptr, QString(), false);
}

void TSetupForm::DataDirBrowseButtonClick()
{
    const QString start = platform::NameOfFieldText(DataDirMemo->toPlainText());
    // A folder typed that is not there is made once the operator agrees.
    // The data folder is kept in the settings: a folder whose name they
    // cannot hold is refused before it is taken (or made).
    QString folder = platform::ChooseFolder(
        this, QStringLiteral("Data directory"), start,
        [](const QString &typed) {
            return ConfirmYesNo(QStringLiteral("The folder ") + typed +
                                    QStringLiteral(" does not exist. Create it?"),
                                nullptr, QString(), true, false);
        },
        [](const QString &picked) {
            const QByteArray bytes = platform::FileNameBytes(picked);
            if (platform::ini::IsValue(bytes))
                return QString();
            const QString what = bytes.contains('\n')   ? QStringLiteral("a line feed")
                                 : bytes.contains('\r') ? QStringLiteral("a carriage return")
                                                        : QStringLiteral("a NUL character");
            return QStringLiteral("The folder ") + platform::ReadableFileName(picked) +
                   QStringLiteral(" cannot be the data directory: its name holds ") + what +
                   QStringLiteral(", which the settings cannot keep.");
        });
    if (folder.isEmpty())
        folder = start; // cancelled: the folder it started from
    TakeDataFolder(folder);
}

bool TSetupForm::TakeDataFolder(QString folder)
{
    if (folder.isEmpty())
        return true;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!platform::EnsureFolder(folder)) {
        ShowErrorAt(QStringLiteral("Cannot create data directory."), kSource, __LINE__, false);
        return false;
    }
    DataDirMemo->setPlainText(platform::FieldText(folder));
    return true;
}

void TSetupForm::AutoNumericalKeyboardCheckClick()
{
    // The on-screen keypad pops up by itself on computers used by touch only.
    if (main_)
        main_->AutoKeypad = AutoNumericalKeyboardCheck->isChecked() && platform::HasTouchScreen();
}

void TSetupForm::LowMemoryWarningThresholdEditChange()
{
    if (LowMemoryWarningThresholdEdit->text().isEmpty())
        return;
    platform::LineEditField edit(LowMemoryWarningThresholdEdit);
    if (!ValidateEdit(edit, 1))
        LowMemoryWarningThresholdEdit->setText(QStringLiteral("5"));
}

void TSetupForm::CheckBoxAutomaticClick()
{
    if (!main_)
        return;
    QTimer *timer = main_->TimerInterval;
    timer->stop();
    if (!CheckBoxAutomatic->isChecked())
        return;
    timer->setInterval(AutomaticIntervalMs());
    timer->start();
}

int TSetupForm::AutomaticIntervalMs()
{
    // Below a second the timer would fire without pause; beyond the timer's
    // range the milliseconds would overflow.
    constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    bool ok = false;
    const int seconds = EditAutomaticInterval->text().toInt(&ok);
    if (ok && seconds >= 1 && seconds <= kMaxSeconds)
        return seconds * 1000;
    EditAutomaticInterval->setText(QStringLiteral("60"));
    return 60000;
}

void TSetupForm::ShowExpertOptions()
{
    for (QWidget *w : std::initializer_list<QWidget *>{DeleteASCIICalfileCheck, AllowDummyCalCheck, CheckBoxAutomatic,
                                                       EditAutomaticInterval, LabelAutomatic, LabelSampling,
                                                       ComboBoxSamplingRate, CheckBoxSyntheticData})
        w->show();
}

void TSetupForm::FormKeyUp(const QEvent *event)
{
    if (expertKey_.Completes(event))
        ShowExpertOptions();
}
