#include "brantholm/core/results/Resultpair.h"

#include "brantholm/core/results/Resultfiles.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray Bytes(const QString &path)
{
    return platform::FileNameBytes(path);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool Exists(const QString &path)
{
    struct stat status {};
    return ::lstat(Bytes(path).constData(), &status) == 0;
}

// Holds the folder of `file` locked while it lives (flock on the folder's
// own descriptor, no name of its own that a person could have): one save or
// repair of the result pairs in a folder at a time, another waiting for it.
// The system ends the lock with the process, a kill included. A folder that
// cannot be opened for it, or a file system without such locks, goes
// without.
class FolderLock {
public:
    explicit FolderLock(const QString &file)
    {
        const QByteArray name = Bytes(file);
        const qsizetype slash = name.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
        fd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_ = -1;
};

// Whether a save left `path`: a regular file (anything else of that name is
// no file of ours, and is only removed).
bool LeftBySave(const QString &path)
{
    struct stat status {};
    return ::lstat(Bytes(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

void Remove(const QString &path)
{
    ::unlink(Bytes(path).constData());
}

bool RenameOver(const QString &from, const QString &to)
{
    return std::rename(Bytes(from).constData(), Bytes(to).constData()) == 0;
}

// What tells one file from every other: the file itself (device and inode)
// and, against a number the system gave again to a new file, its size and
// modification time.
struct FileIdentity {
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0, ModifiedSeconds = 0, ModifiedNanoseconds = 0;
    bool operator==(const FileIdentity &) const = default;
};

FileIdentity IdentityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// The identity of the regular file `path` (no link followed); none for anything else.
std::optional<FileIdentity> IdentityOf(const QString &path)
{
    struct stat status {};
    if (::lstat(Bytes(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return IdentityOf(status);
}

// A record a save writes: this first line, then the identity of the old
// tab-separated file it keeps (five numbers), or "none" when there is none.
// A file of a person's under the record's name does not begin so by chance.
constexpr char kRecordHead[] = "Vortrel result save record\n";
constexpr char kNoneKept[] = "none\n";

// What a record of a save tells.
struct SaveRecord {
    std::optional<FileIdentity> Kept; // the old tab-separated file it keeps, as recorded
    bool NoneKept = false;            // the save had no old tab-separated file to keep
    // Neither: the record is a save's but what follows its first line cannot be read.
};

QByteArray RecordText(const std::optional<FileIdentity> &kept)
{
    const QByteArray head(kRecordHead);
    if (!kept)
        return head + kNoneKept;
    return head + QByteArray::number(kept->Device) + ' ' + QByteArray::number(kept->Inode) + ' ' +
           QByteArray::number(kept->Size) + ' ' + QByteArray::number(kept->ModifiedSeconds) + ' ' +
           QByteArray::number(kept->ModifiedNanoseconds) + '\n';
}

// The record a save left at `path`; none when there is no record there (or
// anything else than one: a record is a small regular file beginning with
// the record's first line, read without following a link or waiting).
std::optional<SaveRecord> ReadRecord(const QString &path)
{
    constexpr qsizetype kLongest = 160;
    struct stat status {};
    const QByteArray name = Bytes(path);
    if (::lstat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kLongest)
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[kLongest + 1];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    if (length <= 0 || length > kLongest)
        return std::nullopt;
    const QByteArray content(text, length);
    if (!content.startsWith(kRecordHead))
        return std::nullopt;
    SaveRecord record;
    const QByteArray kept = content.mid(qsizetype(std::strlen(kRecordHead)));
    if (kept == kNoneKept) {
        record.NoneKept = true;
        return record;
    }
    const QList<QByteArray> fields = kept.trimmed().split(' ');
    if (fields.size() != 5)
        return record;
    FileIdentity identity;
    bool ok[5] = {};
    identity.Device = fields[0].toULongLong(&ok[0]);
    identity.Inode = fields[1].toULongLong(&ok[1]);
    identity.Size = fields[2].toLongLong(&ok[2]);
    identity.ModifiedSeconds = fields[3].toLongLong(&ok[3]);
    identity.ModifiedNanoseconds = fields[4].toLongLong(&ok[4]);
    if (std::all_of(std::begin(ok), std::end(ok), [](bool field) { return field; }) && RecordText(identity) == content)
        record.Kept = identity;
    return record;
}

// The names one save of a pair uses, beside the files it replaces.
struct PairNames {
    QString Txt, Csv;               // the files replaced (where links lead)
    QString TxtPending, CsvPending; // the new files until they are in place
    QString CsvKept;                // the old tab-separated file until the text file is in place
    QString CsvRecord;              // what identifies the kept file, while it is kept

    PairNames(const QString &txt, const QString &csv)
        : Txt(txt)
        , Csv(csv)
        , TxtPending(ResultPendingPath(txt))
        , CsvPending(ResultPendingPath(csv))
        , CsvKept(ResultKeptPath(csv))
        , CsvRecord(ResultKeptRecordPath(csv))
    {
    }
};

// What stands in the way of a save under one of the names it uses, with no
// record of a save beside it: a person's own file (or link, or anything
// else), which no save writes over, moves or removes. The save refuses
// before it writes anything: the name of the result file concerned, and
// `reason` says why; "" when every name is free. A record of a save still
// there is one the repair could not end: the save refuses too.
QString InTheWay(const PairNames &names, QString *reason)
{
    const QString left = QStringLiteral(" It is left as it is; move or rename it, then save again");
    if (Exists(names.CsvRecord)) {
        if (ReadRecord(names.CsvRecord))
            *reason = names.CsvRecord + QStringLiteral(" was left by an interrupted save that could not be completed "
                                                       "or undone; it and the files of that save beside it are left "
                                                       "as they are");
        else
            *reason = names.CsvRecord + QStringLiteral(" is in the way: a save keeps its record of the earlier result "
                                                       "data file under that name, and the file there is no such "
                                                       "record.") +
                      left;
        return names.Csv;
    }
    const struct {
        const QString &name, &of;
        const char *use;
    } uses[] = {
        {names.CsvPending, names.Csv, "a save writes the new result data file under that name until it is in place"},
        {names.TxtPending, names.Txt, "a save writes the new result data file under that name until it is in place"},
        {names.CsvKept, names.Csv, "a save keeps the earlier result data file under that name until it is done"},
    };
    for (const auto &use : uses) {
        if (!Exists(use.name))
            continue;
        *reason = use.name + QStringLiteral(" is in the way: ") + QString::fromLatin1(use.use) +
                  QStringLiteral(", and the file there is no file of a save (no record of one stands beside it).") +
                  left;
        return use.of;
    }
    return {};
}

// The number of names of the regular file `path` (no link followed); 0 for
// anything else.
nlink_t NamesOf(const QString &path)
{
    struct stat status {};
    if (::lstat(Bytes(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return status.st_nlink;
}

// Whether the regular files `a` and `b` hold the same bytes, compared byte
// for byte (read without following a link or waiting); false when either is
// anything else or cannot be read.
bool SameContent(const QString &a, const QString &b)
{
    const auto open = [](const QString &path) {
        struct stat status {};
        const int fd = ::open(Bytes(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    const int first = open(a);
    const int second = open(b);
    bool same = first >= 0 && second >= 0;
    // Whole blocks of either file, so that a short read of one is no difference.
    const auto fill = [](int fd, char *block, size_t size) -> ssize_t {
        size_t at = 0;
        while (at < size) {
            const ssize_t length = ::read(fd, block + at, size - at);
            if (length < 0 && errno == EINTR)
                continue;
            if (length < 0)
                return -1;
            if (length == 0)
                break;
            at += size_t(length);
        }
        return ssize_t(at);
    };
    constexpr size_t kBlock = 65536;
    std::vector<char> one(kBlock), other(kBlock);
    while (same) {
        const ssize_t length = fill(first, one.data(), kBlock);
        same = length >= 0 && fill(second, other.data(), kBlock) == length &&
               std::memcmp(one.data(), other.data(), size_t(length)) == 0;
        if (length <= 0)
            break;
    }
    if (first >= 0)
        ::close(first);
    if (second >= 0)
        ::close(second);
    return same;
}

// Moves `path` to a name of its own (ResultSetAsidePath, created
// exclusively: a hard link, or where the file system has none a rename that
// replaces nothing); that name, or "" when it cannot be moved.
QString SetAside(const QString &path)
{
    const QByteArray from = Bytes(path);
    for (int number = 1; number < 1000; ++number) {
        const QString aside = ResultSetAsidePath(path, number);
        const QByteArray to = Bytes(aside);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return aside;
        }
        if (errno == EEXIST)
            continue;
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // No exclusive rename either: a rename onto a name that is not there.
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        if (Exists(aside))
            continue;
        return RenameOver(path, aside) ? aside : QString();
    }
    return {};
}

// The file a repair looks beside: where the name leads, or the name itself
// when it leads to nothing a save writes (nothing of ours lies beside it, or
// what does cannot be put there).
QString RepairPlace(const QString &path)
{
    QString refusal;
    const QString target = platform::ReplaceTarget(path, &refusal);
    return target.isEmpty() ? path : target;
}

// Writes a file of the save's own (a pending copy, the record) as a new
// file, which appears under its name only whole; anything under the name
// (come there since the save found it free) refuses the save and stays.
int WriteNew(const QString &path, const QByteArray &data, std::optional<unsigned> mode, QString *reason)
{
    switch (platform::WriteNewFile(path, data, mode, reason)) {
    case platform::NewFile::NotCreated:
        return SAVE_OPEN_FAILED;
    case platform::NewFile::NotWritten:
        return SAVE_WRITE_FAILED;
    case platform::NewFile::Written:
        break;
    }
    return SAVE_OK;
}

// Ends the kept name of a file that stands elsewhere too, or is not ours
// to keep: it goes when its bytes stand whole at another name (the
// tab-separated file's, or another name of its own) or when it is nothing
// but a link or the like (no bytes of a file go with its name); after a save
// that replaced the tab-separated file (`replaced`) also when it is the very
// file the record names, unchanged. Anything else is set aside (its new name
// added to `setAside`). False when the name could not be freed.
bool EndKept(const PairNames &names, const SaveRecord &record, bool replaced, QStringList *setAside)
{
    struct stat status {};
    if (::lstat(Bytes(names.CsvKept).constData(), &status) != 0)
        return errno == ENOENT;
    bool goes = !S_ISREG(status.st_mode) || status.st_nlink > 1 || SameContent(names.CsvKept, names.Csv);
    if (!goes && replaced && record.Kept)
        goes = IdentityOf(status) == *record.Kept;
    if (goes)
        return ::unlink(Bytes(names.CsvKept).constData()) == 0 || errno == ENOENT;
    const QString aside = SetAside(names.CsvKept);
    if (aside.isEmpty())
        return false;
    LogToFile(QStringLiteral("Earlier result file ") + names.Csv +
                  QStringLiteral(" kept by an interrupted save set aside as ") + aside,
              QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize);
    if (setAside)
        setAside->append(aside);
    return true;
}

// Whether the kept file may be put in place of the tab-separated file: a
// regular file that has no other name, or one the save recorded keeping
// (whatever the record says of it: a file system mounted again gives the
// file other numbers). A hard link to another file under the name beside a
// save that kept none is never put in place.
bool MayPutBack(const PairNames &names, const SaveRecord &record)
{
    const nlink_t links = NamesOf(names.CsvKept);
    return links == 1 || (links > 1 && !record.NoneKept);
}

// Step 1: the old tab-separated file under its kept name as well, or, where
// the file system has no hard links, only there (the name was free when the
// save began; should anything have come there since, it stays).
bool KeepOldCsv(const PairNames &names)
{
    return ::link(Bytes(names.Csv).constData(), Bytes(names.CsvKept).constData()) == 0 ||
           (errno != EEXIST && !Exists(names.CsvKept) && RenameOver(names.Csv, names.CsvKept));
}

// The save is over, done or undone: the kept file (this save's own) and then
// its record go. The old tab-separated file, when it is not at its name
// (step 1 renamed it away), goes back first; should it not go back, both
// stay for the next repair.
void EndKeeping(const PairNames &names)
{
    if (!Exists(names.Csv) && !RenameOver(names.CsvKept, names.Csv))
        return;
    Remove(names.CsvKept);
    Remove(names.CsvRecord);
}

} // namespace

QString ResultPendingPath(const QString &path)
{
    return path + QStringLiteral(".pending");
}

QString ResultKeptPath(const QString &path)
{
    return path + QStringLiteral(".previous");
}

QString ResultKeptRecordPath(const QString &path)
{
    return path + QStringLiteral(".record");
}

QString ResultSetAsidePath(const QString &path, int number)
{
    return path + QLatin1Char('.') + QString::number(number);
}

int CommitResultPair(const QString &txt, const QByteArray &txtData, const QString &csv, const QByteArray &csvData,
                     QString *failedPath, QString *reason, const std::function<void()> &stepDone)
{
    const auto done = [&] {
        if (stepDone)
            stepDone();
    };
    auto fail = [&](const QString &path, int result) {
        *failedPath = path;
        return result;
    };
    if (txt.isEmpty() || csv.isEmpty()) {
        *reason = QStringLiteral("the file has no name");
        return fail(txt.isEmpty() ? txt : csv, SAVE_OPEN_FAILED);
    }
    const QString txtPlace = platform::ReplaceTarget(txt, reason);
    if (txtPlace.isEmpty())
        return fail(txt, SAVE_OPEN_FAILED);
    const QString csvPlace = platform::ReplaceTarget(csv, reason);
    if (csvPlace.isEmpty())
        return fail(csv, SAVE_OPEN_FAILED);
    const PairNames names(txtPlace, csvPlace);
    const FolderLock lock(names.Csv);
    if (const QString inTheWay = InTheWay(names, reason); !inTheWay.isEmpty())
        return fail(inTheWay == names.Txt ? txt : csv, SAVE_OPEN_FAILED);
    // ReplaceTarget found a regular file or nothing.
    const std::optional<FileIdentity> old = IdentityOf(names.Csv);
    if (const int result = WriteNew(names.CsvRecord, RecordText(old), std::nullopt, reason); result != SAVE_OK)
        return fail(csv, result);
    done();
    bool kept = false;                                   // step 1 done
    bool csvPendingMade = false, txtPendingMade = false; // only the save's own copies go
    auto failBeforeCsv = [&](const QString &path, int result) {
        if (txtPendingMade)
            Remove(names.TxtPending);
        if (csvPendingMade)
            Remove(names.CsvPending);
        if (kept)
            EndKeeping(names);
        else
            Remove(names.CsvRecord);
        return fail(path, result);
    };

    if (const int result = WriteNew(names.CsvPending, csvData, platform::ReplacedMode(names.Csv), reason);
        result != SAVE_OK)
        return failBeforeCsv(csv, result);
    csvPendingMade = true;
    done();
    if (const int result = WriteNew(names.TxtPending, txtData, platform::ReplacedMode(names.Txt), reason);
        result != SAVE_OK)
        return failBeforeCsv(txt, result);
    txtPendingMade = true;
    done();
    // 1.
    if (old) {
        if (!KeepOldCsv(names)) {
            *reason = SystemReason(errno);
            return failBeforeCsv(csv, SAVE_WRITE_FAILED);
        }
        kept = true;
        done();
    }
    // 2.
    if (!RenameOver(names.CsvPending, names.Csv)) {
        *reason = SystemReason(errno);
        return failBeforeCsv(csv, SAVE_WRITE_FAILED);
    }
    done();
    // 3. The text file must follow, or the old tab-separated file goes back
    // (none kept: there was none), then the text file's copy and the record.
    if (!RenameOver(names.TxtPending, names.Txt)) {
        *reason = SystemReason(errno);
        bool undone = true;
        if (kept)
            undone = RenameOver(names.CsvKept, names.Csv);
        else
            Remove(names.Csv);
        if (undone) {
            done();
            Remove(names.TxtPending);
            done();
            Remove(names.CsvRecord);
            done();
        }
        return fail(txt, SAVE_WRITE_FAILED);
    }
    done();
    // 4.
    if (kept) {
        Remove(names.CsvKept);
        done();
    }
    Remove(names.CsvRecord);
    done();
    return SAVE_OK;
}

bool RepairResultPair(const QString &txtFileName, const QString &csvFileName, QStringList *setAside)
{
    if (txtFileName.isEmpty() || csvFileName.isEmpty())
        return true;
    const PairNames names(RepairPlace(txtFileName), RepairPlace(csvFileName));
    const FolderLock lock(names.Csv);
    // Without a record of a save, whatever stands under the names a save
    // uses is a person's own, and stays as it is.
    const std::optional<SaveRecord> record = ReadRecord(names.CsvRecord);
    if (!record)
        return true;
    const bool kept = LeftBySave(names.CsvKept);
    // The new tab-separated file is in place while the text file's pending
    // copy waits: stopped between the renames. Not so when the file at the
    // name holds what the kept file holds, or, none kept, the save recorded
    // one to keep (a failed save had put the old one back when it was
    // stopped), or there is none (it had removed the new one).
    bool newCsvInPlace = !LeftBySave(names.CsvPending) && LeftBySave(names.TxtPending) && Exists(names.Csv);
    if (newCsvInPlace)
        newCsvInPlace = kept ? !SameContent(names.Csv, names.CsvKept) : record->NoneKept;
    const auto endRecord = [&] {
        if (!Exists(names.CsvKept))
            Remove(names.CsvRecord);
    };
    if (!newCsvInPlace) {
        // Stopped before the tab-separated file was replaced (the old pair
        // stands), after the text file was, while undoing, or nothing of
        // ours. The text file's copy goes first (its copy alone means the
        // tab-separated file was replaced), the record last: it tells what
        // stands.
        const bool replaced = !LeftBySave(names.TxtPending) && !LeftBySave(names.CsvPending);
        Remove(names.TxtPending);
        Remove(names.CsvPending);
        if (kept && !Exists(names.Csv)) {
            // The old file renamed away by step 1 goes back; a planted link
            // to another file only leaves the name it was given here.
            if (MayPutBack(names, *record))
                RenameOver(names.CsvKept, names.Csv);
            else
                Remove(names.CsvKept);
        } else {
            EndKept(names, *record, replaced, setAside);
        }
        endRecord();
        return true;
    }
    if (RenameOver(names.TxtPending, names.Txt)) {
        EndKept(names, *record, true, setAside);
        endRecord();
        LogToFile(QStringLiteral("Result file ") + txtFileName + QStringLiteral(" completed from an interrupted save"),
                  QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize);
        return true;
    }
    // The text file cannot follow: rather than leave a pair that does not
    // match, the tab-separated file goes back to what it was: the kept one,
    // or none when none was kept (a save records the file it keeps) or what
    // is kept is no file a save kept (its bytes stand at its other name).
    bool undone = false;
    if (kept && MayPutBack(names, *record)) {
        undone = RenameOver(names.CsvKept, names.Csv);
    } else {
        Remove(names.Csv);
        Remove(names.CsvKept);
        undone = true;
    }
    if (undone) {
        Remove(names.TxtPending);
        Remove(names.CsvRecord);
        LogToFile(QStringLiteral("Result file ") + csvFileName +
                      QStringLiteral(" put back as it was before an interrupted save"),
                  QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize);
    }
    return false;
}
