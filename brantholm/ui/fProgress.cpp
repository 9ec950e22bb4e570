#include "brantholm/ui/fProgress.h"

#include "lib/common/Utils.h"
#include "platform/ui/ScaleControl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>

TProgressForm::TProgressForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Progress..."));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    auto *layout = new QHBoxLayout(this);
    ProgressImage = new QLabel(this);
    ProgressImage->setObjectName(QStringLiteral("ProgressImage"));
    ProgressImage->setFixedSize(32, 32);
    ProgressImage->setPixmap(QPixmap(QStringLiteral(":/brantholm/LOGO_32X32.png")));
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    LabelStatus->setFont(font);
    LabelStatus->setFixedWidth(260);
    layout->addWidget(ProgressImage);
    layout->addWidget(LabelStatus);
    resize(320, 60);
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

void TProgressForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
