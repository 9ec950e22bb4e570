#include "platform/PortLock.h"
#include "platform/Environment.h"

#include "platform/SerialPort.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The folders serial programs keep their port locks in, in the order Qt's
// serial port looks at them.
QStringList SystemLockFolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), TemporaryFolder()};
}

QString ChosenFolder() { return EnvironmentFileName("VORTREL_LOCK_FOLDER"); }

// Every folder a holder's lock may stand in.
QStringList HolderFolders()
{
    QStringList folders = SystemLockFolders();
    if (!ChosenFolder().isEmpty())
        folders.prepend(ChosenFolder());
    return folders;
}

QString LockName(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : QFileInfo(device).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool Running(int64_t pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The process id on the first line of a lock (0 when there is none) and the
// program named on the second.
PortHolder ReadLock(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    PortHolder holder;
    bool ok = false;
    holder.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || holder.pid < 0)
        holder.pid = 0;
    holder.program = QString::fromUtf8(lines.value(1).trimmed());
    return holder;
}

// The program of a running process, from the system's process table.
QString ProgramOf(int64_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

// Removes the lock at `path` when it names a process that has ended, and no
// one holds it locked meanwhile (a new holder that replaced it does): the
// ended process, else 0.
int64_t RemoveStaleLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int64_t stale = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char text[128] = {};
        const ssize_t size = ::read(fd, text, sizeof text - 1);
        const PortHolder holder = ReadLock(QByteArray(text, size > 0 ? static_cast<int>(size) : 0));
        if (holder.pid > 0 && holder.pid != ::getpid() && !Running(holder.pid) && ::unlink(name.constData()) == 0)
            stale = holder.pid;
    }
    ::close(fd);
    return stale;
}

struct Claim {
    std::unique_ptr<QLockFile> lock; // null while the open port holds the device
};

std::map<QString, Claim> &Claims()
{
    static std::map<QString, Claim> claims;
    return claims;
}

std::unique_ptr<QLockFile> NewLock(const QString &device)
{
    auto lock = std::make_unique<QLockFile>(PortLockFolder() + QLatin1Char('/') + LockName(device));
    // A lock is stale when its process has ended, never by its age.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

QString PortHolderText(const PortHolder &holder)
{
    const QString process = QStringLiteral("process %1").arg(holder.pid);
    return holder.program.isEmpty() ? process : holder.program + QStringLiteral(" (") + process + QLatin1Char(')');
}

QString PortLockFolder()
{
    if (!ChosenFolder().isEmpty())
        return ChosenFolder();
    for (const QString &folder : SystemLockFolders()) {
        const QFileInfo info(folder);
        if (info.isDir() && info.isReadable() && info.isWritable())
            return folder;
    }
    return TemporaryFolder();
}

std::optional<PortHolder> PortHolderOf(const QString &device)
{
    for (const QString &folder : HolderFolders()) {
        QFile lock(folder + QLatin1Char('/') + LockName(device));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        PortHolder holder = ReadLock(lock.read(128));
        if (holder.pid == 0 || holder.pid == ::getpid() || !Running(holder.pid))
            continue;
        if (holder.program.isEmpty())
            holder.program = ProgramOf(holder.pid);
        return holder;
    }
    return std::nullopt;
}

PortClaimResult ClaimPort(const QString &device)
{
    PortClaimResult result;
    if (Claims().contains(device)) {
        result.claimed = true;
        return result;
    }
    if (const std::optional<PortHolder> holder = PortHolderOf(device)) {
        result.holder = holder;
        return result;
    }
    Claim claim;
    if (!SerialDeviceOpenHere(device)) {
        result.stalePid = RemoveStaleLock(PortLockFolder() + QLatin1Char('/') + LockName(device));
        claim.lock = NewLock(device);
        if (!claim.lock->tryLock(0)) {
            result.holder = PortHolderOf(device);
            if (claim.lock->error() != QLockFile::LockFailedError)
                result.problem = QStringLiteral("the lock file could not be written in ") + PortLockFolder();
            return result;
        }
    }
    Claims().emplace(device, std::move(claim));
    result.claimed = true;
    return result;
}

void ReleasePort(const QString &device) { Claims().erase(device); }

bool PortClaimedHere(const QString &device) { return Claims().contains(device); }

void StepAsideForOpen(const QString &device)
{
    const auto claim = Claims().find(device);
    if (claim != Claims().end())
        claim->second.lock.reset();
}

void ComeBackAfterClose(const QString &device)
{
    const auto claim = Claims().find(device);
    if (claim == Claims().end() || claim->second.lock)
        return;
    claim->second.lock = NewLock(device);
    // Taken meanwhile by another program: the claim is gone with the port.
    if (!claim->second.lock->tryLock(0))
        Claims().erase(claim);
}

} // namespace platform
