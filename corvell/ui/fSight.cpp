#include "corvell/ui/fSight.h"

#include "corvell/ui/HelpContext.h"
#include "lib/common/Dialogs.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSource = QStringLiteral("fSight");
const char kOwner[] = "TSightForm";
constexpr int kPictureSize = 64;
constexpr int kProgressStep = 10;
constexpr int kProgressMax = 80;

// The tool's end seen down its axis, with the red sight line towards `angle`
// (clockwise from up).
QIcon DirectionPicture(double angle)
{
    QPixmap picture(kPictureSize, kPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kPictureSize / 2.0, kPictureSize / 2.0);
    painter.setPen(QPen(Qt::darkGray, 3));
    painter.setBrush(Qt::lightGray);
    painter.drawEllipse(QPointF(0, 0), 24, 24);
    painter.rotate(angle * 180.0 / 3.141592653589793);
    painter.setPen(QPen(Qt::red, 4));
    painter.drawLine(QPointF(0, 0), QPointF(0, -30));
    return QIcon(picture);
}

} // namespace

TSightForm::TSightForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SightForm"));
    setWindowTitle(QStringLiteral("Toolface sight alignment"));
    platform::SetFixedBorder(this, Qt::Tool);
    platform::CentreWhenShown(this);
    setProperty(kHelpContextProperty, 340);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Lay the tool horizontally with the sighting scope or \n"
                                       "external reference mark facing up, down, left, or right.\n"
                                       "\n"
                                       "Left and right as as seen looking down the instrument \n"
                                       "(or hole) axis.\n"
                                       "\n"
                                       "The red line indicates the sight line and/or reference \n"
                                       "line."));
    Label6 = new QLabel(QStringLiteral("1. Select a toolface reference (most often primary)"), this);
    Label6->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *alignmentBox = new QGroupBox(QStringLiteral("Choose toolface alignment"), this);
    alignmentBox->setToolTip(QStringLiteral(
        "Normally use only the primary toolface alignment. Some running gear requires a second toolface."));
    PrimaryRadio = new QRadioButton(QStringLiteral("Primary"), alignmentBox);
    SecondaryRadio = new QRadioButton(QStringLiteral("Secondary"), alignmentBox);
    AlignmentRadio = new QButtonGroup(this);
    AlignmentRadio->addButton(PrimaryRadio, 0);
    AlignmentRadio->addButton(SecondaryRadio, 1);
    auto *alignmentLayout = new QHBoxLayout(alignmentBox);
    alignmentLayout->addWidget(PrimaryRadio);
    alignmentLayout->addWidget(SecondaryRadio);
    connect(AlignmentRadio, &QButtonGroup::idClicked, this, [this] { AlignmentRadioClick(); });
    Label5 = new QLabel(QStringLiteral("2. Press one of the buttons below to  take the reading"), this);
    Label5->setStyleSheet(QStringLiteral("font-weight: bold;"));

    const auto direction = [this](const QString &name, const QString &hint, double angle) {
        auto *action = new QAction(DirectionPicture(angle), QString(), this);
        action->setObjectName(name);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, [this, action, angle] {
            try {
                TakeDirection(action, angle);
            }
            VORTREL_CATCH(kOwner)
        });
        return action;
    };
    ActionRight = direction(QStringLiteral("ActionRight"), QStringLiteral("Sighting direction RIGHT"), kSightRight);
    ActionUp = direction(QStringLiteral("ActionUp"), QStringLiteral("Sighting direction UP"), kSightUp);
    ActionDown = direction(QStringLiteral("ActionDown"), QStringLiteral("Sighting direction DOWN"), kSightDown);
    ActionLeft = direction(QStringLiteral("ActionLeft"), QStringLiteral("Sighting direction LEFT"), kSightLeft);
    const auto button = [this](QAction *action, const QString &name, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setDefaultAction(action);
        b->setIconSize(QSize(kPictureSize, kPictureSize));
        if (!hint.isEmpty())
            b->setToolTip(hint);
        return b;
    };
    DownButton = button(ActionDown, QStringLiteral("DownButton"), QString());
    RightButton = button(ActionRight, QStringLiteral("RightButton"),
                         QStringLiteral("Sighting direction RIGHT (looking down instrument axis)"));
    LeftButton = button(ActionLeft, QStringLiteral("LeftButton"),
                        QStringLiteral("Sighting direction LEFT (looking down instrument axis)"));
    UpButton = button(ActionUp, QStringLiteral("UpButton"), QString());
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setToolTip(QStringLiteral("Cancel toolface reading"));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SightStatusBar = new QStatusBar(this);
    SightStatusBar->setSizeGripEnabled(false);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, kProgressMax);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addWidget(Label6);
    layout->addWidget(alignmentBox);
    layout->addWidget(Label5);
    auto *buttons = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{DownButton, RightButton, LeftButton, UpButton})
        buttons->addWidget(w);
    layout->addLayout(buttons);
    layout->addWidget(CancelButton, 0, Qt::AlignRight);
    layout->addWidget(ProgressBar);
    layout->addWidget(SightStatusBar);
}

