#include "corvell/ui/fResume.h"

#include "corvell/core/SurveyRecording.h"
#include "corvell/ui/ClockColour.h"
#include "corvell/ui/HelpContext.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr char kOwner[] = "TResumeForm";
constexpr int kHelpContext = 440;
constexpr int kPanelWidth = 1064;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kButtonLeft = 40;   // the scroller's own button covers the panel's first 40 pixels
constexpr int kButtonPitch = 82;
constexpr int kScrollerHeight = 35;
constexpr int kRaise = 120;       // the form opens this far above the screen's centre

const QString kNoReading = QStringLiteral("N/A");

void Log(const QString &text, unsigned line) { LogToFile(text, QStringLiteral("fResume"), line, MaxLogSize); }

} // namespace

TResumeForm::TResumeForm(TSurveyRecorder &recorder, QWidget *parent)
    : QDialog(parent), recorder_(recorder)
{
    setObjectName(QStringLiteral("ResumeForm"));
    setWindowTitle(QStringLiteral("End pause mode - Resume survey..."));
    platform::SetFixedBorder(this, Qt::Dialog, Qt::WindowStaysOnTopHint);
    setProperty(kHelpContextProperty, kHelpContext);
    auto *layout = new QVBoxLayout(this);

    Label1 = new QLabel(QStringLiteral("Pick either a recent static reading from the list or (normally) the next "
                                       "static reading"),
                        this);
    Label1->setStyleSheet(QStringLiteral("font-weight: bold;"));
    ButtonNext = new QPushButton(QStringLiteral("Next reading"), this);
    ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
    ButtonNext->setToolTip(QStringLiteral("Exit pause mode on the next static reading"));
    connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });

    PageScroller = new QScrollArea(this);
    PageScroller->setObjectName(QStringLiteral("PageScroller"));
    PageScroller->setToolTip(QStringLiteral("Resume the survey at one of these past static readings"));
    PageScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollPanel = new QWidget;
    ScrollPanel->setObjectName(QStringLiteral("ScrollPanel"));
    ScrollPanel->setFixedSize(kPanelWidth, kScrollerHeight);
    for (int position = 0; position < kReadingCount; ++position) {
        auto *button = new QPushButton(kNoReading, ScrollPanel);
        button->setObjectName(QStringLiteral("ReadingButton%1").arg(position));
        button->setGeometry(kButtonLeft + kButtonPitch * position, 5, kButtonWidth, kButtonHeight);
        button->setProperty("Tag", position);
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, position] { ButtonPastReadingClick(position); });
        ReadingButtons[size_t(position)] = button;
    }
    ReadingColours.fill(TClockColour::ButtonFace);
    PageScroller->setWidget(ScrollPanel);
    PageScroller->setFixedHeight(kScrollerHeight + PageScroller->horizontalScrollBar()->sizeHint().height() + 4);

    StopwatchCheck = new QCheckBox(QStringLiteral("Display stopwatch times instead of local time"), this);
    StopwatchCheck->setObjectName(QStringLiteral("StopwatchCheck"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("IMPORTANT: If you pick a past static reading, the instrument must have been "
                                       "stationary at that time!"));
    Memo1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Memo1->setMaximumHeight(Memo1->fontMetrics().lineSpacing() * 3 + 12);

    auto *top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(ButtonNext);
    layout->addLayout(top);
    layout->addWidget(PageScroller);
    layout->addWidget(StopwatchCheck);
    layout->addWidget(Memo1);
}

void TResumeForm::showEvent(QShowEvent *event)
{
    // A window restored from the task bar keeps its list.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    try {
        if (!placed_) {
            placed_ = true;
            platform::CentreOnScreen(this, kRaise);
        }
        for (int position = 0; position < kReadingCount; ++position) {
            ReadingButtons[size_t(position)]->setText(kNoReading);
            ReadingButtons[size_t(position)]->setEnabled(false);
            ReadingTimes[size_t(position)] = 0;
            vPaint(position, TClockColour::ButtonFace);
        }
        // The newest end in view, once the scroller has its size.
        QMetaObject::invokeMethod(
            this, [this] { PageScroller->horizontalScrollBar()->setValue(PageScroller->horizontalScrollBar()->maximum()); },
            Qt::QueuedConnection);
        ResumeShowing = true;
    }
    VORTREL_CATCH(kOwner)
    QDialog::showEvent(event);
}

void TResumeForm::hideEvent(QHideEvent *event)
{
    // Minimised, the form still lists the shots; closed, it stops.
    if (!event->spontaneous())
        ResumeShowing = false;
    QDialog::hideEvent(event);
}

void TResumeForm::vPaint(int position, TClockColour colour)
{
    ReadingColours[size_t(position)] = colour;
    QPushButton *button = ReadingButtons[size_t(position)];
    button->setStyleSheet(colour == TClockColour::ButtonFace
                              ? QString()
                              : QStringLiteral("background-color: %1;").arg(ClockQColor(colour, palette()).name()));
}

void TResumeForm::vSetReading(int position, const QString &caption, int32_t time)
{
    QPushButton *button = ReadingButtons[size_t(position)];
    button->setText(caption);
    ReadingTimes[size_t(position)] = time;
    button->setEnabled(true);
}

void TResumeForm::ShowTick(const TClockDisplay &display)
{
    if (!ResumeShowing || display.ShotsTaken.empty())
        return;
    try {
        ScrollPanel->setEnabled(false);
        // A button holds a reading when it is enabled in itself (the panel
        // is disabled while the list moves).
        const auto holds = [this](int position) { return ReadingButtons[size_t(position)]->isEnabledTo(ScrollPanel); };
        // A late tick brings every shot since the last one, each with its own time.
        for (const TShotTaken &shot : display.ShotsTaken) {
            for (int position = 0; position + 1 < kReadingCount; ++position)
                if (holds(position + 1))
                    vSetReading(position, ReadingButtons[size_t(position + 1)]->text(),
                                ReadingTimes[size_t(position + 1)]);
            vSetReading(kReadingCount - 1, StopwatchCheck->isChecked() ? shot.StopwatchText : shot.ClockText,
                        static_cast<int32_t>(shot.Time));
        }
        for (int position = 0; position < kReadingCount; ++position)
            vPaint(position, holds(position)
                                 ? AgeColour(int64_t(display.ShotTime) - ReadingTimes[size_t(position)])
                                 : TClockColour::ButtonFace);
        ScrollPanel->setEnabled(true);
    }
    VORTREL_CATCH(kOwner, ScrollPanel->setEnabled(true))
}

void TResumeForm::ButtonNextClick()
{
    try {
        Log(QStringLiteral("Resume at the next reading"), __LINE__);
        // With the button released the Pause action ends the pause; it
        // closes this form once the depth is accepted.
        recorder_.View.PauseButtonDown = false;
        recorder_.ActionPauseExecute();
    }
    VORTREL_CATCH(kOwner)
}

void TResumeForm::ButtonPastReadingClick(int position)
{
    try {
        if (position < 0 || position >= kReadingCount || ReadingTimes[size_t(position)] == 0)
            return;
        Log(QStringLiteral("Resume at the past reading ") + ReadingButtons[size_t(position)]->text(), __LINE__);
        if (recorder_.bEndPauseAtReading(static_cast<uint32_t>(ReadingTimes[size_t(position)])))
            close();
    }
    VORTREL_CATCH(kOwner)
}
