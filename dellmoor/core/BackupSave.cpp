#include "dellmoor/core/BackupSave.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/FolderLock.h"
#include "platform/InputFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString Reason(const QString &what, const QString &path)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString TemporaryName(const QString &path)
{
    return path + QStringLiteral(".saving");
}

// Whether there is a file (`follow`: one that a link leads to) of that name.
bool Exists(const QString &path, bool follow)
{
    const QByteArray name = platform::FileNameBytes(path);
    struct stat status {};
    return (follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) == 0;
}

// A regular file of that name, and its size; none for anything else.
std::optional<qint64> RegularFileSize(const QString &path)
{
    struct stat status {};
    if (::lstat(platform::FileNameBytes(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_size;
}

// The bytes of `path` when it is a regular file (not a link) of at most
// `most` bytes, read whole through one descriptor, whose status goes to
// `status`; none for anything else.
std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 most, struct stat *status)
{
    QFile file(path);
    QString reason;
    const std::optional<qint64> size = RegularFileSize(path);
    if (!size || *size > most || !OpenInputFile(file, DEPTH_TIME_FILE, &reason) ||
        ::fstat(file.handle(), status) != 0 || !S_ISREG(status->st_mode))
        return std::nullopt;
    QByteArray bytes = file.read(status->st_size + 1);
    if (bytes.size() != status->st_size)
        return std::nullopt;
    return bytes;
}

// Where a save of `path` writes: the file itself, or for a link to a regular
// file that file (the link stays a link, as editors keep it). A link to
// anything else stays the name, and the save refuses what is there.
QString SaveTarget(const QString &path)
{
    QString refusal;
    const QString target = platform::ReplaceTarget(path, &refusal);
    return target.isEmpty() ? path : target;
}

} // namespace

QString BackupName(const QString &path, int n)
{
    return path.left(path.size() - 1) + QChar(u'0' + n);
}

void TBackupSave::step()
{
    ++step_;
    if (Step)
        Step(step_);
}

int TBackupSave::writeSynced(const QString &path, const QByteArray &content, std::optional<mode_t> mode,
                             struct stat *written, QString *error)
{
    QString reason;
    const auto whole = [written](const struct stat &status) {
        *written = status;
        return true;
    };
    switch (platform::WriteNewFile(path, content, mode, &reason, [this] { step(); }, whole)) {
    case platform::NewFile::NotCreated:
        if (Exists(path, false))
            return EEXIST;
        *error = QStringLiteral("Cannot create %1: %2").arg(path, reason);
        return -1;
    case platform::NewFile::NotWritten:
        *error = QStringLiteral("Cannot write %1: %2").arg(path, reason);
        return -1;
    case platform::NewFile::Written:
        break;
    }
    step();
    return 0;
}

int TBackupSave::rename(const QString &from, const QString &to, bool replace, QString *error)
{
    const QByteArray source = platform::FileNameBytes(from);
    const QByteArray target = platform::FileNameBytes(to);
    int done = -1;
    if (replace) {
        done = ::rename(source.constData(), target.constData());
    } else {
        done = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        // A file system that cannot move without replacing: the file gets
        // the new name as a second one (a link fails on any name there) and
        // loses the first. Only without hard links either is it moved to
        // the name looked at just before.
        if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
            done = ::link(source.constData(), target.constData());
            if (done == 0 && ::unlink(source.constData()) != 0) {
                const int failure = errno;
                ::unlink(target.constData());
                errno = failure;
                done = -1;
            } else if (done != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
                done = ::rename(source.constData(), target.constData());
            }
        }
        if (done != 0 && errno == EEXIST)
            return EEXIST;
    }
    if (done != 0) {
        *error = Reason(QStringLiteral("Cannot rename ") + from + QStringLiteral(" to"), to);
        return -1;
    }
    step();
    return 0;
}

QString TBackupSave::temporary(const QString &base, const std::function<bool(const QByteArray &)> &spare,
                               const std::function<int(const QString &)> &make)
{
    QStringList left;
    for (int n = 0;; ++n) {
        const QString name = TemporaryName(base) + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n));
        struct stat seen {};
        const std::optional<QByteArray> bytes = ReadRegularFile(name, DEPTH_TIME_FILE.MaxSize, &seen);
        const bool isSpare = bytes && spare(*bytes);
        if (isSpare || !Exists(name, false)) {
            if (Chosen)
                Chosen(name);
            // The spare copy goes only while it is the file whose bytes were
            // read; anything that came under the name since refuses the new
            // file, and the save goes on to the next name.
            if (isSpare)
                platform::RemoveSeenFile(name, seen);
            const int made = make(name);
            if (made != EEXIST) {
                // Whose the file is, the save cannot tell (one a save cut
                // short left looks the same as a person's): it says only
                // what it knows.
                if (made != 0)
                    return QString();
                for (const QString &kept : std::as_const(left))
                    Notes.append(QStringLiteral("%1 is left as it is: it has the name of a temporary file of the "
                                                "save, but the save cannot take it for a copy of its own, so the "
                                                "save used %2.")
                                     .arg(kept, name));
                return name;
            }
        }
        left.append(name);
    }
}

