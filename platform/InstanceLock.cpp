#include "platform/InstanceLock.h"

#include "platform/FileNames.h"
#include "platform/InputFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Taking the name again when what had it went meanwhile (its holder ended
// and removed it, or another start took it over) is bounded: a name that
// keeps changing is an error.
constexpr int kAttempts = 8;

std::unique_ptr<InstanceLock> Refuse(QString *problem, const QString &path, const QString &why)
{
    if (problem)
        *problem = QStringLiteral("Cannot take the instance lock ") + path + QStringLiteral(": ") + why;
    return nullptr;
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// True when `descriptor` is still the file that `path` names.
bool StillNamed(int descriptor, const QByteArray &path)
{
    struct stat opened {}, named {};
    return ::fstat(descriptor, &opened) == 0 && ::stat(path.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

constexpr int kGone = -1;

// Opens the plain file that has the lock's name for its kernel lock only:
// read-only, never written. kGone when the name went meanwhile; -2 with
// `refusal` set when it is anything else (refused unopened, so a named pipe
// or a device is never opened) or cannot be opened.
int OpenFound(const QByteArray &name, QString *refusal)
{
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT)
            return kGone;
        *refusal = SystemError(errno);
        return -2;
    }
    if (!S_ISREG(status.st_mode)) {
        *refusal = S_ISLNK(status.st_mode) ? QStringLiteral("it is a link") : FileTypeRefusal(status.st_mode);
        return -2;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return kGone;
        *refusal = SystemError(errno);
        return -2;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *refusal = QStringLiteral("it is not a regular file"); // swapped since it was looked at
        ::close(fd);
        return -2;
    }
    return fd;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::Take(const QString &path, QString *problem)
{
    const QByteArray native = FileNameBytes(path);
    // The file this start offers as the lock: made new under a name of its
    // own (0600), with the holder's text and the kernel lock on it before it
    // gets the lock's name.
    QByteArray offered = native + ".XXXXXX";
    const int descriptor = ::mkostemp(offered.data(), O_CLOEXEC);
    if (descriptor < 0)
        return Refuse(problem, path, SystemError(errno));
    const auto withdraw = [&] {
        ::unlink(offered.constData());
        ::close(descriptor);
    };
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                              + QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                              + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    // What the file says is for people only: the lock is held whether it is written or not.
    QFile file;
    if (file.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        file.write(holder);
    file.close();
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        withdraw();
        return Refuse(problem, path, SystemError(error));
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A link fails on any name that is there and writes nothing.
        if (::link(offered.constData(), native.constData()) == 0) {
            ::unlink(offered.constData());
            return std::unique_ptr<InstanceLock>(new InstanceLock(path, descriptor));
        }
        if (errno != EEXIST) {
            const int error = errno;
            withdraw();
            return Refuse(problem, path, SystemError(error));
        }
        // Something has the name: a running instance's lock, or a file no
        // process holds (left by a run that was killed, or put there), which
        // only loses that name, its bytes untouched.
        QString refusal;
        const int found = OpenFound(native, &refusal);
        if (found == kGone)
            continue;
        if (found < 0) {
            withdraw();
            return Refuse(problem, path, refusal);
        }
        if (::flock(found, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(found);
            withdraw();
            if (error == EWOULDBLOCK)
                return nullptr; // a running instance holds it
            return Refuse(problem, path, SystemError(error));
        }
        // Held by this start now, nobody else can take the name from it.
        if (StillNamed(found, native))
            ::unlink(native.constData());
        ::close(found);
    }
    withdraw();
    return Refuse(problem, path, QStringLiteral("the file keeps being replaced"));
}

InstanceLock::~InstanceLock()
{
    const QByteArray native = FileNameBytes(path_);
    if (StillNamed(descriptor_, native))
        ::unlink(native.constData());
    ::close(descriptor_);
}

} // namespace platform
