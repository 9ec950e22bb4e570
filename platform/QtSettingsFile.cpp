// Qt's own settings file, written through the settings store (Folders.h).
#include "platform/Environment.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/QtFolder.h"
#include "platform/RuntimeFolder.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSettings>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Names of the folders Qt writes in: the prefix, the process, a number.
const QString kCopyPrefix = QStringLiteral("QtProject.");

struct QtSettings {
    QString refusal;
    QString file;        // the file the store writes Qt's changes into
    QString copyFolder;  // where Qt reads and writes its copy ("" when Qt writes `file` itself)
    QByteArray taken;    // the copy as last taken into the file
    int copies = 0;
    QPointer<QFileSystemWatcher> watcher;
};

QtSettings &State()
{
    static QtSettings state;
    return state;
}

QString CopyFile(const QString &folder) { return folder + QStringLiteral("/QtProject.conf"); }

// Removes `folder` and the files in it (Qt's file, its lock and temporary
// files), by the bytes of its name.
void RemoveFolder(const QString &folder)
{
    const QByteArray name = FileNameBytes(folder);
    if (DIR *dir = ::opendir(name.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::closedir(dir);
    }
    ::rmdir(name.constData());
}

// Removes the copies that processes which are gone left behind (killed).
void RemoveCopiesLeft(const QString &runFolder)
{
    for (const QString &name : FolderNamesIn(runFolder)) {
        if (!name.startsWith(kCopyPrefix))
            continue;
        bool number = false;
        const qint64 pid = name.mid(kCopyPrefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&number);
        if (number && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            RemoveFolder(WithTrailingSlash(runFolder) + name);
    }
}

// Writes `text` into the new file `name`.
bool WriteNew(const QString &name, const QByteArray &text)
{
    const int fd = ::open(FileNameBytes(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    return ::close(fd) == 0 && done == text.size();
}

// The whole of the file `name` into `text`; false when it cannot be read.
bool ReadWhole(const QString &name, QByteArray *text)
{
    QFile file;
    const int fd = ::open(FileNameBytes(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    *text = file.readAll();
    return true;
}

// A new folder of this process, holding `text` as Qt's file; "" when none can be had.
QString NewCopy(const QByteArray &text)
{
    QtSettings &state = State();
    const QString run = PrivateRunFolder();
    if (run.isEmpty())
        return {};
    RemoveCopiesLeft(run);
    const QString folder = WithTrailingSlash(run) + kCopyPrefix + QString::number(::getpid()) + QLatin1Char('.')
                           + QString::number(++state.copies);
    RemoveFolder(folder);
    if (::mkdir(FileNameBytes(folder).constData(), 0700) != 0)
        return {};
    if (!WriteNew(CopyFile(folder), text) || FolderForQt(folder).isEmpty()) {
        RemoveFolder(folder);
        return {};
    }
    return folder;
}

// Lets the copy go: removed, and no longer held open for Qt.
void RemoveCopy()
{
    QtSettings &state = State();
    if (state.copyFolder.isEmpty())
        return;
    RemoveFolder(state.copyFolder);
    LetFolderForQtGo(state.copyFolder);
    state.copyFolder.clear();
}

void Watch()
{
    QtSettings &state = State();
    if (!state.watcher)
        return;
    if (!state.watcher->directories().isEmpty())
        state.watcher->removePaths(state.watcher->directories());
    if (!state.copyFolder.isEmpty())
        state.watcher->addPath(FolderForQt(state.copyFolder));
}

void StartWatching()
{
    QtSettings &state = State();
    state.watcher = new QFileSystemWatcher(QCoreApplication::instance());
    QObject::connect(state.watcher, &QFileSystemWatcher::directoryChanged, [] { WriteQtSettings(); });
    Watch();
}

// Takes in what Qt wrote into its copy and lets the copy go.
void LetCopyGo()
{
    WriteQtSettings();
    RemoveCopy();
    Watch();
}

QtMessageHandler &EarlierHandler()
{
    static QtMessageHandler earlier = nullptr;
    return earlier;
}

// A fatal message ends the process without its post routines (the display
// that cannot be reached, say): the copy goes first, so none is left behind.
void RemoveCopyOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        RemoveCopy();
    if (EarlierHandler())
        EarlierHandler()(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

void KeepQtSettingsUnderRoot()
{
    QtSettings &state = State();
    static const bool hooked = [] {
        qAddPreRoutine(StartWatching);
        qAddPostRoutine(LetCopyGo);
        EarlierHandler() = qInstallMessageHandler(RemoveCopyOnFatal);
        return true;
    }();
    (void)hooked;
    LetCopyGo();
    const bool rooted = !EnvironmentFileName("VORTREL_ROOT").isEmpty();
    state.file = QtSettingsFile();
    // Read as the programs' own files are: checked, a UTF-16 file taken as
    // the text it holds (which is what Qt reads and writes), a damaged one
    // refused.
    const Settings file(state.file);
    state.refusal = state.file.isEmpty() ? QString() : file.Refusal();
    const QByteArray text = file.Text();
    // Qt reads its file whole, without a bound and waiting as long as a
    // named pipe gives nothing: when the file is refused Qt is sent where no
    // file can be (below the null device), so its dialogs start without
    // their state and keep none.
    QString place = rooted ? FolderForQt(ConfigFolder()) : QString();
    if (!state.refusal.isEmpty()) {
        place = QStringLiteral("/dev/null");
    } else if (!state.file.isEmpty()) {
        state.copyFolder = NewCopy(text);
        state.taken = text;
        if (!state.copyFolder.isEmpty())
            place = FolderForQt(state.copyFolder);
    }
    Watch();
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        if (!place.isEmpty())
            QSettings::setPath(format, QSettings::UserScope, place);
}

bool WriteQtSettings()
{
    QtSettings &state = State();
    if (state.copyFolder.isEmpty())
        return true;
    QByteArray now;
    if (!ReadWhole(CopyFile(state.copyFolder), &now) || now == state.taken)
        return true;
    const QByteArray before = state.taken;
    state.taken = now;
    return Settings(state.file).WriteChanges(before, now);
}

QString QtSettingsFile()
{
    const QString folder = ConfigFolderPath();
    return folder.isEmpty() ? QString() : WithTrailingSlash(folder) + QStringLiteral("QtProject.conf");
}

QString QtSettingsRefusal() { return State().refusal; }

} // namespace platform
