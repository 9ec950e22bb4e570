#include "corvell/ui/fAbout.h"

#include "corvell/ui/fMain.h"
#include "platform/ui/ScreenPlacement.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TAboutForm::TAboutForm(TCorvellMainForm *main)
    : TAboutFormBase(main, QStringLiteral("About the program..."), QStringLiteral("Control Software for Vortrel® "), 16),
      main_(main)
{
    platform::CentreWhenShown(this);
    ButtonReadme = new QPushButton(QStringLiteral("Version info"), this);
    ButtonReadme->setObjectName(QStringLiteral("ButtonReadme"));
    ButtonReadme->setToolTip(QStringLiteral("Show version information"));
    if (main_)
        connect(ButtonReadme, &QPushButton::clicked, main_, &TCorvellMainForm::ActionVersionInfoExecute);
    Layout->addWidget(ButtonReadme);

    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(2000);
    CloseTimer->setSingleShot(true);
    connect(CloseTimer, &QTimer::timeout, this, &QDialog::close);

    const int32_t packed = FillLabels();
    if (main_) {
        main_->PackedVersion = packed;
        main_->ProgramVersion = LabelVersion->text();
    }
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (main_ && main_->SplashMode)
        CloseTimer->start();
}
