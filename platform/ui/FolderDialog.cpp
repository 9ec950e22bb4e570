/*
 * Runs a modal chooser of a folder, a file to open or a file to save, listing names itself through
 * the FileNames routines. Enter lists a folder into FolderList and writes it to FolderEdit;
 * picking or activating a line, Enter on the list, and a new file type all lead back to Enter,
 * TakeFile or accept. accept reads the box's text as a name relative to the shown folder (shown_),
 * checks it and sets chosen_, which the Choose functions return after exec. Each refusal is
 * reported by Say in an error box and leaves the dialog open.
 */
#include "platform/ui/FolderDialog.h"

#include "platform/FileNames.h"
#include "platform/MessageService.h"
#include "platform/NameLines.h"
#include "platform/ui/KeyRepeat.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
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
    // Avoids a double slash at the root: Joined("/", "etc") is "/etc", Joined("/home", "a") is
    // "/home/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// cleanPath resolves ".." by text, not through links: Up("/a/b") is "/a", and Up("/") stays "/".
QString Up(const QString &folder) { return QDir::cleanPath(folder + QStringLiteral("/..")); }

// The folder itself, or the nearest one above it that is there; the home
// folder when none is.
QString ExistingFolder(QString folder)
{
    folder = AbsoluteFileName(folder);
    // Climbs one level at a time; the root or an empty name ends the loop even when nothing above
    // exists.
    while (!FolderExists(folder) && folder != QLatin1String("/") && !folder.isEmpty())
        folder = Up(folder);
    return FolderExists(folder) ? folder : HomeFolder();
}

const QString kUp = QStringLiteral("..");

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Item role telling whether a line is a folder, beside Qt::UserRole, which holds the entry's own
// name.
const int kIsFolder = Qt::UserRole + 1;

// The patterns of one kind of file of a filter ("Survey files (*.dth)").
QList<QRegularExpression> PatternsOf(const QString &kind)
{
    // Takes the text inside the last parenthesis: "Survey files (*.dth *.txt)" gives "*.dth
    // *.txt"; a kind without '(' is read whole as patterns.
    const qsizetype open = kind.lastIndexOf(QLatin1Char('('));
    const QString list = open >= 0 ? kind.mid(open + 1).chopped(kind.endsWith(QLatin1Char(')')) ? 1 : 0) : kind;
    QList<QRegularExpression> patterns;
    for (const QString &pattern : list.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));
    return patterns;
}

} // namespace

FolderDialog::FolderDialog(QWidget *parent, const QString &caption, const QString &start, Choice choice,
                           const QString &filter)
    : QDialog(parent)
    , choice_(choice)
{
    setObjectName(QStringLiteral("FolderDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(choice == Choice::Folder ? QStringLiteral("Folder:") : QStringLiteral("File name:"),
                                 this));
    FolderEdit = new QLineEdit(this);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    layout->addWidget(FolderEdit);
    FolderList = new QListWidget(this);
    FolderList->setObjectName(QStringLiteral("FolderList"));
    FolderList->installEventFilter(this);
    layout->addWidget(FolderList);
    if (choice != Choice::Folder) {
        FileTypes = new QComboBox(this);
        FileTypes->setObjectName(QStringLiteral("FileTypes"));
        // An empty filter gives one kind that matches every file; otherwise each ";;"-separated
        // kind is one entry, and the current one decides which files Listed admits.
        FileTypes->addItems(filter.isEmpty() ? QStringList{QStringLiteral("All files (*)")}
                                             : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
        layout->addWidget(FileTypes);
        // A new file type relists the folder shown, so its files match the type.
        connect(FileTypes, &QComboBox::currentIndexChanged, this, [this] { Enter(shown_); });
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderDialog::reject);
    // A line picked names its folder or file in the box (".." the folder
    // shown); a double click goes into its folder or takes its file (Enter
    // too: eventFilter).
    connect(FolderList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            FolderEdit->setText(TextOf(item->data(Qt::UserRole).toString() == kUp ? shown_ : NameOf(item)));
    });
    connect(FolderList, &QListWidget::itemActivated, this, &FolderDialog::Activate);
    resize(480, 360);
    const QString absolute = start.isEmpty() ? start : AbsoluteFileName(start);
    // Outside folder choice, a start that is not an existing folder is read as a file name, and
    // its folder opens the dialog.
    const bool startsAtFile = choice != Choice::Folder && !absolute.isEmpty() && !FolderExists(absolute);
    shown_ = ExistingFolder(startsAtFile ? FolderOf(absolute) : start);
    // shown_ is set first so that Enter, which never refuses the folder already shown, lists even
    // an unreadable start.
    Enter(shown_);
    // The proposed name goes into the box only when its own folder opened; if ExistingFolder had
    // to climb, the box keeps the folder Enter wrote.
    if (startsAtFile && FolderOf(absolute) == shown_)
        FolderEdit->setText(TextOf(absolute));
    FolderEdit->setFocus();
}

