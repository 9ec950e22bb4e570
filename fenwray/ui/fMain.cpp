#include "fenwray/ui/fMain.h"

#include "fenwray/ui/fDebug.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/ProgramIcon.h"
#include "lib/common/ui/PortCombo.h"
#include "platform/Cp1252.h"
#include "platform/NameLines.h"
#include "platform/ui/ComboChoiceField.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The idle handler's pace: how soon the buttons follow the dialogue.
constexpr int kIdleMs = 50;

QLineEdit *FixedEdit(const QString &text, const QString &mask, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setInputMask(mask);
    edit->setText(text);
    edit->setEnabled(false);
    return edit;
}

} // namespace

TMainForm::TMainForm(TFormSerial &link, TDebugForm &debug, const QString &programName)
    : Upload(line_, *this), link_(link), line_(link), debug_(debug), programName_(programName)
{
    setWindowTitle(QStringLiteral("Tarnwick Tools Firmware Upgrade Utility"));
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral("fenwray")));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Firmware file:"), central));
    InFileNameEdit = new QLineEdit(QStringLiteral("*.gbl"), central);
    InFileNameEdit->installEventFilter(this);
    fileRow->addWidget(InFileNameEdit, 1);
    BrowseButton = new QPushButton(QStringLiteral("Browse"), central);
    fileRow->addWidget(BrowseButton);
    layout->addLayout(fileRow);

    auto *portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(QStringLiteral("Com Port:"), central));
    COMComboBox = NewPortCombo(central);
    portRow->addWidget(COMComboBox, 1);
    SendButton = new QPushButton(QStringLiteral("Send"), central);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), central);
    portRow->addWidget(SendButton);
    portRow->addWidget(CancelButton);
    layout->addLayout(portRow);

    ProgressBar = new QProgressBar(central);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    // The dialogue's status stands under the bar, wrapped to the window's
    // width: in the status bar a long one ran under the version.
    StatusPanel0 = new QLabel(central);
    StatusPanel0->setWordWrap(true);
    layout->addWidget(StatusPanel0);
    RestartNote = new QLabel(QStringLiteral("The upload has ended; Send stays off. Start the program again for a new "
                                            "upload."),
                             central);
    RestartNote->setWordWrap(true);
    RestartNote->setVisible(false);
    layout->addWidget(RestartNote);
    CloseOnCompletionCheck = new QCheckBox(QStringLiteral("Automatic close on completion"), central);
    layout->addWidget(CloseOnCompletionCheck);
    Image = new QLabel(central);
    Image->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
    Image->setVisible(false);
    layout->addWidget(Image, 0, Qt::AlignHCenter);

    InfoPanel = new QGroupBox(QStringLiteral("Debug only - Not normally visible to clients"), central);
    auto *info = new QFormLayout(InfoPanel);
    // These fields are disabled and limited by their masks, so the values SendButtonClick copies
    // into Upload.Settings are fixed: 149 for block size, 0 for pace.
    BlockSizeEdit = FixedEdit(QStringLiteral("149"), QStringLiteral("000"), InfoPanel);
    PaceEdit = FixedEdit(QStringLiteral("0"), QStringLiteral("000"), InfoPanel);
    StartCharEdit = FixedEdit(QStringLiteral("|"), QStringLiteral("X"), InfoPanel);
    PromptCharEdit = FixedEdit(QStringLiteral("&"), QStringLiteral("X"), InfoPanel);
    WaitCheck = new QCheckBox(QStringLiteral("Wait for echo between blocks?"), InfoPanel);
    WaitCheck->setChecked(true);
    WaitCheck->setEnabled(false);
    BaudComboBox = new QComboBox(InfoPanel);
    BaudComboBox->addItems({QStringLiteral("9600"), QStringLiteral("38400")});
    BaudComboBox->setEnabled(false);
    info->addRow(QStringLiteral("Block size:"), BlockSizeEdit);
    info->addRow(QStringLiteral("Pace (ms):"), PaceEdit);
    info->addRow(QStringLiteral("Start char:"), StartCharEdit);
    info->addRow(QStringLiteral("Ack char:"), PromptCharEdit);
    info->addRow(WaitCheck);
    info->addRow(QStringLiteral("Baud"), BaudComboBox);
    InfoPanel->setVisible(false);
    layout->addWidget(InfoPanel);
    setCentralWidget(central);

    StatusPanel1 = new QLabel(this);
    statusBar()->addPermanentWidget(StatusPanel1);

    connect(BrowseButton, &QPushButton::clicked, this, &TMainForm::BrowseButtonClick);
    connect(SendButton, &QPushButton::clicked, this, &TMainForm::SendButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TMainForm::CancelButtonClick);
    connect(&idle_, &QTimer::timeout, this, &TMainForm::vOnIdle);
    idle_.setInterval(kIdleMs);
    // The idle timer does not run until FormShow starts it, so this single call sets the buttons'
    // first state.
    vOnIdle(); // the buttons start as the idle dialogue has them, not as built

    link_.SetBuild(SerialLinkBuild::Fenwray);
    link_.SetHost(this);
    // Every chunk the link receives goes straight to the upload dialogue. The destructor clears
    // this so the link, which outlives the window, cannot call back into a destroyed window.
    link_.SetReceiver([this](const QByteArray &chunk) { Upload.ForwardReceived(chunk); });
    FollowLineLoss(link_, Upload);
    FormCreate();
    adjustSize();
    platform::CentreWhenShown(this);
}

