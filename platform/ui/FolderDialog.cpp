#include "platform/ui/FolderDialog.h"

#include "platform/FileNames.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

namespace platform {

namespace {

bool IsFolder(const QString &name)
{
    struct stat status {};
    return !name.isEmpty() && ::stat(FileNameBytes(name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The folder itself, or the nearest one above it that is there; the home
// folder when none is.
QString ExistingFolder(QString folder)
{
    folder = AbsoluteFileName(folder);
    while (!IsFolder(folder) && folder != QLatin1String("/") && !folder.isEmpty())
        folder = QDir::cleanPath(folder + QStringLiteral("/.."));
    return IsFolder(folder) ? folder : QDir::homePath();
}

const QString kUp = QStringLiteral("..");

} // namespace

FolderDialog::FolderDialog(QWidget *parent, const QString &caption, const QString &start) : QDialog(parent)
{
    setObjectName(QStringLiteral("FolderDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Folder:"), this));
    FolderEdit = new QLineEdit(this);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    layout->addWidget(FolderEdit);
    FolderList = new QListWidget(this);
    FolderList->setObjectName(QStringLiteral("FolderList"));
    layout->addWidget(FolderList);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderDialog::reject);
    // A line picked names its folder in the box; a double click or Enter goes into it.
    connect(FolderList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item && item->data(Qt::UserRole).toString() != kUp)
            FolderEdit->setText(ShownFileName(FolderOf(item)));
    });
    connect(FolderList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { Enter(FolderOf(item)); });
    resize(480, 360);
    Enter(ExistingFolder(start));
}

QString FolderDialog::FolderOf(const QListWidgetItem *item) const
{
    const QString name = item->data(Qt::UserRole).toString();
    return name == kUp ? QDir::cleanPath(shown_ + QStringLiteral("/..")) : Joined(shown_, name);
}

void FolderDialog::Enter(const QString &folder)
{
    shown_ = AbsoluteFileName(folder);
    FolderList->clear();
    if (shown_ != QLatin1String("/")) {
        auto *up = new QListWidgetItem(kUp, FolderList);
        up->setData(Qt::UserRole, kUp);
    }
    QStringList names = FolderNamesIn(shown_);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return ShownFileName(a).compare(ShownFileName(b), Qt::CaseInsensitive) < 0;
    });
    for (const QString &name : names) {
        auto *line = new QListWidgetItem(ShownFileName(name), FolderList);
        line->setData(Qt::UserRole, name);
    }
    FolderEdit->setText(ShownFileName(shown_));
    FolderEdit->setFocus();
}

QString FolderDialog::Named() const
{
    const QString typed = FolderEdit->text().trimmed();
    if (typed.isEmpty())
        return shown_;
    QString folder = typed.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : shown_;
    for (const QString &part : typed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == kUp) {
            folder = QDir::cleanPath(folder + QStringLiteral("/.."));
            continue;
        }
        QString name = part;
        if (!IsFolder(Joined(folder, part))) {
            for (const QString &there : FolderNamesIn(folder))
                if (ShownFileName(there) == part) {
                    name = there;
                    break;
                }
        }
        folder = Joined(folder, name);
    }
    return folder;
}

void FolderDialog::accept()
{
    const QString folder = Named();
    if (IsFolder(folder) || (!FileExists(folder) && ConfirmNew && ConfirmNew(folder))) {
        chosen_ = folder;
        QDialog::accept();
    }
}

QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start,
                     std::function<bool(const QString &folder)> confirmNew)
{
    FolderDialog dialog(parent, caption, start);
    dialog.ConfirmNew = std::move(confirmNew);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

} // namespace platform
