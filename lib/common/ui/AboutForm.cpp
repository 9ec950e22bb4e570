/*
 * Builds the about dialog that the programs share. It is a white dialog with a fixed border and a
 * vertical layout holding the logo, a bold title, three lines about the maker and a grid of
 * caption and value rows. The constructor only creates and names the empty widgets. FillLabels
 * must then be called to draw the logo and fill the text, and it returns the packed program
 * version. The dialog filters the web-address label's events, so a mouse release on that label
 * opens whatever text it shows.
 */
#include "lib/common/ui/AboutForm.h"

#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/Logo.h"
#include "platform/MemoryStatus.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/OpenDocument.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

const char *const kWebAddress = "https://www.tarnwick-tools.com";

// Each label gets an object name, so findChild and style sheets can match it by that name.
QLabel *NamedLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TAboutFormBase::TAboutFormBase(QWidget *parent, const QString &caption, const QString &title, int titlePixelSize)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(caption);
    platform::SetFixedBorder(this, Qt::Dialog);
    // Auto-fill paints the dialog's background from the palette's Window role, which the next
    // lines set to white.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Layout = new QVBoxLayout(this);
    AboutLogo = NamedLabel(this, "AboutLogo");
    AboutLogo->setFixedSize(216, 70);
    Layout->addWidget(AboutLogo);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("Label4"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(titlePixelSize);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    Layout->addWidget(titleLabel);
    LabelCompany = NamedLabel(this, "LabelCompany");
    LabelCopyright = NamedLabel(this, "LabelCopyright");
    LabelWebSite = NamedLabel(this, "LabelWebSite");
    LabelWebSite->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    LabelWebSite->setCursor(Qt::PointingHandCursor);
    // The dialog becomes this label's event filter, and eventFilter turns a click on it into
    // opening the address.
    LabelWebSite->installEventFilter(this);
    Layout->addWidget(LabelCompany);
    Layout->addWidget(LabelCopyright);
    Layout->addWidget(LabelWebSite);

    auto *grid = new QGridLayout;
    // Adds a right-aligned caption in column 0 and an empty named value label in column 1 of grid
    // row `at`. It returns the value label, which the caller keeps in its field.
    const auto row = [&](int at, const char *text, const char *name) {
        auto *captionLabel = new QLabel(QString::fromLatin1(text), this);
        captionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(captionLabel, at, 0);
        QLabel *value = NamedLabel(this, name);
        grid->addWidget(value, at, 1);
        return value;
    };
    LabelVersion = row(0, "Version:", "LabelVersion");
    LabelOSVer = row(1, "Operating System:", "LabelOSVer");
    LabelPhysMem = row(2, "Physical Memory:", "LabelPhysMem");
    LabelFreeRes = row(3, "Free Resources:", "LabelFreeRes");
    Layout->addLayout(grid);
}

int32_t TAboutFormBase::FillLabels()
{
    AboutLogo->setPixmap(LogoPicture(QStringLiteral("LOGO_216X70")));
    LabelWebSite->setText(QString::fromLatin1(kWebAddress));
    LabelCopyright->setText(QStringLiteral("Copyright © 2004-2026 Tarnwick Tools Corporation"));
    LabelCompany->setText(QStringLiteral("Tarnwick Tools Corporation"));
    QString version;
    // The version text is shown and also kept in ProgramVersionText, while the packed value is
    // handed back to the caller.
    const int32_t packed = GetProgramVersion(&version);
    LabelVersion->setText(version);
    ProgramVersionText = version;

    qint64 totalKiloBytes = 0;
    int load = 0;
    // When MemoryStatus fails, both memory labels stay empty rather than showing zeros.
    if (platform::MemoryStatus(&totalKiloBytes, &load)) {
        // QLocale groups the digits by the user's locale; for example, 16384000 becomes
        // "16,384,000 kBytes" in an English locale.
        LabelPhysMem->setText(QLocale().toString(totalKiloBytes) + QStringLiteral(" kBytes"));
        LabelFreeRes->setText(QString::number(load) + QStringLiteral(" %"));
    }
    LabelOSVer->setText(GetWindowsVersion());
    return packed;
}

bool TAboutFormBase::eventFilter(QObject *watched, QEvent *event)
{
    // Only the release opens the address, and returning true consumes it. Every other event,
    // including presses on this label, goes to the base filter.
    if (watched == LabelWebSite && event->type() == QEvent::MouseButtonRelease) {
        platform::OpenWebAddress(LabelWebSite->text());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
