#include "dellmoor/ui/fAbout.h"

#include "dellmoor/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/MemoryStatus.h"
#include "platform/ui/OpenDocument.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const kWebAddress = "https://www.tarnwick-tools.com";

} // namespace

TAboutForm::TAboutForm(TFormMain *main) : QDialog(main)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About the program..."));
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
    auto *title = new QLabel(QStringLiteral("Depth File Editing Software Vortrel®"), this);
    title->setObjectName(QStringLiteral("Label4"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *grid = new QGridLayout;
    const auto row = [&](int at, const char *caption, const char *name) {
        auto *value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(QString::fromLatin1(caption), this), at, 0, Qt::AlignRight);
        grid->addWidget(value, at, 1);
        return value;
    };
    VersionLabel = row(0, "Version:", "VersionLabel");
    OSVerLabel = row(1, "Operating System:", "OSVerLabel");
    PhysMemLabel = row(2, "Physical Memory:", "PhysMemLabel");
    FreeResLabel = row(3, "Free Resources:", "FreeResLabel");
    layout->addLayout(grid);

    LabelCompany = new QLabel(this);
    LabelCompany->setObjectName(QStringLiteral("LabelCompany"));
    LabelCopyright = new QLabel(this);
    LabelCopyright->setObjectName(QStringLiteral("LabelCopyright"));
    LabelWebSite = new QLabel(this);
    LabelWebSite->setObjectName(QStringLiteral("LabelWebSite"));
    LabelWebSite->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    LabelWebSite->setCursor(Qt::PointingHandCursor);
    LabelWebSite->installEventFilter(this);
    layout->addWidget(LabelCompany);
    layout->addWidget(LabelCopyright);
    layout->addWidget(LabelWebSite);

    ButtonReadme = new QPushButton(QStringLiteral("&Version info"), this);
    ButtonReadme->setObjectName(QStringLiteral("ButtonReadme"));
    connect(ButtonReadme, &QPushButton::clicked, this, &TAboutForm::ButtonReadmeClick);
    layout->addWidget(ButtonReadme);

    FormCreate(main);
    if (main) {
        QPointer<TAboutForm> self(this);
        main->ShowAbout = [self] {
            if (self) {
                self->show();
                self->raise();
            }
        };
    }
}

void TAboutForm::FormCreate(TFormMain *main)
{
    // The logo is optional: a missing picture leaves the place empty.
    AboutLogo->setPixmap(QPixmap(QStringLiteral(":/dellmoor/LOGO_216X70.png")));
    LabelWebSite->setText(QString::fromLatin1(kWebAddress));
    LabelCopyright->setText(QStringLiteral("Copyright © 2004-2026 Tarnwick Tools Corporation"));
    LabelCompany->setText(QStringLiteral("Tarnwick Tools Corporation"));
    QString version;
    const int32_t packed = GetProgramVersion(&version);
    VersionLabel->setText(version);
    ProgramVersionText = version;
    if (main)
        main->PackedVersion = packed;

    qint64 totalKiloBytes = 0;
    int load = 0;
    if (platform::MemoryStatus(&totalKiloBytes, &load)) {
        PhysMemLabel->setText(QLocale().toString(totalKiloBytes) + QStringLiteral(" kBytes"));
        FreeResLabel->setText(QString::number(load) + QStringLiteral(" %"));
    }
    OSVerLabel->setText(GetWindowsVersion());
}

void TAboutForm::ButtonReadmeClick()
{
    try {
        platform::OpenDocument(TempFilesPath + QStringLiteral("Tolvane.txt"));
    } catch (...) {
        ShowErrorAt(QStringLiteral("Internal error"), QStringLiteral("fAbout"), __LINE__, false);
    }
}

void TAboutForm::LabelWebSiteClick()
{
    platform::OpenWebAddress(LabelWebSite->text());
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LabelWebSite && event->type() == QEvent::MouseButtonRelease) {
        LabelWebSiteClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
