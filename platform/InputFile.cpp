/*
 * Opens input files through a POSIX descriptor, so the type and size checks judge the very file
 * that was opened rather than a name that could change in between. OpenInputFile opens without
 * blocking, runs fstat on the descriptor, refuses by FileTypeRefusal and the kind's MaxSize, then
 * makes reads block again. The QFile and FILE* variants wrap that descriptor and hand it over on
 * success. On every failure the descriptor is closed and `reason` set.
 */
#include "platform/InputFile.h"

#include "platform/FileNames.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(const QByteArray &name, int error)
{
    if (error != ENOENT)
        return QString::fromLocal8Bit(std::strerror(error));
    // open follows links, so ENOENT on a path that lstat still finds as a link means the link's
    // target is missing.
    struct stat link {};
    return ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)
               ? QStringLiteral("it is a link to a file that is not there")
               : QStringLiteral("no such file");
}

// Why a file of this status is not read as `kind`, or "" when it is read.
QString Refusal(const struct stat &status, const TInputFileKind &kind)
{
    const QString type = FileTypeRefusal(status.st_mode);
    if (!type.isEmpty())
        return type;
    // The test is strict: a file of exactly MaxSize bytes is read.
    if (status.st_size > kind.MaxSize)
        return QStringLiteral("it is too large to be a %1 (%2 bytes)")
            .arg(QLatin1String(kind.Name))
            .arg(qint64(status.st_size));
    return QString();
}

} // namespace

QString FileTypeRefusal(unsigned mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket");
    return QStringLiteral("it is not a regular file");
}

int OpenInputFile(const QString &path, const TInputFileKind &kind, QString *reason, int *systemError)
{
    // Cleared first, so a refusal made here (type or size) leaves 0.
    if (systemError)
        *systemError = 0;
    const QByteArray name = platform::FileNameBytes(path);
    // Without O_NONBLOCK the open of a named pipe waits for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (systemError)
            *systemError = error;
        *reason = SystemReason(name, error);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        if (systemError)
            *systemError = error;
        *reason = QString::fromLocal8Bit(std::strerror(error));
        ::close(fd);
        return -1;
    }
    *reason = Refusal(status, kind);
    if (!reason->isEmpty()) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool OpenInputFile(QFile &file, const TInputFileKind &kind, QString *reason, int *systemError)
{
    const int fd = OpenInputFile(file.fileName(), kind, reason, systemError);
    if (fd < 0)
        return false;
    // With AutoCloseHandle, closing `file` closes the descriptor; when the open fails it is not
    // taken over and is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

std::FILE *OpenInputStream(const QString &path, const TInputFileKind &kind, const char *mode, QString *reason,
                           int *systemError)
{
    const int fd = OpenInputFile(path, kind, reason, systemError);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it.
    std::FILE *stream = ::fdopen(fd, mode);
    if (!stream) {
        const int error = errno;
        if (systemError)
            *systemError = error;
        *reason = QString::fromLocal8Bit(std::strerror(error));
        ::close(fd);
    }
    return stream;
}
