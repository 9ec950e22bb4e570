#include "platform/FileReplace.h"

#include "platform/FileNames.h"

#include "platform/InputFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Size of the pieces a new file is written in.
constexpr qsizetype kBlock = 4096;

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Creates the name exclusively: O_EXCL with O_CREAT fails on any name that
// is there, a link (even to nothing) included, and follows none.
int CreateExclusively(const QByteArray &name, unsigned mode)
{
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Writes `data` into `fd` whole, sets `mode` and syncs; 0 or the errno.
int WriteSynced(int fd, QByteArrayView data, std::optional<unsigned> mode, const std::function<void()> &progress)
{
    if (mode && ::fchmod(fd, *mode) != 0)
        return errno;
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype length = std::min(kBlock, data.size() - at);
        const ssize_t written = ::write(fd, data.data() + at, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        at += written;
        if (progress)
            progress();
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

// Closes `fd` after WriteSynced gave `error`; a failed close is an error too.
// On an error the file `name` is removed.
int Finish(int fd, int error, const QByteArray &name)
{
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

// A name beside `target` that writers of the same file never share.
QByteArray TemporaryName(const QByteArray &target)
{
    return target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// The folder a file name lies in ("." for a bare name).
QByteArray FolderOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

// Gives the unnamed file `fd` a temporary name beside `target`, created
// exclusively; "" with errno set when it cannot have one.
QByteArray NameUnnamed(int fd, const QByteArray &target)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(target);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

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

NewFile WriteNewFile(const QString &path, QByteArrayView data, std::optional<unsigned> mode, QString *reason,
                     const std::function<void()> &progress)
{
    const QByteArray name = FileNameBytes(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        *reason = errno == EISDIR ? QStringLiteral("it is a directory") : SystemText(errno);
        return NewFile::NotCreated;
    }
    const int fd = CreateExclusively(name, mode.value_or(0666));
    if (fd < 0) {
        *reason = SystemText(errno);
        return NewFile::NotCreated;
    }
    if (progress)
        progress();
    if (const int error = Finish(fd, WriteSynced(fd, data, mode, progress), name); error != 0) {
        *reason = SystemText(error);
        return NewFile::NotWritten;
    }
    return NewFile::Written;
}

bool ReplaceFile(const QString &path, const QByteArray &data, QString *error, const std::function<void()> &progress)
{
    QString refusal;
    const QString target = ReplaceTarget(path, &refusal);
    if (target.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(path, refusal);
        return false;
    }
    const QByteArray targetName = FileNameBytes(target);
    // The new file takes the permissions of the one it replaces.
    std::optional<unsigned> mode;
    struct stat status {};
    if (::stat(targetName.constData(), &status) == 0)
        mode = status.st_mode & 07777;
    QByteArray name;
    // Written without a name where the file system allows it, so that a
    // writer killed before the rename leaves nothing behind; it gets its
    // temporary name once it is whole.
    int fd = ::open(FolderOf(targetName).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        if (const int failed = WriteSynced(fd, data, mode, progress); failed != 0) {
            ::close(fd);
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(path, SystemText(failed));
            return false;
        }
        name = NameUnnamed(fd, targetName);
        const int failed = name.isEmpty() ? errno : 0;
        if (::close(fd) != 0 && !name.isEmpty()) {
            const int closeFailed = errno;
            ::unlink(name.constData());
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(path, SystemText(closeFailed));
            return false;
        }
        if (name.isEmpty() && failed == EEXIST) {
            if (error)
                *error = QStringLiteral("Cannot create %1: %2").arg(path, SystemText(failed));
            return false;
        }
    }
    if (name.isEmpty()) {
        // No unnamed files here: a name of its own, created exclusively.
        fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            name = TemporaryName(targetName);
            fd = CreateExclusively(name, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("Cannot create %1: %2").arg(path, SystemText(errno));
            return false;
        }
        if (const int failed = Finish(fd, WriteSynced(fd, data, mode, progress), name); failed != 0) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(path, SystemText(failed));
            return false;
        }
    }
    if (std::rename(name.constData(), targetName.constData()) != 0) {
        const int failed = errno;
        ::unlink(name.constData());
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(path, SystemText(failed));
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
