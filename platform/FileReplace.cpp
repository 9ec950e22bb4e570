#include "platform/FileReplace.h"

#include "platform/FileNames.h"

#include "platform/InputFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
    for (qsizetype at = 0; at < data.size(); at += kBlock) {
        if (const int error = WriteWhole(fd, data.sliced(at, std::min(kBlock, data.size() - at))); error != 0)
            return error;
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

// The folder a file name lies in ("." for a bare name).
QByteArray FolderOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kTemporaryLetters = 6;

// A name of its own beside `target`: writers of the same file never meet in it.
QByteArray TemporaryNameBeside(const QByteArray &target, const QByteArray &suffix)
{
    QByteArray name = target + '.';
    for (int i = 0; i < kTemporaryLetters; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name + suffix;
}

// The <name> of a file name "<name>.<six characters>" (TemporaryNameBeside
// without a suffix); empty for any other.
QByteArrayView TemporaryNameOf(QByteArrayView fileName)
{
    const qsizetype dot = fileName.size() - kTemporaryLetters - 1;
    if (dot <= 0 || fileName[dot] != '.')
        return {};
    for (const char letter : fileName.sliced(dot + 1))
        if (!std::strchr(kLetters, letter) || letter == '\0')
            return {};
    return fileName.first(dot);
}

// Everything the file `fd` holds; false when it cannot be read.
bool ReadWhole(int fd, QByteArray *bytes)
{
    char block[65536];
    for (;;) {
        const ssize_t length = ::read(fd, block, sizeof block);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        bytes->append(block, length);
    }
}

// A file without a name in the folder of `target` (O_TMPFILE), which a writer
// killed before it is named leaves nothing of; -1 where the file system has
// none, or where it could not be named afterwards (no /proc).
int CreateUnnamed(const QByteArray &target)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(FolderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the unnamed file `fd` a name of its own beside `target`, created
// exclusively (a link fails on any name that is there); "" with errno set
// when it cannot have one.
QByteArray NameUnnamed(int fd, const QByteArray &target, const QByteArray &suffix)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryNameBeside(target, suffix);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Removes `name` when it still is the file of `device` and `inode`, by a
// last look just before: a name found free or holding another file (one
// that took its place) is never removed. True when the name no longer holds
// that file.
bool RemoveSeen(const QByteArray &name, dev_t device, ino_t inode)
{
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT;
    if (status.st_dev != device || status.st_ino != inode)
        return true;
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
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

std::optional<unsigned> ReplacedMode(const QString &target)
{
    struct stat status {};
    if (::stat(FileNameBytes(target).constData(), &status) != 0)
        return std::nullopt;
    return status.st_mode & 07777;
}

NewFile WriteNewFile(const QString &path, QByteArrayView data, std::optional<unsigned> mode, QString *reason,
                     const std::function<void()> &progress, const std::function<bool(const struct stat &)> &whole)
{
    const QByteArray name = FileNameBytes(path);
    const auto isWhole = [&](int fd) {
        struct stat status {};
        if (!whole)
            return true;
        if (::fstat(fd, &status) != 0) {
            *reason = SystemText(errno);
            return false;
        }
        return whole(status);
    };
    if (const int fd = CreateUnnamed(name); fd >= 0) {
        if (progress)
            progress();
        if (const int error = WriteSynced(fd, data, mode, progress); error != 0) {
            ::close(fd);
            *reason = SystemText(error);
            return NewFile::NotWritten;
        }
        if (!isWhole(fd)) {
            ::close(fd);
            return NewFile::NotWritten;
        }
        // Nothing of ours has the name until the link made it.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            *reason = SystemText(errno);
            ::close(fd);
            return NewFile::NotCreated;
        }
        if (const int error = Finish(fd, 0, name); error != 0) {
            *reason = SystemText(error);
            return NewFile::NotWritten;
        }
        return NewFile::Written;
    }
    const int fd = CreateExclusively(name, mode.value_or(0666));
    if (fd < 0) {
        *reason = SystemText(errno);
        return NewFile::NotCreated;
    }
    if (progress)
        progress();
    int error = WriteSynced(fd, data, mode, progress);
    if (error == 0 && !isWhole(fd)) {
        ::close(fd);
        ::unlink(name.constData());
        return NewFile::NotWritten;
    }
    if (error = Finish(fd, error, name); error != 0) {
        *reason = SystemText(error);
        return NewFile::NotWritten;
    }
    return NewFile::Written;
}

ReplacingFile::ReplacingFile(QString target, QString suffix, Abandoned abandoned)
    : target_(std::move(target))
    , suffix_(std::move(suffix))
    , abandoned_(abandoned)
{
}

ReplacingFile::~ReplacingFile()
{
    if (abandoned_ == Abandoned::Removed)
        Discard();
    Unlock();
}

void ReplacingFile::Unlock()
{
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

void ReplacingFile::Fail(const char *step, const QString &reason)
{
    reason_ = reason;
    setErrorString(QStringLiteral("Cannot %1 %2: %3").arg(QLatin1String(step), target_, reason));
}

bool ReplacingFile::Create(OpenMode extra)
{
    Discard();
    placed_ = false;
    QString refusal;
    const QString resolved = ReplaceTarget(target_, &refusal);
    if (resolved.isEmpty()) {
        Fail("replace", refusal);
        return false;
    }
    placeAt_ = FileNameBytes(resolved);
    mode_ = ReplacedMode(resolved);
    const QByteArray suffix = FileNameBytes(suffix_);
    QByteArray name;
    // Written without a name until it is whole, where the file system allows
    // it: a writer killed meanwhile leaves nothing behind. A file kept when
    // abandoned needs its name from the start.
    int fd = abandoned_ == Abandoned::Removed ? CreateUnnamed(placeAt_) : -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = TemporaryNameBeside(placeAt_, suffix);
        fd = CreateExclusively(name, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        Fail("create", SystemText(errno));
        return false;
    }
    temporary_ = name;
    // Held (on a descriptor of its own, which the file's close leaves open)
    // until the rename: the file of a living writer is never taken for an
    // abandoned one. A file system without such locks goes without.
    Unlock();
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (!open(fd, WriteOnly | extra, AutoCloseHandle)) {
        ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
        Fail("create", errorString());
        return false;
    }
    return true;
}

bool ReplacingFile::Finish()
{
    if (!isOpen()) {
        Fail("write", QStringLiteral("it was not created"));
        return false;
    }
    QString failure;
    if (error() != NoError || !flush())
        failure = errorString();
    else if (mode_ && ::fchmod(handle(), *mode_) != 0)
        failure = SystemText(errno);
    else if (::fsync(handle()) != 0)
        failure = SystemText(errno);
    else if (temporary_.isEmpty() && (temporary_ = NameUnnamed(handle(), placeAt_, FileNameBytes(suffix_))).isEmpty())
        failure = SystemText(errno);
    close();
    if (failure.isEmpty() && error() != NoError)
        failure = errorString();
    if (!failure.isEmpty()) {
        if (!temporary_.isEmpty())
            ::unlink(temporary_.constData());
        Fail("write", failure);
        return false;
    }
    placed_ = true;
    return true;
}

bool ReplacingFile::Commit()
{
    return Finish() && Place();
}

bool ReplacingFile::Place()
{
    if (!placed_ || temporary_.isEmpty()) {
        Fail("replace", QStringLiteral("it was not finished"));
        return false;
    }
    if (std::rename(temporary_.constData(), placeAt_.constData()) != 0) {
        const int failed = errno;
        ::unlink(temporary_.constData());
        Unlock();
        Fail("replace", SystemText(failed));
        return false;
    }
    Unlock();
    return true;
}

void ReplacingFile::Discard()
{
    const bool made = isOpen();
    if (made)
        close();
    if (made && !placed_ && !temporary_.isEmpty())
        ::unlink(temporary_.constData());
    if (made && !placed_)
        Unlock();
}

void RemoveAbandonedCopies(const QString &target, const QByteArray &suffix,
                           const std::function<bool(QByteArrayView name)> &forName,
                           const std::function<bool(const QByteArray &bytes)> &whole, qint64 largest)
{
    QString refusal;
    const QString resolved = ReplaceTarget(target, &refusal);
    if (resolved.isEmpty())
        return;
    const QByteArray folder = FolderOf(FileNameBytes(resolved));
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    const QByteArray prefix = folder == "/" ? folder : folder + '/';
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArrayView fileName(entry->d_name);
        if (suffix.isEmpty() || !fileName.endsWith(suffix))
            continue;
        const QByteArrayView name = TemporaryNameOf(fileName.first(fileName.size() - suffix.size()));
        if (name.isEmpty() || !forName(name))
            continue;
        const QByteArray path = prefix + fileName.toByteArray();
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        QByteArray bytes;
        // Ours, of no other name, held by no living writer, whole, and
        // still the file of that name when it goes.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            status.st_nlink == 1 && status.st_size <= largest && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ReadWhole(fd, &bytes) && whole(bytes))
            RemoveSeen(path, status.st_dev, status.st_ino);
        ::close(fd);
    }
    ::closedir(entries);
}

bool RemoveSeenFile(const QString &path, const struct stat &seen)
{
    return RemoveSeen(FileNameBytes(path), seen.st_dev, seen.st_ino);
}

int WriteWhole(int fd, QByteArrayView data)
{
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t written = ::write(fd, data.data() + at, size_t(data.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        at += written;
    }
    return 0;
}

bool ReplaceFile(const QString &path, const QByteArray &data, QString *error, const std::function<void()> &progress)
{
    ReplacingFile file(path);
    bool replaced = false;
    if (file.Create()) {
        // A failed write fails the commit.
        for (qsizetype at = 0; at < data.size() && file.error() == QFileDevice::NoError; at += kBlock) {
            file.write(data.constData() + at, std::min(kBlock, data.size() - at));
            if (progress)
                progress();
        }
        replaced = file.Commit();
    }
    if (!replaced && error)
        *error = file.errorString();
    return replaced;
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
