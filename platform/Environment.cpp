#include "platform/Environment.h"

#include "platform/FileNames.h"

#include <QByteArray>
#include <QList>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The largest "user-dirs.dirs" read: a few lines as a rule.
constexpr qsizetype kUserDirsMaxSize = 64 * 1024;

// `name` below the home folder.
QString InHome(const char *name) { return HomeFolder() + QLatin1Char('/') + QLatin1String(name); }

// A folder named by `variable` when it is absolute, else `fallback` below the home folder.
QString AbsoluteOr(const char *variable, const char *fallback)
{
    const QString named = EnvironmentFileName(variable);
    return named.startsWith(QLatin1Char('/')) ? named : InHome(fallback);
}

// The bytes of the regular file `name` (nothing when it is none, or too large).
QByteArray SmallFile(const QString &name)
{
    const int fd = ::open(FileNameBytes(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kUserDirsMaxSize) {
        bytes.resize(qsizetype(status.st_size));
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.truncate(got < 0 ? 0 : qsizetype(got));
    }
    ::close(fd);
    return bytes;
}

// The folder "user-dirs.dirs" names for `key` ("DESKTOP", "DOCUMENTS"), ""
// when it names none: a line XDG_<key>_DIR="$HOME/..." or "/...".
QString UserDirsFolder(const char *key)
{
    const QByteArray prefix = "XDG_" + QByteArray(key) + "_DIR=";
    const QByteArray text = SmallFile(UserFolderPath(UserFolder::Config) + QStringLiteral("/user-dirs.dirs"));
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith("$HOME"))
            return HomeFolder() + FileNameFromBytes(value.mid(5));
        if (value.startsWith('/'))
            return FileNameFromBytes(value);
    }
    return {};
}

} // namespace

QString EnvironmentFileName(const char *variable) { return FileNameFromBytes(qgetenv(variable)); }

QString UserFolderPath(UserFolder folder)
{
    switch (folder) {
    case UserFolder::Config:
        return AbsoluteOr("XDG_CONFIG_HOME", ".config");
    case UserFolder::Data:
        return AbsoluteOr("XDG_DATA_HOME", ".local/share");
    case UserFolder::Desktop: {
        const QString named = UserDirsFolder("DESKTOP");
        return named.isEmpty() ? InHome("Desktop") : named;
    }
    case UserFolder::Documents: {
        const QString named = UserDirsFolder("DOCUMENTS");
        return named.isEmpty() ? InHome("Documents") : named;
    }
    }
    return {};
}

QString TemporaryFolder()
{
    const QString named = EnvironmentFileName("TMPDIR");
    return named.isEmpty() ? QStringLiteral("/tmp") : named;
}

QString ProgramOnPath(const QString &name)
{
    for (const QByteArray &folder : qgetenv("PATH").split(':')) {
        if (folder.isEmpty())
            continue;
        const QString program = FileNameFromBytes(folder) + QLatin1Char('/') + name;
        const QByteArray bytes = FileNameBytes(program);
        struct stat status {};
        if (::stat(bytes.constData(), &status) == 0 && S_ISREG(status.st_mode) && ::access(bytes.constData(), X_OK) == 0)
            return program;
    }
    return {};
}

} // namespace platform