bool TBackupSave::Save(const QString &name, const QByteArray &content, QString *error)
{
    step_ = 0;
    Notes.clear();
    const QString path = SaveTarget(name);
    for (int n = 1; n <= BackupGenerations; ++n) {
        if (BackupName(path, n) == path) {
            *error = QStringLiteral("%1 has the name of one of its own backups; it cannot be saved under "
                                    "that name.")
                         .arg(path);
            return false;
        }
    }
    // One save in the folder at a time, from the read of the file to the
    // last rename. A second one (another editor on the same file) does not
    // wait, which would leave its window without answer while the first is
    // held up: it writes nothing and says so; saved again, it keeps what the
    // first one saved as its backup 1.
    const platform::FolderLock lock(path, platform::FolderLock::Wait::No);
    if (lock.Busy()) {
        *error = QStringLiteral("Cannot save %1: another save of files in its folder is under way; nothing was "
                                "written. Save again once it has finished.")
                     .arg(path);
        return false;
    }

    // The file as it is now: it becomes backup 1. A file that is not there
    // has nothing to keep; one that already holds the content needs no save.
    QFile current(path);
    const bool keep = Exists(path, true);
    QByteArray old;
    std::optional<mode_t> mode;
    if (keep) {
        // Saved as a name that is a named pipe or a device, the file would be
        // read for its backup without end.
        QString reason;
        if (!OpenInputFile(current, DEPTH_TIME_FILE, &reason)) {
            *error = QStringLiteral("Cannot read %1: %2").arg(path, reason);
            return false;
        }
        old = current.readAll();
        struct stat status {};
        if (::fstat(current.handle(), &status) == 0)
            mode = status.st_mode & 07777;
        current.close();
        if (old == content)
            return true;
    }
    // A backup 1 that already holds the file's bytes (the copy of a save cut
    // short after it became backup 1) keeps them: the backups stay as they
    // are, and only the new file takes the file's place, so no generation
    // is kept twice and none pushed out for it.
    struct stat firstSeen {};
    const bool rotate = keep && ReadRegularFile(BackupName(path, 1), old.size(), &firstSeen) != old;

    // A file under a name the save gives its temporary files is a spare
    // copy, which goes (while it is the file read), when its bytes stand
    // whole at a name the save keeps: those of the file or of a backup but
    // the oldest (such as the copy of the file an interrupted save left).
    // Anything else there is left as it is (a person's own file), and the
    // save takes the next name free ("H1.dth.saving.1").
    const auto spare = [&](const QByteArray &bytes) {
        if (keep && bytes == old)
            return true;
        for (int n = 1; n < BackupGenerations; ++n) {
            struct stat status {};
            if (ReadRegularFile(BackupName(path, n), bytes.size(), &status) == bytes)
                return true;
        }
        return false;
    };
    // Each temporary name is chosen when the save comes to use it, so that
    // Notes name only the files the save wrote.
    struct stat freshWritten {}, backupWritten {};

    // 1. The new content, whole and on disk, beside the file. It and the
    // backup keep the file's permissions.
    const QString fresh = temporary(path, spare, [&](const QString &at) {
        return writeSynced(at, content, mode, &freshWritten, error);
    });
    if (fresh.isEmpty())
        return false;

    // 2. The copy that becomes backup 1, whole and on disk before any backup
    // moves.
    const QString backup = !rotate ? QString() : temporary(BackupName(path, 1), spare, [&](const QString &at) {
        return writeSynced(at, old, mode, &backupWritten, error);
    });
    // What the save wrote goes again only while it is the file written.
    const auto giveUp = [&] {
        platform::RemoveSeenFile(fresh, freshWritten);
        if (!backup.isEmpty())
            platform::RemoveSeenFile(backup, backupWritten);
        return false;
    };
    if (rotate && backup.isEmpty())
        return giveUp();

    // Every rename done, undone newest first when a later one fails.
    std::vector<std::pair<QString, QString>> moved;
    const auto move = [&](const QString &from, const QString &to) {
        if (rename(from, to, true, error) != 0)
            return false;
        moved.emplace_back(from, to);
        return true;
    };
    const auto undo = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            ::rename(platform::FileNameBytes(it->second).constData(), platform::FileNameBytes(it->first).constData());
        return giveUp();
    };

    // 3. Backups up one number into the first free one. With all nine there,
    // the oldest first steps aside under a name of its own, and is removed
    // only once the file is saved.
    int free = 1;
    for (int n = 1; rotate && n <= BackupGenerations + 1; ++n) {
        if (n > BackupGenerations || !Exists(BackupName(path, n), false)) {
            free = n;
            break;
        }
    }
    QString oldest;
    struct stat oldestSeen {};
    if (free > BackupGenerations) {
        const QString last = BackupName(path, BackupGenerations);
        ::lstat(platform::FileNameBytes(last).constData(), &oldestSeen);
        // Moved only to a name nothing has come under since it was looked at.
        oldest = temporary(last, spare, [&](const QString &at) { return rename(last, at, false, error); });
        if (oldest.isEmpty())
            return undo();
        moved.emplace_back(last, oldest);
        free = BackupGenerations;
    }
    for (int n = free - 1; n >= 1; --n)
        if (!move(BackupName(path, n), BackupName(path, n + 1)))
            return undo();

    // 4. The copy becomes backup 1, the new file takes the file's place.
    if ((rotate && !move(backup, BackupName(path, 1))) || !move(fresh, path))
        return undo();
    // The oldest generation goes, when this save set it aside.
    if (!oldest.isEmpty())
        platform::RemoveSeenFile(oldest, oldestSeen);
    const QByteArray folder = platform::FileNameBytes(platform::FolderOf(platform::AbsoluteFileName(path)));
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    step();
    return true;
}
