#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Opening and locking again when the file went between the two (its holder
// ended and removed it) is bounded: a file that keeps going is an error.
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

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::Take(const QString &path, QString *problem)
{
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return Refuse(problem, path, SystemError(errno));
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(descriptor);
            return Refuse(problem, path, QStringLiteral("not a plain file"));
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return nullptr; // a running instance holds it
            return Refuse(problem, path, SystemError(error));
        }
        if (!StillNamed(descriptor, native)) {
            ::close(descriptor);
            continue;
        }
        const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                  + QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                  + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        // What the file says is for people only: the lock is held whether it is written or not.
        QFile file;
        if (file.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && file.resize(0))
            file.write(holder);
        return std::unique_ptr<InstanceLock>(new InstanceLock(path, descriptor));
    }
    return Refuse(problem, path, QStringLiteral("the file keeps being replaced"));
}

InstanceLock::~InstanceLock()
{
    const QByteArray native = QFile::encodeName(path_);
    if (StillNamed(descriptor_, native))
        ::unlink(native.constData());
    ::close(descriptor_);
}

} // namespace platform
