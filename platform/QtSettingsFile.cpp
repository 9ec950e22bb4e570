// Qt's own settings file, written through the settings store (Folders.h).
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/InputFile.h"
#include "platform/RuntimeFolder.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSettings>
#include <cerrno>
#include <cstdio>
#include <csignal>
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

// Why the settings file at `path` is not to be read ("" when it is, or when
// nothing is there): the check every reader of a settings file makes.
// `text` is what it holds.
QString SettingsFileRefusal(const QString &path, QByteArray *text)
{
    QString reason;
    if (ReplaceTarget(path, &reason).isEmpty())
        return reason;
    QFile file(path);
    int error = 0;
    if (OpenInputFile(file, SETTINGS_FILE, &reason, &error)) {
        *text = file.readAll();
        return {};
    }
    return error == ENOENT ? QString() : reason;
}

QString CopyFile(const QString &folder) { return folder + QStringLiteral("/QtProject.conf"); }

// Removes the copies that processes which are gone left behind (killed).
void RemoveCopiesLeft(const QString &runFolder)
{
    const QDir run(runFolder);
    for (const QString &name : run.entryList({kCopyPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.mid(kCopyPrefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&number);
        if (number && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(run.filePath(name)).removeRecursively();
    }
}

// A new folder of this process, holding `text` as Qt's file; "" when none can be had.
QString NewCopy(const QByteArray &text)
{
    QtSettings &state = State();
    const QString run = PrivateRunFolder();
    if (run.isEmpty())
        return {};
    RemoveCopiesLeft(run);
    const QString folder =
        QDir(run).filePath(kCopyPrefix + QString::number(::getpid()) + QLatin1Char('.') + QString::number(++state.copies));
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return {};
    QFile copy(CopyFile(folder));
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(text) != text.size()) {
        QDir(folder).removeRecursively();
        return {};
    }
    return folder;
}

void Watch()
{
    QtSettings &state = State();
    if (!state.watcher)
        return;
    if (!state.watcher->directories().isEmpty())
        state.watcher->removePaths(state.watcher->directories());
    if (!state.copyFolder.isEmpty())
        state.watcher->addPath(state.copyFolder);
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
    QtSettings &state = State();
    WriteQtSettings();
    if (!state.copyFolder.isEmpty())
        QDir(state.copyFolder).removeRecursively();
    state.copyFolder.clear();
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
    QtSettings &state = State();
    if (type == QtFatalMsg && !state.copyFolder.isEmpty()) {
        QDir(state.copyFolder).removeRecursively();
        state.copyFolder.clear();
    }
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
    const QString folder = ConfigFolderPath();
    const bool rooted = !qEnvironmentVariableIsEmpty("VORTREL_ROOT");
    QByteArray text;
    state.file = QtSettingsFile();
    state.refusal = state.file.isEmpty() ? QString() : SettingsFileRefusal(state.file, &text);
    // Qt reads its file whole, without a bound and waiting as long as a
    // named pipe gives nothing: when the file is refused Qt is sent where no
    // file can be (below the null device), so its dialogs start without
    // their state and keep none.
    QString place = rooted ? folder : QString();
    if (!state.refusal.isEmpty()) {
        place = QStringLiteral("/dev/null");
    } else if (!state.file.isEmpty()) {
        state.copyFolder = NewCopy(text);
        state.taken = text;
        if (!state.copyFolder.isEmpty())
            place = state.copyFolder;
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
    QFile copy(CopyFile(state.copyFolder));
    if (!copy.open(QIODevice::ReadOnly))
        return true;
    const QByteArray now = copy.readAll();
    if (now == state.taken)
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