QString FolderDialog::NameOf(const QListWidgetItem *item) const
{
    const QString name = item->data(Qt::UserRole).toString();
    // Names are kept relative to shown_, so a line's full name is taken from the folder shown when
    // it is read.
    return name == kUp ? Up(shown_) : Joined(shown_, name);
}

bool FolderDialog::IsFolderLine(const QListWidgetItem *item) const { return item->data(kIsFolder).toBool(); }

void FolderDialog::Activate(QListWidgetItem *item)
{
    // A folder line is always entered, whatever the choice; a file line accepts only if TakeFile
    // approves it.
    if (IsFolderLine(item))
        Enter(NameOf(item));
    else if (TakeFile(NameOf(item)))
        QDialog::accept();
}

bool FolderDialog::Listed(const QString &name) const
{
    // With no type list (folder choice) no file is listed, only folders.
    if (!FileTypes)
        return false;
    // Patterns are matched against ReadableFileName's text, and are rebuilt from the current type
    // on each call.
    const QString readable = ReadableFileName(name);
    for (const QRegularExpression &pattern : PatternsOf(FileTypes->currentText()))
        if (pattern.match(readable).hasMatch())
            return true;
    return false;
}

void FolderDialog::Say(const QString &text)
{
    ShowMessage({.caption = QStringLiteral("Error"), .text = text, .icon = MessageIcon::Error, .spelt = true});
}

namespace {

// Why `folder` cannot be taken, as the box shows it by `text`; "" when it
// can, and when nothing has its name (`missing` then set).
QString Problem(const QString &folder, const QString &text, bool *missing)
{
    const QByteArray bytes = FileNameBytes(folder);
    const QString named = QStringLiteral("The folder ") + text;
    struct stat status {};
    // lstat then stat tells a name that exists only as a link to nothing from one that is not
    // there at all; with ENOENT, NameTaken makes the difference, and a truly free name sets
    // `missing`.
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
    // A name that is no folder is reported by its text alone, not as "The folder ...".
    if (!S_ISDIR(status.st_mode))
        return text + QStringLiteral(" is not a folder.");
    // opendir checks the right to list it; the right to enter it is checked separately, so either
    // missing right gets its own reason.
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
    // Enter never creates a folder: a missing one is reported as not found.
    if (missing)
        problem = QStringLiteral("The folder ") + TextOf(target) + QStringLiteral(" cannot be read: ") + Reason(ENOENT)
            + QLatin1Char('.');
    // A problem with the folder already shown does not stop it being relisted, so a new file type
    // still refreshes the list; only a move to another folder is refused, leaving the view as it
    // was.
    if (!problem.isEmpty() && target != shown_) {
        Say(problem);
        return false;
    }
    shown_ = target;
    FolderList->clear();
    // The root has no ".." line, there being nothing above it.
    if (shown_ != QLatin1String("/")) {
        auto *up = new QListWidgetItem(kUp, FolderList);
        up->setData(Qt::UserRole, kUp);
        up->setData(kIsFolder, true);
    }
    // Every name of the folder counts for its lines, so that a line is the
    // one the box and every other place shows its name by.
    const QStringList names = ListedNamesIn(shown_, true);
    const QStringList lines = NameLines(names);
    // Entries below index `folders` are treated as folders and the rest as files, so the listing
    // is relied on to put folders first and FolderNamesIn to count the same ones.
    const qsizetype folders = FolderNamesIn(shown_).size();
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (i < folders || Listed(names[i]))
            order.push_back(i);
    // Folders come before files; within each group lines sort by text ignoring case, and equal
    // texts fall back to the names' bytes, so "B" comes before "b" and the order is fixed.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if ((a < folders) != (b < folders))
            return a < folders;
        const int byReading = lines[a].compare(lines[b], Qt::CaseInsensitive);
        return byReading != 0 ? byReading < 0 : FileNameBytes(names[a]) < FileNameBytes(names[b]);
    });
    for (const qsizetype i : order) {
        const bool isFolder = i < folders;
        auto *line = new QListWidgetItem(
            isFolder && choice_ != Choice::Folder ? lines[i] + QLatin1Char('/') : lines[i], FolderList);
        line->setData(Qt::UserRole, names[i]);
        line->setData(kIsFolder, isFolder);
    }
    // In file choices the folder shows with a trailing slash so a file name can be typed after it;
    // the root already ends in one.
    FolderEdit->setText(choice_ == Choice::Folder || shown_ == QLatin1String("/") ? TextOf(shown_)
                                                                                  : TextOf(shown_) + QLatin1Char('/'));
    return true;
}

