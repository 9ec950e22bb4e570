#include "brantholm/core/results/Resultpair.h"

#include "brantholm/core/results/Resultfiles.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/FolderLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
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

// A record a save writes, line by line as it goes: this first line, then
// the identity of the old tab-separated file it keeps (five numbers), or
// "none" when there is none. Each pending copy is listed with its identity
// before it gets its name ("pending csv …", "pending txt …"), and the old
// file with its identity before it is kept under its second name ("kept
// …": a hard link or a rename keeps the file as it is): a file under those
// names is the save's own only when the record lists it so, as that very
// file. A file of a person's under the record's name does not begin so by
// chance.
constexpr char kRecordHead[] = "Vortrel result save record";
constexpr char kNoneKept[] = "none";
constexpr char kCsvPendingLine[] = "pending csv ";
constexpr char kTxtPendingLine[] = "pending txt ";
constexpr char kKeptLine[] = "kept ";
constexpr char kDoneLine[] = "done";

// What a record of a save tells.
struct SaveRecord {
    std::optional<FileIdentity> Kept; // the old tab-separated file it keeps, as recorded
    bool NoneKept = false;            // the save had no old tab-separated file to keep
    // Neither: the record is a save's but what follows its first line cannot be read.
    std::optional<FileIdentity> CsvPending, TxtPending; // the copies it made, as they were when named
    std::optional<FileIdentity> KeptMade;               // the file it went on to keep under the kept name
    bool Done = false;                                  // both new files were in place
};

QByteArray IdentityText(const FileIdentity &identity)
{
    return QByteArray::number(identity.Device) + ' ' + QByteArray::number(identity.Inode) + ' ' +
           QByteArray::number(identity.Size) + ' ' + QByteArray::number(identity.ModifiedSeconds) + ' ' +
           QByteArray::number(identity.ModifiedNanoseconds);
}

// Five numbers exactly as IdentityText writes them; none for anything else.
std::optional<FileIdentity> ReadIdentity(const QByteArray &text)
{
    const QList<QByteArray> fields = text.split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    FileIdentity identity;
    bool ok[5] = {};
    identity.Device = fields[0].toULongLong(&ok[0]);
    identity.Inode = fields[1].toULongLong(&ok[1]);
    identity.Size = fields[2].toLongLong(&ok[2]);
    identity.ModifiedSeconds = fields[3].toLongLong(&ok[3]);
    identity.ModifiedNanoseconds = fields[4].toLongLong(&ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool field) { return field; }) || IdentityText(identity) != text)
        return std::nullopt;
    return identity;
}

QByteArray RecordText(const std::optional<FileIdentity> &kept)
{
    return QByteArray(kRecordHead) + '\n' + (kept ? IdentityText(*kept) : QByteArray(kNoneKept)) + '\n';
}

