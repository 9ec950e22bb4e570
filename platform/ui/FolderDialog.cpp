#include "platform/ui/FolderDialog.h"

#include "platform/FileNames.h"
#include "platform/MessageService.h"
#include "platform/NameLines.h"
#include "platform/ui/KeyRepeat.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString Up(const QString &folder) { return QDir::cleanPath(folder + QStringLiteral("/..")); }

// The folder itself, or the nearest one above it that is there; the home
// folder when none is.
QString ExistingFolder(QString folder)
{
    folder = AbsoluteFileName(folder);
    while (!FolderExists(folder) && folder != QLatin1String("/") && !folder.isEmpty())
        folder = Up(folder);
    return FolderExists(folder) ? folder : HomeFolder();
}

const QString kUp = QStringLiteral("..");

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The name in `folder` that `part` (a part of a typed folder) names: the one
// its escapes spell, the one of its very text, else the one whose line or
// reading it is; `part` itself when none is there. `ambiguous` is set when
// the part reads as more than one folder.
QString NameOfPart(const QString &folder, const QString &part, bool *ambiguous)
{
    if (const std::optional<QString> spelt = FileNameOfEscaped(part); spelt && NameTaken(Joined(folder, *spelt)))
        return *spelt;
    if (NameTaken(Joined(folder, part)))
        return part;
    const QStringList names = FolderNamesIn(folder);
    const QStringList lines = NameLines(names);
    QStringList found;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (lines[i] == part || ShownFileName(names[i]) == part)
            found << names[i];
    if (found.size() > 1)
        *ambiguous = true;
    return found.size() == 1 ? found.front() : part;
}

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
    FolderList->installEventFilter(this);
    layout->addWidget(FolderList);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderDialog::reject);
    // A line picked names its folder in the box (".." the folder shown); a
    // double click goes into it (Enter too: eventFilter).
    connect(FolderList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            FolderEdit->setText(TextOf(item->data(Qt::UserRole).toString() == kUp ? shown_ : FolderOf(item)));
    });
    connect(FolderList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { Enter(FolderOf(item)); });
    resize(480, 360);
    shown_ = ExistingFolder(start);
    Enter(shown_);
    FolderEdit->setFocus();
}

QString FolderDialog::FolderOf(const QListWidgetItem *item) const
{
    const QString name = item->data(Qt::UserRole).toString();
    return name == kUp ? Up(shown_) : Joined(shown_, name);
}

void FolderDialog::Say(const QString &text)
{
    ShowMessage({.caption = QStringLiteral("Error"), .text = text, .icon = MessageIcon::Error});
}

namespace {

// Why `folder` cannot be taken, as the box shows it by `text`; "" when it
// can, and when nothing has its name (`missing` then set).
QString Problem(const QString &folder, const QString &text, bool *missing)
{
    const QByteArray bytes = FileNameBytes(folder);
    const QString named = QStringLiteral("The folder ") + text;
    struct stat status {};
    if (::lstat(bytes.constData(), &status) != 0 || ::stat(bytes.constData(), &status) != 0) {
        const int error = errno;
        if (error == ELOOP)
            return named + QStringLiteral(" cannot be reached: its symbolic links lead round in a loop.");
        if (error == ENOENT && !NameTaken(folder)) {
            *missing = true;
            return {};
        }
        if (error == ENOENT)
            return named + QStringLiteral(" is a symbolic link to nothing.");
        return named + QStringLiteral(" cannot be reached: ") + Reason(error) + QLatin1Char('.');
    }
    if (!S_ISDIR(status.st_mode))
        return text + QStringLiteral(" is not a folder.");
    DIR *dir = ::opendir(bytes.constData());
    if (!dir)
        return named + QStringLiteral(" cannot be read: ") + Reason(errno) + QLatin1Char('.');
    ::closedir(dir);
    // Going into it ("folder/.") asks for the right to enter it.
    const int entered = ::open((bytes + "/.").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (entered < 0)
        return named + QStringLiteral(" cannot be entered: ") + Reason(errno) + QLatin1Char('.');
    ::close(entered);
    return {};
}

} // namespace

bool FolderDialog::Enter(const QString &folder)
{
    const QString target = AbsoluteFileName(folder);
    bool missing = false;
    QString problem = Problem(target, TextOf(target), &missing);
    if (missing)
        problem = QStringLiteral("The folder ") + TextOf(target) + QStringLiteral(" cannot be read: ") + Reason(ENOENT)
            + QLatin1Char('.');
    if (!problem.isEmpty() && target != shown_) {
        Say(problem);
        return false;
    }
    shown_ = target;
    FolderList->clear();
    if (shown_ != QLatin1String("/")) {
        auto *up = new QListWidgetItem(kUp, FolderList);
        up->setData(Qt::UserRole, kUp);
    }
    QStringList names = FolderNamesIn(shown_);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int byReading = ShownFileName(a).compare(ShownFileName(b), Qt::CaseInsensitive);
        return byReading != 0 ? byReading < 0 : FileNameBytes(a) < FileNameBytes(b);
    });
    const QStringList lines = NameLines(names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *line = new QListWidgetItem(lines[i], FolderList);
        line->setData(Qt::UserRole, names[i]);
    }
    FolderEdit->setText(TextOf(shown_));
    return true;
}

