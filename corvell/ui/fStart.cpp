#include "corvell/ui/fStart.h"

#include "corvell/core/ToolUpkeep.h"
#include "lib/common/Dialogs.h"
#include "platform/NameLines.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kOwner[] = "TStartForm";
constexpr int kMaxNameLength = 32;

template <typename F>
auto Guarded(F f)
{
    return [f] {
        try {
            f();
        }
        VORTREL_CATCH(kOwner)
    };
}

} // namespace

bool HoleNameTooLong(const QString &name)
{
    return name.size() > kMaxNameLength || name.toUtf8().size() > kMaxNameLength;
}

TStartForm::TStartForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StartForm"));
    setWindowTitle(QStringLiteral("Start Survey"));
    platform::SetBorderIcons(this, Qt::Dialog);
    platform::CentreWhenShown(this);
    auto *layout = new QVBoxLayout(this);

    auto *folderBox = new QGroupBox(QStringLiteral("Data directory:"), this);
    auto *folderRow = new QHBoxLayout(folderBox);
    DataDirMemo = new QPlainTextEdit(QStringLiteral("Default data directory"), folderBox);
    DataDirMemo->setObjectName(QStringLiteral("DataDirMemo"));
    DataDirMemo->setReadOnly(true);
    DataDirMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DataDirMemo->setMaximumHeight(48);
    Button1 = new QPushButton(QStringLiteral("Browse"), folderBox);
    Button1->setObjectName(QStringLiteral("Button1"));
    folderRow->addWidget(DataDirMemo);
    folderRow->addWidget(Button1);
    layout->addWidget(folderBox);

    auto *nameBox = new QGroupBox(QStringLiteral("Hole name, or click on Time Stamp:"), this);
    auto *nameLayout = new QVBoxLayout(nameBox);
    nameLayout->addWidget(new QLabel(QStringLiteral("Hole name:"), nameBox));
    HoleNameEdit = new QLineEdit(nameBox);
    HoleNameEdit->setObjectName(QStringLiteral("HoleNameEdit"));
    HoleNameEdit->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 10pt;"));
    nameLayout->addWidget(HoleNameEdit);
    DefaultNameButton = new QPushButton(QStringLiteral("Use Time Stamp as name"), nameBox);
    DefaultNameButton->setObjectName(QStringLiteral("DefaultNameButton"));
    DefaultNameButton->setAutoDefault(false);
    TestNameButton = new QPushButton(QStringLiteral("Test Name"), nameBox);
    TestNameButton->setObjectName(QStringLiteral("TestNameButton"));
    TestNameButton->setVisible(false);
    nameLayout->addWidget(DefaultNameButton);
    nameLayout->addWidget(new QLabel(
        QStringLiteral("32 characters maximum (international characters may count for more than one location)"), nameBox));
    LabelHoleNameTooLong = new QLabel(QStringLiteral("Hole name is too long."), nameBox);
    LabelHoleNameTooLong->setObjectName(QStringLiteral("LabelHoleNameTooLong"));
    LabelHoleNameTooLong->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    LabelHoleNameTooLong->hide();
    nameLayout->addWidget(LabelHoleNameTooLong);
    layout->addWidget(nameBox);

    auto *portBox = new QGroupBox(QStringLiteral("Communications port currently selected:"), this);
    auto *portLayout = new QVBoxLayout(portBox);
    SelectedComPortLabel = new QLabel(QStringLiteral("COMxx"), portBox);
    SelectedComPortLabel->setObjectName(QStringLiteral("SelectedComPortLabel"));
    SelectedComPortLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    portLayout->addWidget(SelectedComPortLabel);
    // Names the main window's button that opens the setup, as it is captioned.
    auto *portHint = new QLabel(QStringLiteral("(to change, select \"Cancel\" and press \"Options\")"), portBox);
    portHint->setObjectName(QStringLiteral("PortChangeHint"));
    portLayout->addWidget(portHint);
    layout->addWidget(portBox);

    auto *buttons = new QHBoxLayout;
    StartButton = new QPushButton(QStringLiteral("Start"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    buttons->addWidget(StartButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    connect(HoleNameEdit, &QLineEdit::textChanged, this, Guarded([this] { HoleNameEditChange(); }));
    connect(DefaultNameButton, &QPushButton::clicked, this, Guarded([this] { DefaultNameButtonClick(); }));
    connect(TestNameButton, &QPushButton::clicked, this, Guarded([this] { TestNameButtonClick(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(StartButton, &QPushButton::clicked, this, Guarded([this] { StartButtonClick(); }));
    connect(CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelButtonClick(); }));
}

void TStartForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormShow();
    }
    VORTREL_CATCH(kOwner)
}

void TStartForm::SetHoleNameQuietly(const QString &name)
{
    SuppressHoleNameChange = true;
    HoleNameEdit->setText(name);
    SuppressHoleNameChange = false;
}

void TStartForm::FormShow()
{
    DataDirMemo->setPlainText(platform::FieldText(DataDirectory));
    if (UseTimeStampName)
        DefaultNameButtonClick();
    SelectedComPortLabel->setText(PortDevice.isEmpty() ? QStringLiteral("(none)") : PortDevice);
    HoleNameEdit->setFocus();
}

void TStartForm::HoleNameEditChange()
{
    const QString name = HoleNameEdit->text();
    const bool tooLong = HoleNameTooLong(name);
    LabelHoleNameTooLong->setVisible(tooLong);
    if (name.size() > kMaxNameLength)
        return;
    if (!SuppressHoleNameChange)
        UseTimeStampName = false;
}

void TStartForm::DefaultNameButtonClick()
{
    const uint32_t now = Now ? Now() : static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    SetHoleNameQuietly(DatedFileStem(QDateTime::fromSecsSinceEpoch(now)));
    UseTimeStampName = true;
}

void TStartForm::TestNameButtonClick()
{
    SetHoleNameQuietly(QStringLiteral("TestΔИڪഉᑍ中国日本"));
    UseTimeStampName = false;
}

void TStartForm::Button1Click()
{
    if (BrowseFolder)
        DataDirMemo->setPlainText(platform::FieldText(BrowseFolder(platform::NameOfFieldText(DataDirMemo->toPlainText()))));
}

void TStartForm::StartButtonClick()
{
    DataDirectory = platform::NameOfFieldText(DataDirMemo->toPlainText());
    accept();
}

void TStartForm::CancelButtonClick() { reject(); }
