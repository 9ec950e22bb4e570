#include "corvell/ui/fProgress.h"

#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTickMs = 200;
// Room around a status bar message: the bar's frame and the message's indent.
constexpr int kStatusTextMargin = 24;

// Frame n of the animation: a ring with one bright segment an eighth of a turn on.
QPixmap Frame(int n)
{
    QPixmap frame(TProgressForm::kFrameSize, TProgressForm::kFrameSize);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(4.5, 4.5, 26, 26);
    painter.setPen(QPen(QColor(236, 233, 216), 5));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0, 90, 200), 5, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(ring, (90 - 45 * n) * 16, -45 * 16);
    return frame;
}

} // namespace

TProgressForm::TProgressForm(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Download Progress"));
    platform::SetFixedBorder(this, Qt::Tool);
    platform::CentreWhenShown(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    for (int n = 0; n < kFrameCount; ++n)
        frames_[static_cast<size_t>(n)] = Frame(n);

    Label1 = new QLabel(QStringLiteral("Download Progress..."), this);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(16);
    big.setBold(true);
    Label1->setFont(big);
    Label2 = new QLabel(QStringLiteral("Records:"), this);
    RecordCount = new QLabel(QStringLiteral("Waiting for first record..."), this);
    RecordCount->setObjectName(QStringLiteral("RecordCount"));
    DownloadProgressImage = new QLabel(this);
    DownloadProgressImage->setFixedSize(kFrameSize, kFrameSize);
    ProgressTimer = new QTimer(this);
    ProgressTimer->setInterval(kTickMs);
    connect(ProgressTimer, &QTimer::timeout, this, &TProgressForm::ProgressTimerTimer);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto *row = new QHBoxLayout;
    row->addWidget(Label2);
    row->addWidget(RecordCount, 1);
    row->addWidget(DownloadProgressImage);
    layout->addLayout(row);
    layout->addWidget(StatusBar);
    ShowFrame();
}

void TProgressForm::SetStatusText(const QString &text)
{
    StatusBar->showMessage(text);
    // The window is at least as wide as the text: a status bar message is cut,
    // never wrapped.
    StatusBar->setMinimumWidth(StatusBar->fontMetrics().horizontalAdvance(text) + kStatusTextMargin);
}

void TProgressForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FrameIndex = 0;
    ShowFrame();
}

void TProgressForm::CountRecord()
{
    ++RecordCounter;
    // The first record shows at once; later ones with the animation's next
    // frame: a fast line counts many thousand records a second, and every new
    // text lays the window out again.
    if (!ProgressTimer->isActive()) {
        ShowRecordCount();
        ProgressTimer->start();
    }
    QApplication::processEvents();
}

void TProgressForm::ShowRecordCount()
{
    const QString count = QString::number(RecordCounter);
    if (RecordCount->text() != count)
        RecordCount->setText(count);
}

void TProgressForm::ProgressTimerTimer()
{
    FrameIndex = FrameIndex >= kFrameCount - 1 ? 0 : FrameIndex + 1;
    ShowFrame();
    DownloadProgressImage->repaint();
    ShowRecordCount();
}

void TProgressForm::Finish()
{
    finished_ = true;
    close();
}

void TProgressForm::reject()
{
    if (finished_)
        QDialog::reject();
}

void TProgressForm::ShowFrame() { DownloadProgressImage->setPixmap(frames_[static_cast<size_t>(FrameIndex)]); }

void TProgressWindow::Open(const QString &text)
{
    Close(); // one left by a capture that ended without closing it
    form_ = new TProgressForm(owner_);
    form_->RecordCounter = 0;
    form_->SetStatusText(text);
    form_->show();
}

void TProgressWindow::Count()
{
    if (form_)
        form_->CountRecord();
}

void TProgressWindow::Close()
{
    if (form_)
        form_->Finish();
}
