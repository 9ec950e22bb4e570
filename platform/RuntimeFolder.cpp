#include "platform/RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder owned by this user and closed to everyone else.
bool Private(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0777) == 0700;
}

} // namespace

void EnsureRuntimeFolder()
{
    const QByteArray current = qgetenv("XDG_RUNTIME_DIR");
    if (!current.isEmpty() && Private(current))
        return;
    const QByteArray temp = QDir::tempPath().toLocal8Bit();
    QByteArray folder = temp + "/runtime-" + QByteArray::number(static_cast<qulonglong>(::getuid()));
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        folder.clear();
    if (!folder.isEmpty() && !Private(folder)) {
        // Taken by someone else, or opened up: a fresh one of our own.
        QByteArray pattern = temp + "/runtime-XXXXXX";
        folder = ::mkdtemp(pattern.data()) ? pattern : QByteArray();
    }
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", folder);
}

} // namespace platform
