#include "corvell/ui/fAzimuth.h"

#include "corvell/core/SurveyRecording.h"
#include "lib/common/DepthValues.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/LineEditField.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char kOwner[] = "TAzimuthForm";
const QString kSource = QStringLiteral("fAzimuth");

// The reference kinds by the group's index: the second letter of the line,
// whether a static reading is taken, whether the entered angle is written.
struct ReferenceKind {
    char letter;
    bool reading;
    bool angle;
};
constexpr ReferenceKind kKinds[4] = {{'S', true, true}, {'U', false, true}, {'G', true, true}, {'M', true, false}};

} // namespace

TAzimuthForm::TAzimuthForm(TSurveyRecorder &recorder, TShotClock &shotClock, TShotClockState &survey,
                           TDepthFile &depthFile, const TComputerClock &clock, QWidget *parent)
    : QDialog(parent), recorder_(recorder), shotClock_(shotClock), survey_(survey), depthFile_(depthFile),
      clock_(clock)
{
    setObjectName(QStringLiteral("AzimuthForm"));
    setWindowTitle(QStringLiteral("Azimuth Information"));
    platform::SetBorderIcons(this, Qt::Dialog);
    platform::CentreWhenShown(this);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Azimuth reference"), this);
    box->setObjectName(QStringLiteral("AzGroup"));
    box->setToolTip(QStringLiteral("If the tool is near-vertical, the azimuth\nis undefined, so the tool needs some "
                                   "other\nway to orient in space."));
    auto *items = new QVBoxLayout(box);
    AzGroup = new QButtonGroup(this);
    const char *const captions[4] = {"Scope, laser, or GPS sight (vertical holes)",
                                     "Known borehole azimuth for non-vertical holes (usually at surface)",
                                     "Tilt instrument along a known azimuth (not recommended)",
                                     "Tilt instrument and use its magnetic azimuth (not recomended)"};
    for (int i = 0; i < 4; ++i) {
        AzItems[i] = new QRadioButton(QString::fromUtf8(captions[i]), box);
        AzItems[i]->setObjectName(QStringLiteral("AzItem%1").arg(i));
        AzGroup->addButton(AzItems[i], i);
        items->addWidget(AzItems[i]);
    }
    layout->addWidget(box);

    auto *angle = new QHBoxLayout;
    angle->addWidget(new QLabel(QStringLiteral("Reference angle:"), this));
    AzManualEdit = new QLineEdit(QStringLiteral("0"), this);
    AzManualEdit->setObjectName(QStringLiteral("AzManualEdit"));
    AzManualEdit->setToolTip(QStringLiteral("Enter manual collar azimuth or gyroscopic reference angle here."));
    angle->addWidget(AzManualEdit);
    LabelAngleUnit = new QLabel(this);
    LabelAngleUnit->setObjectName(QStringLiteral("LabelAngleUnit"));
    angle->addWidget(LabelAngleUnit);
    layout->addLayout(angle);
    layout->addWidget(new QLabel(QStringLiteral("(required for all but magnetic reference)"), this));

    auto *buttons = new QHBoxLayout;
    RecordAzButton = new QPushButton(QStringLiteral("Record Now"), this);
    RecordAzButton->setObjectName(QStringLiteral("RecordAzButton"));
    RecordAzButton->setToolTip(QStringLiteral("Record starting azimuth."));
    RecordAzButton->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("Close window"));
    CloseBtn->setAutoDefault(false);
    buttons->addWidget(RecordAzButton);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);

    connect(RecordAzButton, &QPushButton::clicked, this, [this] {
        try {
            RecordAzButtonClick();
        }
        VORTREL_CATCH(kOwner, recorder_.RecordInProgress = false)
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TAzimuthForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormShow();
    }
    VORTREL_CATCH(kOwner)
}

void TAzimuthForm::FormShow()
{
    AzItems[0]->setChecked(true);
    LabelAngleUnit->setText(AngleUnitText);
}

void TAzimuthForm::RecordAzButtonClick()
{
    // One press is one reading: a press while a reading runs does nothing.
    if (recorder_.RecordInProgress)
        return;
    RecordAzButton->setEnabled(false);
    const struct Enable {
        QPushButton *button;
        ~Enable() { button->setEnabled(true); }
    } enable{RecordAzButton};
    // An angle the file cannot carry keeps the form open for another.
    if (RecordReference('A'))
        accept();
}

bool TAzimuthForm::RecordReference(char letter)
{
    const int index = std::max(0, AzGroup->checkedId());
    const ReferenceKind kind = kKinds[index];
    const char tag[3] = {letter, kind.letter, 0};
    platform::LineEditField edit(AzManualEdit);
    double angle = 0.0;
    if (ValidateEdit(edit, kValidateFloat | kValidateNonNegative) && TextToFloat(edit.text(), &angle)) {
        angle /= AngleFactor;
    } else {
        angle = 0.0;
        AzManualEdit->setText(QStringLiteral("0"));
    }
    if (const QString problem = LineValueProblem(tag, angle); kind.angle && !problem.isEmpty()) {
        ShowError(TypedValueRefusal(QStringLiteral("Reference angle"), edit.text(), problem), false);
        return false;
    }
    // The line is on disk before the reading shows as done.
    const auto write = [&] {
        const uint32_t time = static_cast<uint32_t>(survey_.LastShotTime);
        if (depthFile_.bAppendRecord(depthfile::TimedRecordHead(tag, time, kind.angle ? angle : 0.0), time))
            ShowErrorAt(QStringLiteral("Could not open and save to depth file."), kSource, __LINE__, false);
    };
    recorder_.RecordInProgress = true;
    if (!kind.reading) {
        survey_.LastShotTime = static_cast<int32_t>(clock_.Now());
        write();
    } else {
        if (SetBusyCursor)
            SetBusyCursor(true);
        StatusBar->setText(QStringLiteral("Taking reference reading. Please wait..."));
        shotClock_.vWaitForShot(write);
        StatusBar->setText(QStringLiteral("Done taking reference reading."));
        if (SetBusyCursor)
            SetBusyCursor(false);
    }
    recorder_.NoCollarReference = false;
    recorder_.RecordInProgress = false;
    return true;
}
