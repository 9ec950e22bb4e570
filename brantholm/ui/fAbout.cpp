#include "brantholm/ui/fAbout.h"

#include "brantholm/ui/fMain.h"
#include "lib/common/Utils.h"
#include "platform/MemoryStatus.h"
#include "platform/ui/OpenDocument.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const kWebAddress = "https://www.tarnwick-tools.com";

QLabel *CaptionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TAboutForm::TAboutForm(TBrantholm *owner) : QDialog(owner), owner_(owner)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About the software..."));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto *layout = new QVBoxLayout(this);
    AboutLogo = new QLabel(this);
    AboutLogo->setObjectName(QStringLiteral("AboutLogo"));
    AboutLogo->setFixedSize(216, 70);
    layout->addWidget(AboutLogo);
    auto *title = new QLabel(QStringLiteral("Processing Software Vortrel®"), this);
    title->setObjectName(QStringLiteral("Label4"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    LabelCompany = new QLabel(this);
    LabelCompany->setObjectName(QStringLiteral("LabelCompany"));
    LabelCopyright = new QLabel(this);
    LabelCopyright->setObjectName(QStringLiteral("LabelCopyright"));
    LabelWebSite = new QLabel(this);
    LabelWebSite->setObjectName(QStringLiteral("LabelWebSite"));
    LabelWebSite->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    LabelWebSite->installEventFilter(this);
    layout->addWidget(LabelCompany);
    layout->addWidget(LabelCopyright);
    layout->addWidget(LabelWebSite);

    auto *grid = new QGridLayout;
    const auto valueLabel = [this](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    LabelVersion = valueLabel("LabelVersion");
    LabelOSVer = valueLabel("LabelOSVer");
    LabelPhysMem = valueLabel("LabelPhysMem");
    LabelFreeRes = valueLabel("LabelFreeRes");
    grid->addWidget(CaptionLabel(QStringLiteral("Version:"), this), 0, 0);
    grid->addWidget(LabelVersion, 0, 1);
    grid->addWidget(CaptionLabel(QStringLiteral("Operating System:"), this), 1, 0);
    grid->addWidget(LabelOSVer, 1, 1);
    grid->addWidget(CaptionLabel(QStringLiteral("Physical Memory:"), this), 2, 0);
    grid->addWidget(LabelPhysMem, 2, 1);
    grid->addWidget(CaptionLabel(QStringLiteral("Free Resources:"), this), 3, 0);
    grid->addWidget(LabelFreeRes, 3, 1);
    layout->addLayout(grid);

    LabelDebug = new QLabel(QStringLiteral("DEBUG VERSION"), this);
    LabelDebug->setObjectName(QStringLiteral("LabelDebug"));
    LabelDebug->setStyleSheet(QStringLiteral("color: red;"));
    LabelDebug->hide();
    layout->addWidget(LabelDebug);

    ButtonReadme = new QPushButton(QStringLiteral("&Version info"), this);
    ButtonReadme->setObjectName(QStringLiteral("ButtonReadme"));
    connect(ButtonReadme, &QPushButton::clicked, this, [this] {
        if (owner_)
            owner_->ActionShowRevisionExecute();
    });
    layout->addWidget(ButtonReadme);

    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    TimerClose->setSingleShot(true);
    connect(TimerClose, &QTimer::timeout, this, &QDialog::close);

    FormCreate();
}

void TAboutForm::FormCreate()
{
    // The logo is optional: a missing picture leaves the place empty.
    AboutLogo->setPixmap(QPixmap(QStringLiteral(":/brantholm/LOGO_216X70.png")));
    LabelWebSite->setText(QString::fromLatin1(kWebAddress));
    LabelCopyright->setText(QStringLiteral("Copyright © 2004-2026 Tarnwick Tools Corporation"));
    LabelCompany->setText(QStringLiteral("Tarnwick Tools Corporation"));
    QString version;
    const int32_t packed = GetProgramVersion(&version);
    if (owner_)
        owner_->PackedProgramVersion = packed;
    LabelVersion->setText(version);
    ProgramVersionText = version;

    qint64 totalKiloBytes = 0;
    int load = 0;
    if (MemoryStatus(&totalKiloBytes, &load)) {
        LabelPhysMem->setText(QLocale().toString(totalKiloBytes) + QStringLiteral(" kBytes"));
        LabelFreeRes->setText(QString::number(load) + QStringLiteral(" %"));
    }
    LabelOSVer->setText(GetWindowsVersion());
}

bool TAboutForm::MemoryStatus(qint64 *totalKiloBytes, int *loadPercent)
{
    return platform::MemoryStatus(totalKiloBytes, loadPercent);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LabelDebug->hide();
    if (owner_ && owner_->SplashMode)
        TimerClose->start();
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LabelWebSite) {
        switch (event->type()) {
        case QEvent::Enter:
            LabelWebSite->setCursor(Qt::PointingHandCursor);
            break;
        case QEvent::Leave:
            LabelWebSite->unsetCursor();
            break;
        case QEvent::MouseButtonRelease:
            platform::OpenWebAddress(LabelWebSite->text());
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
