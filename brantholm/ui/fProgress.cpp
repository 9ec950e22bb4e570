/*
 * A non-modal, stay-on-top dialog shows a status line, a per-mille progress bar and an estimate
 * line while holes are processed. TProgressEstimate turns hole and interval counts into progress
 * across all holes and extrapolates the time left from the elapsed time. The caller sets a hole
 * with StartHole, updates each step with Interval, then passes the estimate to ShowProgress.
 * IsOpen tracks whether the dialog is showing, so scaling happens once per opening.
 */
#include "brantholm/ui/fProgress.h"

#include "lib/common/Utils.h"
#include "lib/common/ui/Logo.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScaleControl.h"
#include "platform/ui/ScreenPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

TProgressForm::TProgressForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Progress..."));
    platform::SetFixedBorder(this, Qt::Dialog, Qt::WindowStaysOnTopHint);
    setModal(false);
    auto *layout = new QHBoxLayout(this);
    ProgressImage = new QLabel(this);
    ProgressImage->setObjectName(QStringLiteral("ProgressImage"));
    ProgressImage->setFixedSize(32, 32);
    ProgressImage->setPixmap(LogoPicture(QStringLiteral("LOGO_32X32")));
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    LabelStatus->setFont(font);
    LabelStatus->setFixedWidth(300);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The range 0 to 1000 matches Permille, and %p% shows it as a percentage.
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(true);
    ProgressBar->setFormat(QStringLiteral("%p%"));
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setToolTip(QStringLiteral("Stop processing this hole (its results are not kept)"));
    // Cancel closes the dialog, which passes through closeEvent and clears IsOpen.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::close);
    auto *column = new QVBoxLayout;
    column->addWidget(LabelStatus);
    column->addWidget(ProgressBar);
    column->addWidget(LabelProgress);
    layout->addWidget(ProgressImage, 0, Qt::AlignTop);
    layout->addLayout(column, 1);
    layout->addWidget(ButtonCancel, 0, Qt::AlignBottom);
}

void TProgressForm::ShowInterval(int firstStation, int secondStation)
{
    ShowStatus(QStringLiteral("Processing interval ") + QString::number(firstStation) + QLatin1Char('-') +
               QString::number(secondStation));
}

void TProgressForm::ShowStatus(const QString &text)
{
    LabelStatus->setText(text);
    emit StatusShown(text);
}

void TProgressForm::ShowProgress(const TProgressEstimate &estimate)
{
    LabelProgress->setText(estimate.Text());
    ProgressBar->setValue(estimate.Permille());
}

void TProgressEstimate::StartHole(int number, int count)
{
    // The clamps keep HoleCount at least 1 and at least HoleNumber, so Permille never divides by
    // zero and never exceeds 1000. Elapsed is not reset here.
    HoleNumber = std::max(number, 1);
    HoleCount = std::max(count, HoleNumber);
    Done = 0;
    Total = 0;
}

void TProgressEstimate::Interval(int done, int total, qint64 elapsedMs)
{
    Total = std::max(total, 0);
    // A negative total becomes 0, and done is clamped into 0 to Total.
    Done = std::clamp(done, 0, Total);
    Elapsed = elapsedMs;
}

int TProgressEstimate::Permille() const
{
    // For hole 2 of 4 with 5 of 10 intervals done: 1000 × (1 + 0.5) / 4 = 375.
    const double hole = Total > 0 ? static_cast<double>(Done) / Total : 0.0;
    return static_cast<int>(1000.0 * (HoleNumber - 1 + hole) / HoleCount);
}

qint64 TProgressEstimate::RemainingMs() const
{
    const int permille = Permille();
    // This assumes Elapsed covers the same span as the permille. For 375 after 30000 ms: 30000 ×
    // 625 / 375 = 50000 ms. At 0 permille it returns -1, meaning no estimate.
    return permille > 0 ? static_cast<qint64>(static_cast<double>(Elapsed) * (1000 - permille) / permille) : -1;
}

QString TProgressEstimate::Text() const
{
    QString text = QStringLiteral("Hole %1 of %2, interval %3 of %4").arg(HoleNumber).arg(HoleCount).arg(Done + 1).arg(Total);
    const qint64 remaining = RemainingMs();
    if (remaining < 0)
        return text;
    // Milliseconds are rounded up to seconds: 61001 ms gives 62 s, shown as "1 min 2 s".
    const qint64 seconds = (remaining + 999) / 1000;
    text += QStringLiteral(", about ");
    if (seconds >= 60)
        text += QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    else
        text += QStringLiteral("%1 s").arg(seconds);
    return text + QStringLiteral(" left");
}

void TProgressForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred only when the program shows it, not when the system shows it
    // spontaneously.
    if (!event->spontaneous())
        platform::CentreOnWindow(this, parentWidget());
    // Scaling is applied only on the first show after a hide or close, so repeated show events do
    // not scale it again.
    if (!IsOpen)
        platform::ScaleControl(this, ScaleX, ScaleY);
    IsOpen = true;
}

void TProgressForm::hideEvent(QHideEvent *event)
{
    IsOpen = false;
    QDialog::hideEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent *event)
{
    IsOpen = false;
    QDialog::closeEvent(event);
}