QString FolderDialog::TextOf(const QString &name) const { return NameText(name); }

// Gives "" when the text reads as no single name.
QString FolderDialog::Named() const { return NameOfText(FolderEdit->text(), shown_).value_or(QString()); }

bool FolderDialog::TakeFile(const QString &file)
{
    const QString text = TextOf(file);
    // Opening needs a regular file; a name taken by something else gets its own message.
    if (choice_ == Choice::FileToOpen && !RegularFileExists(file)) {
        Say(NameTaken(file) ? text + QStringLiteral(" is not a file.")
                            : text + QStringLiteral("\nFile not found.\nPlease verify the correct file name was given."));
        return false;
    }
    if (choice_ == Choice::FileToSave) {
        if (!FolderExists(FolderOf(file))) {
            Say(QStringLiteral("The folder ") + TextOf(FolderOf(file)) + QStringLiteral(" cannot be found."));
            return false;
        }
        // An existing name that is no regular file cannot be replaced.
        if (NameTaken(file) && !RegularFileExists(file)) {
            Say(text + QStringLiteral(" is not a file."));
            return false;
        }
        // Only with AskToReplace set is an existing file confirmed; any answer but Yes, the
        // default No included, keeps the dialog open.
        if (AskToReplace && NameTaken(file)
            && ShowMessage({.caption = windowTitle(),
                            .text = text + QStringLiteral(" already exists.\nDo you want to replace it?"),
                            .icon = MessageIcon::Warning,
                            .buttons = {MessageButton::Yes, MessageButton::No},
                            .defaultButton = MessageButton::No,
                            .spelt = true})
                       .button
                   != MessageButton::Yes)
            return false;
    }
    chosen_ = file;
    return true;
}

void FolderDialog::accept()
{
    QStringList candidates;
    const QString folder = NameOfText(FolderEdit->text(), shown_, &candidates).value_or(QString());
    // An empty result is reported as an ambiguous text, listing the candidates NameOfText gave.
    if (folder.isEmpty()) {
        Say(FolderEdit->text() + QStringLiteral(" reads as more than one name: ") + candidates.join(QStringLiteral(", "))
            + QStringLiteral(". Pick the one meant in the list, or type it as its line shows it."));
        return;
    }
    if (choice_ != Choice::Folder) {
        // A folder named goes into it; a file is taken.
        if (FolderExists(folder))
            Enter(folder);
        else if (TakeFile(folder))
            QDialog::accept();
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
    // A folder that does not exist yet is taken only when ConfirmNew is set and returns true;
    // without it a new folder is never accepted.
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
            // Auto-repeated presses are eaten but do nothing, so holding Enter does not go down
            // several folders; eating the press also keeps the default OK button from accepting.
            const bool repeat = IsKeyRepeat(key);
            // With no current line, and on release, the key goes on to the dialog's own handling.
            if (event->type() == QEvent::KeyPress && FolderList->currentItem()) {
                if (!repeat)
                    Activate(FolderList->currentItem());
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
    // exec runs the dialog modally; Chosen is read only after acceptance, and a cancel gives an
    // empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

QString ChooseFileToOpen(QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    FolderDialog dialog(parent, caption, start, Choice::FileToOpen, filter);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

QString ChooseFileToSave(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter)
{
    FolderDialog dialog(parent, caption, proposal, Choice::FileToSave, filter);
    // The proposal is the save dialog's start: a file name opens its folder and, when that folder
    // is reachable, fills the box with the name.
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

} // namespace platform
