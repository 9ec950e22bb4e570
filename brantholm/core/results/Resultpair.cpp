#include "brantholm/core/results/Resultpair.h"

#include "brantholm/core/results/Resultfiles.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether a save left `path`: a regular file (anything else of that name is
// no file of ours, and is only removed).
bool LeftBySave(const QString &path)
{
    struct stat status {};
    return ::lstat(Bytes(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether `path` is an old file a save kept, to be put back: a regular file
// of no other name (a hard link planted there is another file's too).
bool KeptBySave(const QString &path)
{
    struct stat status {};
    return ::lstat(Bytes(path).constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

void Remove(const QString &path)
{
    ::unlink(Bytes(path).constData());
}

bool RenameOver(const QString &from, const QString &to)
{
    return std::rename(Bytes(from).constData(), Bytes(to).constData()) == 0;
}

// The names one save of a pair uses, beside the files it replaces.
struct PairNames {
    QString Txt, Csv;               // the files replaced (where links lead)
    QString TxtPending, CsvPending; // the new files until they are in place
    QString CsvKept;                // the old tab-separated file until the text file is in place

    PairNames(const QString &txt, const QString &csv)
        : Txt(txt)
        , Csv(csv)
        , TxtPending(ResultPendingPath(txt))
        , CsvPending(ResultPendingPath(csv))
        , CsvKept(ResultKeptPath(csv))
    {
    }
};

// The file a repair looks beside: where the name leads, or the name itself
// when it leads to nothing a save writes (nothing of ours lies beside it, or
// what does cannot be put there).
QString RepairPlace(const QString &path)
{
    QString refusal;
    const QString target = platform::ReplaceTarget(path, &refusal);
    return target.isEmpty() ? path : target;
}

int WritePending(const QString &path, const QByteArray &data, const QString &replaced, QString *reason)
{
    switch (platform::WriteNewFile(path, data, platform::ReplacedMode(replaced), reason)) {
    case platform::NewFile::NotCreated:
        return SAVE_OPEN_FAILED;
    case platform::NewFile::NotWritten:
        return SAVE_WRITE_FAILED;
    case platform::NewFile::Written:
        break;
    }
    return SAVE_OK;
}

// Step 1: the old tab-separated file under its kept name as well, or, where
// the file system has no hard links, only there.
bool KeepOldCsv(const PairNames &names)
{
    Remove(names.CsvKept);
    return ::link(Bytes(names.Csv).constData(), Bytes(names.CsvKept).constData()) == 0 ||
           RenameOver(names.Csv, names.CsvKept);
}

// Before step 2 is done: the old tab-separated file, if step 1 renamed it
// away, goes back to its name; the kept name goes once the file is there
// again (should it not go back, it stays kept for the next repair).
void KeepCsvAsItIs(const PairNames &names)
{
    if (!Exists(names.Csv) && KeptBySave(names.CsvKept) && !RenameOver(names.CsvKept, names.Csv))
        return;
    Remove(names.CsvKept);
}

// After step 2, when the text file cannot follow: the kept old tab-separated
// file is renamed over the new one; none kept, there was none, and the new one
// is removed. False when the old one could not be put back (it stays kept).
bool PutOldCsvBack(const PairNames &names, bool kept)
{
    if (!kept) {
        Remove(names.Csv);
        return true;
    }
    return RenameOver(names.CsvKept, names.Csv);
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

int CommitResultPair(const QString &txt, const QByteArray &txtData, const QString &csv, const QByteArray &csvData,
                     QString *failedPath, QString *reason)
{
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
    bool kept = false; // step 1 done
    auto failBeforeCsv = [&](const QString &path, int result) {
        Remove(names.CsvPending);
        Remove(names.TxtPending);
        if (kept)
            KeepCsvAsItIs(names);
        return fail(path, result);
    };

    if (const int result = WritePending(names.CsvPending, csvData, names.Csv, reason); result != SAVE_OK)
        return failBeforeCsv(csv, result);
    if (const int result = WritePending(names.TxtPending, txtData, names.Txt, reason); result != SAVE_OK)
        return failBeforeCsv(txt, result);
    // 1. ReplaceTarget found a regular file or nothing.
    if (Exists(names.Csv)) {
        if (!KeepOldCsv(names)) {
            *reason = SystemReason(errno);
            return failBeforeCsv(csv, SAVE_WRITE_FAILED);
        }
        kept = true;
    }
    // 2.
    if (!RenameOver(names.CsvPending, names.Csv)) {
        *reason = SystemReason(errno);
        return failBeforeCsv(csv, SAVE_WRITE_FAILED);
    }
    // 3. The text file must follow, or the old tab-separated file goes back.
    if (!RenameOver(names.TxtPending, names.Txt)) {
        *reason = SystemReason(errno);
        if (PutOldCsvBack(names, kept))
            Remove(names.TxtPending);
        return fail(txt, SAVE_WRITE_FAILED);
    }
    // 4.
    Remove(names.CsvKept);
    return SAVE_OK;
}

bool RepairResultPair(const QString &txtFileName, const QString &csvFileName)
{
    if (txtFileName.isEmpty() || csvFileName.isEmpty())
        return true;
    const PairNames names(RepairPlace(txtFileName), RepairPlace(csvFileName));
    if (LeftBySave(names.CsvPending) || !LeftBySave(names.TxtPending)) {
        // Stopped before the tab-separated file was replaced (the old pair
        // stands; its copies may be gone already when a failed save was
        // stopped while undoing), after the text file was, or nothing of ours.
        KeepCsvAsItIs(names);
        Remove(names.TxtPending);
        Remove(names.CsvPending);
        return true;
    }
    // Stopped between the renames: the new tab-separated file is in place.
    if (RenameOver(names.TxtPending, names.Txt)) {
        Remove(names.CsvKept);
        LogToFile(QStringLiteral("Result file ") + txtFileName + QStringLiteral(" completed from an interrupted save"),
                  QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize);
        return true;
    }
    // The text file cannot follow: rather than leave a pair that does not
    // match, the tab-separated file goes back to what it was.
    if (PutOldCsvBack(names, KeptBySave(names.CsvKept)))
        Remove(names.TxtPending);
    LogToFile(QStringLiteral("Result file ") + csvFileName +
                  QStringLiteral(" put back as it was before an interrupted save"),
              QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize);
    return false;
}