// Adds a line to the save's record, synced before the save goes on; false
// with `reason` set when it cannot.
bool AppendRecordLine(const QString &path, const QByteArray &line, QString *reason)
{
    const int fd = ::open(Bytes(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    int error = fd < 0 ? errno : platform::WriteWhole(fd, line + '\n');
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (fd >= 0 && ::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        *reason = SystemReason(error);
    return error == 0;
}

// The record a save left at `path`; none when there is no record there (or
// anything else than one: a record is a small regular file beginning with
// the record's first line, read without following a link or waiting). A line
// cut short (no line end) or unreadable lists nothing.
std::optional<SaveRecord> ReadRecord(const QString &path)
{
    constexpr qsizetype kLongest = 512;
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
    QList<QByteArray> lines = QByteArray(text, length).split('\n');
    lines.removeLast(); // what follows the last line end: nothing, or a line cut short
    if (lines.isEmpty() || lines.first() != kRecordHead)
        return std::nullopt;
    SaveRecord record;
    if (lines.size() > 1) {
        record.NoneKept = lines[1] == kNoneKept;
        if (!record.NoneKept)
            record.Kept = ReadIdentity(lines[1]);
    }
    for (const QByteArray &line : lines.mid(2)) {
        if (line.startsWith(kCsvPendingLine))
            record.CsvPending = ReadIdentity(line.mid(qsizetype(std::strlen(kCsvPendingLine))));
        else if (line.startsWith(kTxtPendingLine))
            record.TxtPending = ReadIdentity(line.mid(qsizetype(std::strlen(kTxtPendingLine))));
        else if (line.startsWith(kKeptLine))
            record.KeptMade = ReadIdentity(line.mid(qsizetype(std::strlen(kKeptLine))));
        else if (line == kDoneLine)
            record.Done = true;
    }
    return record;
}

// Whether `path` is the file the record lists as `listed`: a regular file
// of the inode, size and modification time it had when the save recorded it
// (the device may differ: a file system mounted again). `seen` gets its
// status.
bool IsListedFile(const QString &path, const std::optional<FileIdentity> &listed, struct stat *seen)
{
    if (!listed || ::lstat(Bytes(path).constData(), seen) != 0 || !S_ISREG(seen->st_mode))
        return false;
    FileIdentity found = IdentityOf(*seen);
    found.Device = listed->Device;
    return found == *listed;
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

// What a save uses a name of its own for, said when a file stands in its way.
constexpr char kCopyUse[] = "a save writes the new result data file under that name until it is in place";
constexpr char kKeptUse[] = "a save keeps the earlier result data file under that name until it is done";
constexpr char kRecordUse[] = "a save keeps its record of the earlier result data file under that name";

// Why a save refuses over a file under one of its names: the name, what a
// save uses it for, and `why` the file there is no file of the save's.
QString InTheWayReason(const QString &name, const char *use, const char *why)
{
    return name + QStringLiteral(" is in the way: ") + QString::fromLatin1(use) + QStringLiteral(", and ") +
           QString::fromLatin1(why) + QStringLiteral(". It is left as it is; move or rename it, then save again");
}

// The refusal when a file came under one of the save's names while it was
// under way (found free when the save began): that file is left.
constexpr char kCameMeanwhile[] = "a file came there while the save was under way";

// What stands in the way of a save under one of the names it uses, with no
// record of a save beside it: a person's own file (or link, or anything
// else), which no save writes over, moves or removes. The save refuses
// before it writes anything: the name of the result file concerned, and
// `reason` says why; "" when every name is free. A record of a save still
// there is one the repair could not end: the save refuses too.
QString InTheWay(const PairNames &names, QString *reason)
{
    if (Exists(names.CsvRecord)) {
        if (ReadRecord(names.CsvRecord))
            *reason = names.CsvRecord + QStringLiteral(" was left by an interrupted save that could not be completed "
                                                       "or undone; it and the files of that save beside it are left "
                                                       "as they are");
        else
            *reason = InTheWayReason(names.CsvRecord, kRecordUse, "the file there is no such record");
        return names.Csv;
    }
    const struct {
        const QString &name, &of;
        const char *use;
    } uses[] = {
        {names.CsvPending, names.Csv, kCopyUse},
        {names.TxtPending, names.Txt, kCopyUse},
        {names.CsvKept, names.Csv, kKeptUse},
    };
    for (const auto &use : uses) {
        if (!Exists(use.name))
            continue;
        *reason = InTheWayReason(use.name, use.use,
                                 "the file there is no file of a save (no record of one stands beside it)");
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
// (come there since the save found it free) refuses the save and stays,
// named with what a save uses the name for (`use`). `whole` gets the new
// file's status before it has the name (platform::WriteNewFile).
int WriteNew(const QString &path, const QByteArray &data, std::optional<unsigned> mode, const char *use,
             QString *reason, const std::function<bool(const struct stat &)> &whole = {})
{
    switch (platform::WriteNewFile(path, data, mode, reason, {}, whole)) {
    case platform::NewFile::NotCreated:
        if (Exists(path))
            *reason = InTheWayReason(path, use, kCameMeanwhile);
        return SAVE_OPEN_FAILED;
    case platform::NewFile::NotWritten:
        return SAVE_WRITE_FAILED;
    case platform::NewFile::Written:
        break;
    }
    return SAVE_OK;
}

// Ends the kept name of the save's record (it lists "kept"), beside the
// tab-separated file: the name goes when its bytes stand whole at another
// name (the tab-separated file's, or another name of its own) or when it is
// nothing but a link or the like (no bytes of a file go with its name);
// after a save that replaced the tab-separated file (`replaced`) also when it
// is the very file the record names, unchanged. Before the replacement the
// save's kept file is the old tab-separated file under a second name or a
// copy of its bytes: anything else there is no file of the save's (it came
// under the name before the save could keep the old one there) and is left
// as it is. After it, anything else is set aside (its new name added to
// `setAside`). False when the name could not be freed.
bool EndKept(const PairNames &names, const SaveRecord &record, bool replaced, QStringList *setAside)
{
    struct stat status {};
    if (::lstat(Bytes(names.CsvKept).constData(), &status) != 0)
        return errno == ENOENT;
    bool goes = !S_ISREG(status.st_mode) || status.st_nlink > 1 || SameContent(names.CsvKept, names.Csv);
    if (!goes && replaced && record.Kept)
        goes = IdentityOf(status) == *record.Kept;
    if (goes)
        return platform::RemoveSeenFile(names.CsvKept, status);
    if (!replaced)
        return true;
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
// the file system has no hard links, only there. The name was free when the
// save began; should anything have come there since, it stays: 0, or the
// system's error number (EEXIST for that).
int KeepOldCsv(const PairNames &names)
{
    const QByteArray csv = Bytes(names.Csv), kept = Bytes(names.CsvKept);
    if (::link(csv.constData(), kept.constData()) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    if (::renameat2(AT_FDCWD, csv.constData(), AT_FDCWD, kept.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // No rename that replaces nothing either: one onto a name that is not there.
    if (Exists(names.CsvKept))
        return EEXIST;
    return RenameOver(names.Csv, names.CsvKept) ? 0 : errno;
}

// The save is over, done or undone: the kept file (this save's own) and then
// its record go. The old tab-separated file, when it is not at its name
// (step 1 renamed it away), goes back first; should it not go back, both
// stay for the next repair.
void EndKeeping(const PairNames &names)
{
    if (!Exists(names.Csv) && !RenameOver(names.CsvKept, names.Csv))
        return;
    if (::unlink(Bytes(names.CsvKept).constData()) == 0 || errno == ENOENT)
        Remove(names.CsvRecord);
}

// Brings back to a matching pair what an interrupted save left beside
// `names` (RepairResultPair), the folder locked by the caller.
bool RepairLocked(const PairNames &names, QStringList *setAside)
{
    // Without a record of a save, whatever stands under the names a save
    // uses is a person's own, and stays as it is; so does anything under a
    // name the record does not list as the save's.
    const std::optional<SaveRecord> record = ReadRecord(names.CsvRecord);
    if (!record)
        return true;
    struct stat csvPendingSeen {}, txtPendingSeen {};
    const bool csvPending = IsListedFile(names.CsvPending, record->CsvPending, &csvPendingSeen);
    const bool txtPending = IsListedFile(names.TxtPending, record->TxtPending, &txtPendingSeen);
    struct stat keptSeen {};
    bool kept = IsListedFile(names.CsvKept, record->KeptMade, &keptSeen);
    // While the text file's copy still waits, the kept name cannot yet have
    // been freed and taken by another file: a file there of the kept file's
    // inode is the kept file, written to in place since (its size and time
    // moved on).
    if (!kept && txtPending && record->KeptMade && ::lstat(Bytes(names.CsvKept).constData(), &keptSeen) == 0 &&
        S_ISREG(keptSeen.st_mode) && keptSeen.st_ino == record->KeptMade->Inode)
        kept = true;
    const auto endRecord = [&](bool keptEnded) {
        if (keptEnded)
            Remove(names.CsvRecord);
    };
    // The save had put both files in place: only its kept file is left to end.
    if (record->Done) {
        endRecord(!kept || EndKept(names, *record, true, setAside));
        return true;
    }
    // The new tab-separated file is in place while the text file's pending
    // copy waits: stopped between the renames. Not so when the file at the
    // name holds what the kept file holds, or, none kept, the save recorded
    // one to keep (a failed save had put the old one back when it was
    // stopped), or there is none (it had removed the new one).
    bool newCsvInPlace = record->CsvPending && !csvPending && txtPending && Exists(names.Csv);
    if (newCsvInPlace)
        newCsvInPlace = kept ? !SameContent(names.Csv, names.CsvKept) : record->NoneKept;
    if (!newCsvInPlace) {
        // Stopped before the tab-separated file was replaced (the old pair
        // stands), after the text file was, while undoing, or nothing of
        // ours. The text file's copy goes first (its copy alone means the
        // tab-separated file was replaced), the record last: it tells what
        // stands.
        const bool replaced = record->CsvPending && record->TxtPending && !csvPending && !txtPending;
        if (txtPending)
            platform::RemoveSeenFile(names.TxtPending, txtPendingSeen);
        if (csvPending)
            platform::RemoveSeenFile(names.CsvPending, csvPendingSeen);
        if (kept && !Exists(names.Csv)) {
            // The old file renamed away by step 1 goes back; a planted link
            // to another file only leaves the name it was given here.
            if (MayPutBack(names, *record))
                RenameOver(names.CsvKept, names.Csv);
            else
                platform::RemoveSeenFile(names.CsvKept, keptSeen);
            endRecord(!Exists(names.CsvKept));
        } else {
            endRecord(!kept || EndKept(names, *record, replaced, setAside));
        }
        return true;
    }
    if (RenameOver(names.TxtPending, names.Txt)) {
        endRecord(!kept || EndKept(names, *record, true, setAside));
        LogToFile(QStringLiteral("Result file ") + names.Txt + QStringLiteral(" completed from an interrupted save"),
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
        if (kept)
            platform::RemoveSeenFile(names.CsvKept, keptSeen);
        undone = true;
    }
    if (undone) {
        platform::RemoveSeenFile(names.TxtPending, txtPendingSeen);
        Remove(names.CsvRecord);
        LogToFile(QStringLiteral("Result file ") + names.Csv +
                      QStringLiteral(" put back as it was before an interrupted save"),
                  QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize);
    }
    return false;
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
                     QString *failedPath, QString *reason, const std::function<void()> &stepDone, bool wait,
                     QStringList *setAside)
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
    const platform::FolderLock lock(names.Csv, wait ? platform::FolderLock::Wait::Yes : platform::FolderLock::Wait::No);
    if (lock.Busy()) {
        *reason = QStringLiteral("another save of files in this folder is under way; nothing was written. Save "
                                 "again once it has finished");
        return fail(csv, SAVE_OPEN_FAILED);
    }
    // What a save interrupted since a repair before this one left.
    RepairLocked(names, setAside);
    if (const QString inTheWay = InTheWay(names, reason); !inTheWay.isEmpty())
        return fail(inTheWay == names.Txt ? txt : csv, SAVE_OPEN_FAILED);
    // ReplaceTarget found a regular file or nothing.
    const std::optional<FileIdentity> old = IdentityOf(names.Csv);
    if (const int result = WriteNew(names.CsvRecord, RecordText(old), std::nullopt, kRecordUse, reason);
        result != SAVE_OK)
        return fail(csv, result);
    done();
    // Each copy is listed in the record, with its identity, before it has
    // its name: a file under the name is the save's own only so.
    struct stat csvPendingMade {}, txtPendingMade {};
    bool csvMade = false, txtMade = false; // only the save's own copies go
    const auto listed = [&](const char *line, struct stat *made) {
        return [&, line, made](const struct stat &status) {
            *made = status;
            if (!AppendRecordLine(names.CsvRecord, line + IdentityText(IdentityOf(status)), reason))
                return false;
            done();
            return true;
        };
    };
    bool kept = false; // step 1 done
    auto failBeforeCsv = [&](const QString &path, int result) {
        if (txtMade)
            platform::RemoveSeenFile(names.TxtPending, txtPendingMade);
        if (csvMade)
            platform::RemoveSeenFile(names.CsvPending, csvPendingMade);
        if (kept)
            EndKeeping(names);
        else
            Remove(names.CsvRecord);
        return fail(path, result);
    };

    if (const int result = WriteNew(names.CsvPending, csvData, platform::ReplacedMode(names.Csv), kCopyUse, reason,
                                    listed(kCsvPendingLine, &csvPendingMade));
        result != SAVE_OK)
        return failBeforeCsv(csv, result);
    csvMade = true;
    done();
    if (const int result = WriteNew(names.TxtPending, txtData, platform::ReplacedMode(names.Txt), kCopyUse, reason,
                                    listed(kTxtPendingLine, &txtPendingMade));
        result != SAVE_OK)
        return failBeforeCsv(txt, result);
    txtMade = true;
    done();
    // 1.
    if (old) {
        const std::optional<FileIdentity> keeping = IdentityOf(names.Csv);
        if (!keeping) {
            *reason = QStringLiteral("it is no longer there (removed or renamed while the save was under way)");
            return failBeforeCsv(csv, SAVE_WRITE_FAILED);
        }
        if (!AppendRecordLine(names.CsvRecord, kKeptLine + IdentityText(*keeping), reason))
            return failBeforeCsv(csv, SAVE_WRITE_FAILED);
        done();
        if (const int error = KeepOldCsv(names); error != 0) {
            if (error == EEXIST) {
                *reason = InTheWayReason(names.CsvKept, kKeptUse, kCameMeanwhile);
                return failBeforeCsv(csv, SAVE_OPEN_FAILED);
            }
            *reason = SystemReason(error);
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
            platform::RemoveSeenFile(names.TxtPending, txtPendingMade);
            done();
            Remove(names.CsvRecord);
            done();
        }
        return fail(txt, SAVE_WRITE_FAILED);
    }
    done();
    // 4. The record says the pair is in place, and stays while the kept
    // file does (it could not be removed): the next save's repair ends it.
    QString ignored;
    AppendRecordLine(names.CsvRecord, kDoneLine, &ignored);
    done();
    if (kept) {
        const bool removed = ::unlink(Bytes(names.CsvKept).constData()) == 0 || errno == ENOENT;
        done();
        if (!removed)
            return SAVE_OK;
    }
    Remove(names.CsvRecord);
    done();
    return SAVE_OK;
}

bool RepairResultPair(const QString &txtFileName, const QString &csvFileName, QStringList *setAside, bool wait)
{
    if (txtFileName.isEmpty() || csvFileName.isEmpty())
        return true;
    const PairNames names(RepairPlace(txtFileName), RepairPlace(csvFileName));
    const platform::FolderLock lock(names.Csv, wait ? platform::FolderLock::Wait::Yes : platform::FolderLock::Wait::No);
    // Another save under way: the save that follows says so.
    if (lock.Busy())
        return true;
    return RepairLocked(names, setAside);
}
