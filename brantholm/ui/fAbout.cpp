/*
 * Builds the About dialog, which also serves as the start-up splash. The constructor adds a hidden
 * debug label, a version-info button and a one-second single-shot close timer, then stores the
 * packed version on the main window. Each show hides the debug label again and, in splash mode,
 * starts the timer, so the splash closes about a second after it appears.
 */
#include "brantholm/ui/fAbout.h"

#include "brantholm/ui/fMain.h"
#include "platform/MemoryStatus.h"
#include "platform/ui/ScreenPlacement.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TAboutForm::TAboutForm(TBrantholm *owner)
    : TAboutFormBase(owner, QStringLiteral("About the software..."), QStringLiteral("Processing Software Vortrel®"), 17),
      owner_(owner)
{
    LabelDebug = new QLabel(QStringLiteral("DEBUG VERSION"), this);
    LabelDebug->setObjectName(QStringLiteral("LabelDebug"));
    LabelDebug->setStyleSheet(QStringLiteral("color: red;"));
    LabelDebug->hide();
    Layout->addWidget(LabelDebug);

    ButtonReadme = new QPushButton(QStringLiteral("&Version info"), this);
    ButtonReadme->setObjectName(QStringLiteral("ButtonReadme"));
    connect(ButtonReadme, &QPushButton::clicked, this, [this] {
        // The owner may be null, in which case the button does nothing.
        if (owner_)
            owner_->ActionShowRevisionExecute();
    });
    Layout->addWidget(ButtonReadme);

    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    TimerClose->setSingleShot(true);
    connect(TimerClose, &QTimer::timeout, this, &QDialog::close);

    FormCreate();
}

void TAboutForm::FormCreate()
{
    const int32_t packed = FillLabels();
    // With no owner, the packed version is computed but not stored.
    if (owner_)
        owner_->PackedProgramVersion = packed;
}

bool TAboutForm::MemoryStatus(qint64 *totalKiloBytes, int *loadPercent)
{
    return platform::MemoryStatus(totalKiloBytes, loadPercent);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the main window, frame on frame (the framework's own
    // placement guesses a frame where a window has none).
    if (owner_ && owner_->isVisible() && !event->spontaneous())
        platform::CentreOnWindow(this, owner_);
    LabelDebug->hide();
    if (owner_ && owner_->SplashMode)
        TimerClose->start();
}