int TSightForm::AlignmentIndex() const { return AlignmentRadio->checkedId(); }

void TSightForm::StepProgress() { ProgressBar->setValue(std::min(kProgressMax, ProgressBar->value() + kProgressStep)); }

void TSightForm::SetDirectionsEnabled(bool enabled)
{
    for (QAction *a : {ActionUp, ActionRight, ActionDown, ActionLeft})
        a->setEnabled(enabled);
}

void TSightForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetDirectionsEnabled(false);
    CancelButton->setEnabled(true);
    // No alignment chosen: an exclusive group cannot clear its checked button itself.
    AlignmentRadio->setExclusive(false);
    PrimaryRadio->setChecked(false);
    SecondaryRadio->setChecked(false);
    AlignmentRadio->setExclusive(true);
    ProgressBar->setValue(ProgressBar->minimum());
    SightStatusBar->clearMessage();
    Busy = false;
}

void TSightForm::done(int result)
{
    if (exchange_.MayClose(result))
        QDialog::done(result);
}

void TSightForm::AlignmentRadioClick()
{
    if (!Busy)
        SetDirectionsEnabled(true);
}

void TSightForm::TakeDirection(QAction *direction, double angle)
{
    if (Busy || AlignmentIndex() < 0)
        return;
    SightAngle = angle;
    for (QAction *a : {ActionUp, ActionRight, ActionDown, ActionLeft})
        if (a != direction)
            a->setEnabled(false);
    vSaveToolface();
}

void TSightForm::vSaveToolface()
{
    Busy = true;
    const int alignment = AlignmentIndex();
    const auto status = [this](const QString &text) {
        SightStatusBar->showMessage(text);
        if (SetStatus)
            SetStatus(text);
    };
    const auto busyCursor = [this](bool busy) {
        if (SetBusyCursor)
            SetBusyCursor(busy);
    };
    if (SurveyRunning && SurveyRunning()) {
        LogToFile(QStringLiteral("Toolface during survey"), kSource, __LINE__, MaxLogSize);
        // A paused survey records nothing: the form stays busy, only Cancel acts.
        if (RecordDuringSurvey && !RecordDuringSurvey(alignment, SightAngle))
            return;
    } else {
        LogToFile(QStringLiteral("Toolface outside survey"), kSource, __LINE__, MaxLogSize);
        status(QStringLiteral("Collecting toolface reference"));
        busyCursor(true);
        bool failed = true;
        if (exchange_.Run([&] { failed = MeasureOutsideSurvey ? MeasureOutsideSurvey(alignment, SightAngle) : true; })) {
            // Stopped by the operator to close the form: said by the measurement; the form is closed.
            status(QString());
            busyCursor(false);
            return;
        }
        CancelButton->setEnabled(false);
        status(failed ? QStringLiteral("Error collecting data") : QStringLiteral("Done"));
        busyCursor(false);
        ShowInformation(QStringLiteral("Done"), nullptr, QString(), false);
    }
    CancelButton->setEnabled(false);
    accept();
}