TMainForm::~TMainForm()
{
    link_.SetReceiver({});
    link_.SetHost(nullptr);
}

void TMainForm::FormCreate()
{
    QString version;
    GetProgramVersion(&version);
    ProgramVersionText = version;
    // The version is followed by the compile date and time of this build, in brackets.
    StatusPanel1->setText(version + QStringLiteral(" [") + QStringLiteral(__DATE__) + QLatin1Char(' ')
                          + QStringLiteral(__TIME__) + QLatin1Char(']'));
    // The stamp is shown whole, whatever room the status bar has.
    StatusPanel1->setMinimumWidth(StatusPanel1->sizeHint().width());
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shown makes sure FormShow runs only once, however many times the window is shown again.
    if (!Shown) {
        Shown = true;
        // After the showing, so that its boxes stand over a window that is there.
        QMetaObject::invokeMethod(this, &TMainForm::FormShow, Qt::QueuedConnection);
    }
}

void TMainForm::FormShow()
{
    BaudComboBox->setCurrentIndex(0);
    COMComboBox->setCurrentIndex(0);
    // These resets put the dialogue into its idle state before the idle timer starts reading it.
    Upload.TimeoutArmed = false;
    Upload.Stopped = false;
    InfoShown = false;
    idle_.start();
    Upload.UploadState = BL_IDLE;
    platform::ComboChoiceField ports(COMComboBox);
    link_.SelectPort(ports);
    // The question is asked only when the program file's name differs from kProgramName. Any reply
    // except Yes, including dismissing the box, closes the window.
    if (programName_ == QLatin1String(kProgramName))
        return;
    const platform::MessageReply reply = platform::ShowMessage(
        {.caption = QStringLiteral("Continue?"),
         .text = QStringLiteral("You are running a modified (old?) version of the ") + kProgramName
             + QStringLiteral(" program called ") + programName_
             + QStringLiteral("\nAre you sure you want to run this version of the program?"),
         .icon = platform::MessageIcon::Question,
         .buttons = {platform::MessageButton::Yes, platform::MessageButton::No},
         .defaultButton = platform::MessageButton::No});
    if (reply.button != platform::MessageButton::Yes)
        close();
}

void TMainForm::vOnIdle()
{
    // Browse follows Send, so the file cannot be chosen again while an upload runs.
    const bool allowed = Upload.SendAllowed();
    SendButton->setEnabled(allowed);
    BrowseButton->setEnabled(allowed);
    CancelButton->setEnabled(Upload.CancelAllowed());
    // One upload per run: where Send went off, the window says why, read whole.
    const bool offForGood = Upload.SendOffForGood();
    // The layout is only changed when the note's visibility actually flips, not on every 50 ms
    // tick.
    if (RestartNote->isVisible() != offForGood) {
        RestartNote->setVisible(offForGood);
        MakeRoomForTexts();
    }
}

void TMainForm::MakeRoomForTexts()
{
    QWidget *central = centralWidget();
    QLayout *layout = central->layout();
    // The layout is activated first so the height it reports reflects the current texts.
    layout->activate();
    // Word-wrapped labels give the layout a height-for-width, so the height needed is measured at
    // the current width. Example: if 260 pixels are needed and the central widget has 240, the
    // window grows by 20. The window never shrinks here.
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(central->width())
                                                   : layout->totalMinimumSize().height();
    const int short_ = needed - central->height();
    if (short_ > 0)
        resize(width(), height() + short_);
}

