#include "corvell/ui/fStopwatch.h"

#include "corvell/ui/HelpContext.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

TStopwatchForm::TStopwatchForm(TShotClockState &survey, const bool &mainFormAlive, QWidget *parent)
    : QDialog(parent), survey_(survey),
      mainFormAlive_(mainFormAlive)
{
    setWindowTitle(QStringLiteral("Stopwatch synchronization"));
    platform::SetFixedBorder(this, Qt::Tool);
    platform::CentreWhenShown(this);
    setProperty(kHelpContextProperty, 330);
    auto *layout = new QVBoxLayout(this);
    Label4 = new QLabel(QStringLiteral("Do not disconnect instrument yet!"), this);
    Label4->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    StopwatchClockLabel = new QLabel(QStringLiteral("-00"), this);
    StopwatchClockLabel->setAlignment(Qt::AlignCenter);
    StopwatchClockLabel->setStyleSheet(
        QStringLiteral("background: silver; font-weight: bold; font-size: 72pt;"));
    // Hidden, it keeps its room: the window keeps its size and place when the
    // countdown shows.
    QSizePolicy keepsRoom = StopwatchClockLabel->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    StopwatchClockLabel->setSizePolicy(keepsRoom);
    StopwatchClockLabel->hide();
    // The memo shows its lines as they are: no wrapping, sized to hold them all.
    MemoInfo = new QPlainTextEdit(this);
    MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    MemoInfo->setReadOnly(true);
    MemoInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoInfo->setPlainText(QStringLiteral("Stopwatch synchronization is optional, but can assist when \n"
                                          "there are system failures. Record the depths and \n"
                                          "stopwatch times for all static readings to simplify \n"
                                          "reconstruction of the full data set.\n"
                                          "\n"
                                          "Display of this screen can be disabled in Tools|Setup."));
    MemoInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics(MemoInfo->font());
    int widest = 0;
    const QStringList lines = MemoInfo->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margins = 2 * (MemoInfo->frameWidth() + int(MemoInfo->document()->documentMargin())) + 2;
    MemoInfo->setMinimumSize(widest + margins + metrics.averageCharWidth(), int(lines.size()) * metrics.lineSpacing() + margins);
    layout->addWidget(Label4);
    layout->addWidget(StopwatchClockLabel);
    layout->addWidget(MemoInfo);
}

void TStopwatchForm::ShowTick(const TClockDisplay &display)
{
    if (display.CloseStopwatch) {
        close();
        return;
    }
    if (!survey_.StopwatchShowing || display.StopwatchClock.isEmpty())
        return;
    StopwatchClockLabel->setText(display.StopwatchClock);
    StopwatchClockLabel->show();
}

void TStopwatchForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (mainFormAlive_)
        survey_.StopwatchShowing = false;
}
