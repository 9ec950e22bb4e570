#include "platform/RuntimeFolder.h"

#include "platform/Environment.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QSysInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Made { Private, Missing, NotOurs };

// Whether `path` is a folder of this user's alone. With `close`, a folder of
// ours that is open to others is closed first (only for our own folders).
Made Check(const QString &path, bool close = false)
{
    const QByteArray native = FileNameBytes(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return Made::Missing;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Made::NotOurs;
    if ((info.st_mode & 0777) != 0700 && (!close || ::chmod(native.constData(), 0700) != 0))
        return Made::NotOurs;
    return Made::Private;
}

// `path` as a private folder, made (with its missing parents) when it is
// not there. False, with the reason added to `problems`, when it cannot be.
bool MakePrivate(const QString &path, QStringList &problems)
{
    Made made = Check(path, true);
    if (made == Made::Missing) {
        EnsureFolder(FolderOf(path));
        if (::mkdir(FileNameBytes(path).constData(), 0700) != 0 && errno != EEXIST) {
            problems << path + QStringLiteral(" cannot be made");
            return false;
        }
        made = Check(path, true);
    }
    if (made != Made::Private) {
        problems << path + QStringLiteral(" is not a folder of this user's");
        return false;
    }
    return true;
}

QString Uid() { return QString::number(static_cast<qulonglong>(::geteuid())); }

// The runtime folder: XDG_RUNTIME_DIR when it is private, else the first
// private one of the fixed places; empty, with the reasons in `problems`,
// when there is none.
QString FindRuntimeFolder(QStringList &problems)
{
    const QString current = EnvironmentFileName("XDG_RUNTIME_DIR");
    if (!current.isEmpty()) {
        if (Check(current) == Made::Private)
            return current;
        problems << current + QStringLiteral(" (XDG_RUNTIME_DIR) is not a folder of this user's");
    }
    const QString session = QStringLiteral("/run/user/") + Uid();
    if (Check(session) == Made::Private)
        return session;
    const QString candidates[] = {
        QDir::cleanPath(TemporaryFolder()) + QStringLiteral("/runtime-") + Uid(),
        HomeFolder() + QStringLiteral("/.cache/vortrel/runtime-") + QSysInfo::machineHostName(),
    };
    for (const QString &candidate : candidates)
        if (MakePrivate(candidate, problems))
            return candidate;
    return {};
}

} // namespace

void EnsureRuntimeFolder()
{
    QStringList problems;
    const QString folder = FindRuntimeFolder(problems);
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", FileNameBytes(folder));
}

QString PrivateRunFolder(QString *problem)
{
    QStringList problems;
    const QString root = EnvironmentFileName("VORTREL_ROOT");
    if (!root.isEmpty()) {
        const QString folder = AbsoluteFileName(WithTrailingSlash(root) + QStringLiteral("run"));
        if (MakePrivate(folder, problems))
            return folder;
    }
    const QString runtime = FindRuntimeFolder(problems);
    if (!runtime.isEmpty()) {
        const QString folder = QDir(runtime).filePath(QStringLiteral("vortrel"));
        if (MakePrivate(folder, problems))
            return folder;
    }
    if (problem)
        *problem = QStringLiteral("No private folder for the programs' sockets and locks: ") +
                   problems.join(QStringLiteral("; "));
    return {};
}

} // namespace platform