void TMainForm::BrowseButtonClick()
{
    // While a dialog is still open, a second click does nothing. The QPointer is null once the
    // earlier dialog has been destroyed.
    if (OpenDialog && OpenDialog->isVisible())
        return;
    delete OpenDialog.data(); // the one shown before
    OpenDialog = new platform::FolderDialog(this, QStringLiteral("Open"), platform::NameOfFieldText(InFileNameEdit->text()),
                                            platform::Choice::FileToOpen,
                                            QStringLiteral("Gyro firmware file (*.gbl *.GBL)"));
    // open() does not block, so the chosen file is written back only when the dialog is accepted.
    connect(OpenDialog, &QDialog::accepted, this, [this] { InFileNameEdit->setText(platform::FieldText(OpenDialog->Chosen())); });
    OpenDialog->open();
}

void TMainForm::SendButtonClick()
{
    // Checked again, because a click can arrive after the state changed but before the next idle
    // tick has disabled the button.
    if (!Upload.SendAllowed())
        return;
    platform::ComboChoiceField ports(COMComboBox);
    QString deviceName;
    link_.PortFromCombo(ports, deviceName);
    // An empty or non-numeric field text would give 0 here.
    Upload.Settings.BlockSize = BlockSizeEdit->text().toInt();
    Upload.Settings.PaceMs = PaceEdit->text().toUInt();
    Upload.Settings.WaitForEcho = WaitCheck->isChecked();
    Upload.SendButtonClick(link_.PortDevice, platform::NameOfFieldText(InFileNameEdit->text()));
    // Called right away so the buttons reflect the new state without waiting up to 50 ms.
    vOnIdle();
}

void TMainForm::CancelButtonClick()
{
    Upload.CancelButtonClick();
    vOnIdle();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A close during an upload would leave the instrument half-written: it
    // asks as Cancel does, and No keeps the upload and the window.
    if (Upload.CancelAllowed() && !Upload.CancelButtonClick()) {
        event->ignore();
        return;
    }
    // The timer stops first so no idle tick touches the buttons while the port closes. The debug
    // window is a top-level window of its own and is closed along with this one.
    idle_.stop();
    if (link_.PortOpen)
        link_.CloseComm();
    debug_.close();
    QMainWindow::closeEvent(event);
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // The press is only passed on here, and its result ignored; the panel is toggled on the
    // release that completes the chord.
    infoKey_.Completes(event);
    QMainWindow::keyPressEvent(event);
}

void TMainForm::keyReleaseEvent(QKeyEvent *event)
{
    if (infoKey_.Completes(event))
        ToggleInfo();
    QMainWindow::keyReleaseEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == InFileNameEdit && infoKey_.Completes(event)) {
        ToggleInfo();
        // Returning true consumes the event, so the file field does not also handle it.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ToggleInfo()
{
    // The panel takes room of its own: the window grows by it and gives it
    // back when it goes.
    if (!InfoShown)
        heightWithoutInfo_ = height();
    platform::HoldPlaceForResize(this);
    InfoPanel->setVisible(!InfoShown);
    debug_.setVisible(!InfoShown);
    InfoShown = !InfoShown;
    if (InfoShown) {
        // Grown by the panel, the window stays on the screen's work area.
        centralWidget()->layout()->activate();
        layout()->activate();
        platform::KeepOnWorkArea(this);
    }
    if (!InfoShown) {
        // The smallest size without the panel first: it bounds the resize.
        centralWidget()->layout()->activate();
        // Invalidating and then activating recomputes the minimum size without the panel.
        // Otherwise the minimum from when it was shown would stop the window from shrinking.
        layout()->invalidate();
        layout()->activate();
        resize(width(), heightWithoutInfo_);
    }
}

void TMainForm::DebugMessage(const QString &text) { TDebugForm::InsertAtCaret(debug_.MessageMemo, text); }

void TMainForm::DebugStatus(const QString &text) { debug_.StatusBar->showMessage(text); }

void TMainForm::EchoReceived(const QByteArray &chunk)
{
    // The received bytes are decoded as CP1252, so each byte shows as exactly one character.
    TDebugForm::InsertAtCaret(debug_.EchoMemo, platform::FromCp1252(chunk));
}

void TMainForm::EchoSentToDebug(const QString &text) { TDebugForm::InsertAtCaret(debug_.EchoMemo, text); }

void TMainForm::ShowProgress(int32_t percent, const QString &text)
{
    ProgressBar->setValue(percent);
    StatusPanel0->setText(text);
    // A status longer than its room makes the window taller, so it is read whole.
    MakeRoomForTexts();
}

void TMainForm::ShowCompleted()
{
    Image->setVisible(true);
    // The completion image is painted at once, so it appears even when a queued close comes soon
    // after.
    repaint();
}

bool TMainForm::CloseOnCompletion() const { return CloseOnCompletionCheck->isChecked(); }

void TMainForm::CloseMainWindow()
{
    // Not from inside the receive handler that brought the news.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
