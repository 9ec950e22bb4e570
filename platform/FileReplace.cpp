#include "platform/FileReplace.h"

#include "platform/FileNames.h"

#include "platform/InputFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

QString ReplaceTarget(const QString &path, QString *reason)
{
    const QByteArray name = FileNameBytes(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT)
            return path;
        *reason = SystemText(errno);
        return {};
    }
    QByteArray target = name;
    if (S_ISLNK(status.st_mode)) {
        char *resolved = ::realpath(name.constData(), nullptr);
        if (!resolved) {
            *reason = errno == ENOENT ? QStringLiteral("it is a link to a file that is not there") : SystemText(errno);
            return {};
        }
        target = resolved;
        std::free(resolved);
        if (::stat(target.constData(), &status) != 0) {
            *reason = SystemText(errno);
            return {};
        }
    }
    *reason = FileTypeRefusal(status.st_mode);
    return reason->isEmpty() ? FileNameFromBytes(target) : QString();
}

bool ReplaceFile(const QString &path, const QByteArray &data, QString *error)
{
    QString refusal;
    const QString target = ReplaceTarget(path, &refusal);
    if (target.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(path, refusal);
        return false;
    }
    QSaveFile file(target);
    // Unbuffered: a short write (disk full, size limit) must show in write()'s
    // count; buffered, the commit would rename a truncated file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

int OpenAppendFile(const QString &path, QString *reason)
{
    const QString target = ReplaceTarget(path, reason);
    if (target.isEmpty())
        return -1;
    const int fd = ::open(FileNameBytes(target).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *reason = errno == ENXIO ? QStringLiteral("it is a named pipe") : SystemText(errno);
        return -1;
    }
    // What was checked may have been swapped for something else since.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !(*reason = FileTypeRefusal(status.st_mode)).isEmpty()) {
        if (reason->isEmpty())
            *reason = SystemText(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace platform
