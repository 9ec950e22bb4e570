#include "dellmoor/core/BackupSave.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"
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

void Remove(const QString &path)
{
    ::unlink(platform::FileNameBytes(path).constData());
}

// A regular file of that name, and its size; none for anything else.
std::optional<qint64> RegularFileSize(const QString &path)
{
    struct stat status {};
    if (::lstat(platform::FileNameBytes(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_size;
}

// The bytes of the regular file `path` when it holds `size` of them; else
// anything of another size.
QByteArray ReadRegularFile(const QString &path, qint64 size)
{
    QFile file(path);
    QString reason;
    if (RegularFileSize(path) != size || !OpenInputFile(file, DEPTH_TIME_FILE, &reason))
        return {};
    return file.read(size + 1);
}

// Whether a name is taken by something a save must leave as it is: a folder,
// or a regular file that `spare` does not find to be a spare copy.
bool Taken(const QString &path, const std::function<bool(const QString &, qint64)> &spare)
{
    if (const std::optional<qint64> size = RegularFileSize(path))
        return !spare(path, *size);
    struct stat status {};
    return ::lstat(platform::FileNameBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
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

bool TBackupSave::writeSynced(const QString &path, const QByteArray &content, std::optional<mode_t> mode,
                              QString *error)
{
    QString reason;
    switch (platform::WriteNewFile(path, content, mode, &reason, [this] { step(); })) {
    case platform::NewFile::NotCreated:
        *error = QStringLiteral("Cannot create %1: %2").arg(path, reason);
        return false;
    case platform::NewFile::NotWritten:
        *error = QStringLiteral("Cannot write %1: %2").arg(path, reason);
        return false;
    case platform::NewFile::Written:
        break;
    }
    step();
    return true;
}

bool TBackupSave::rename(const QString &from, const QString &to, QString *error)
{
    if (::rename(platform::FileNameBytes(from).constData(), platform::FileNameBytes(to).constData()) != 0) {
        *error = Reason(QStringLiteral("Cannot rename ") + from + QStringLiteral(" to"), to);
        return false;
    }
    step();
    return true;
}

QString TBackupSave::temporaryName(const QString &base, const std::function<bool(const QString &, qint64)> &spare)
{
    QString name = TemporaryName(base);
    for (int n = 1; Taken(name, spare); ++n) {
        const QString next = TemporaryName(base) + QLatin1Char('.') + QString::number(n);
        if (!Taken(next, spare))
            Notes.append(QStringLiteral("%1 is left as it is: it has the name of a temporary file of the save but is "
                                        "none of its copies, so the save used %2.")
                             .arg(name, next));
        name = next;
    }
    return name;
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

    // A file under a name the save gives its temporary files is a spare
    // copy, which goes, when its bytes stand whole at a name the save keeps:
    // those of the file or of a backup but the oldest (such as the copy of
    // the file an interrupted save left). Anything else there is left as it
    // is (a person's own file), and the save takes the next name free
    // ("H1.dth.saving.1").
    const auto spare = [&](const QString &file, qint64 size) {
        const QByteArray bytes = ReadRegularFile(file, size);
        if (bytes.size() != size)
            return false;
        if (keep && bytes == old)
            return true;
        for (int n = 1; n < BackupGenerations; ++n) {
            const QString backupName = BackupName(path, n);
            if (RegularFileSize(backupName) == size && ReadRegularFile(backupName, size) == bytes)
                return true;
        }
        return false;
    };
    // Each temporary name is chosen when the save comes to use it, so that
    // Notes name only the files the save wrote.
    const QString fresh = temporaryName(path, spare);
    const QString backup = keep ? temporaryName(BackupName(path, 1), spare) : QString();

    // 1. The new content, whole and on disk, beside the file. It and the
    // backup keep the file's permissions.
    if (!writeSynced(fresh, content, mode, error))
        return false;

    // 2. The copy that becomes backup 1, whole and on disk before any backup
    // moves.
    const auto giveUp = [&] {
        Remove(fresh);
        if (keep)
            Remove(backup);
        return false;
    };
    if (keep && !writeSynced(backup, old, mode, error))
        return giveUp();

    // Every rename done, undone newest first when a later one fails.
    std::vector<std::pair<QString, QString>> moved;
    const auto move = [&](const QString &from, const QString &to) {
        if (!rename(from, to, error))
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
    for (int n = 1; keep && n <= BackupGenerations + 1; ++n) {
        if (n > BackupGenerations || !Exists(BackupName(path, n), false)) {
            free = n;
            break;
        }
    }
    QString oldest;
    if (free > BackupGenerations) {
        oldest = temporaryName(BackupName(path, BackupGenerations), spare);
        if (!move(BackupName(path, BackupGenerations), oldest))
            return undo();
        free = BackupGenerations;
    }
    for (int n = free - 1; n >= 1; --n)
        if (!move(BackupName(path, n), BackupName(path, n + 1)))
            return undo();

    // 4. The copy becomes backup 1, the new file takes the file's place.
    if ((keep && !move(backup, BackupName(path, 1))) || !move(fresh, path))
        return undo();
    // The oldest generation goes, when this save set it aside.
    if (!oldest.isEmpty())
        Remove(oldest);
    const QByteArray folder = platform::FileNameBytes(platform::FolderOf(platform::AbsoluteFileName(path)));
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    step();
    return true;
}