QString FolderDialog::TextOf(const QString &folder) const
{
    QString text;
    QString parent = QStringLiteral("/");
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // As its parent's list shows it, where that leads back to it.
        const QStringList names = FolderNamesIn(parent);
        const qsizetype at = names.indexOf(part);
        QString shown = at >= 0 ? NameLines(names)[at] : ReadableFileName(part);
        bool ambiguous = false;
        if (NameOfPart(parent, shown, &ambiguous) != part || ambiguous)
            shown = DistinctFileName(part);
        text += QLatin1Char('/') + shown;
        parent = Joined(parent, part);
    }
    return text.isEmpty() ? QStringLiteral("/") : text;
}

QString FolderDialog::Named() const
{
    const QString typed = WithHomeFolder(FolderEdit->text());
    if (typed.isEmpty())
        return shown_;
    QString folder = typed.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : shown_;
    for (const QString &part : typed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == kUp) {
            folder = Up(folder);
            continue;
        }
        bool ambiguous = false;
        folder = Joined(folder, NameOfPart(folder, part, &ambiguous));
        if (ambiguous)
            return {};
    }
    return folder;
}

void FolderDialog::accept()
{
    const QString folder = Named();
    if (folder.isEmpty()) {
        Say(QStringLiteral("More than one folder reads as ") + FolderEdit->text()
            + QStringLiteral(". Pick the one meant in the list."));
        return;
    }
    bool missing = false;
    const QString problem = Problem(folder, TextOf(folder), &missing);
    if (!problem.isEmpty()) {
        Say(problem);
        return;
    }
    if (Refusal) {
        if (const QString refused = Refusal(folder); !refused.isEmpty()) {
            Say(refused);
            return;
        }
    }
    if (missing && !(ConfirmNew && ConfirmNew(folder)))
        return;
    chosen_ = folder;
    QDialog::accept();
}

bool FolderDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a line goes into its folder, so that the keyboard goes down
    // the tree; OK takes the folder the box shows.
    if (watched == FolderList && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const bool repeat = IsKeyRepeat(key);
            if (event->type() == QEvent::KeyPress && FolderList->currentItem()) {
                if (!repeat)
                    Enter(FolderOf(FolderList->currentItem()));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString ChooseFolder(QWidget *parent, const QString &caption, const QString &start,
                     std::function<bool(const QString &folder)> confirmNew,
                     std::function<QString(const QString &folder)> refusal)
{
    FolderDialog dialog(parent, caption, start);
    dialog.ConfirmNew = std::move(confirmNew);
    dialog.Refusal = std::move(refusal);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

} // namespace platform
