#pragma once
// The record a result pair's save leaves beside the tab-separated file while
// it is under way, as an interrupted save leaves it: for tests that lay out
// what such a save left.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace results_test {

// The five numbers that identify the file at `path` as a save records them;
// zeros when nothing is there (a copy the save made and that went since).
inline QByteArray RecordedIdentity(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "0 0 0 0 0";
    return QByteArray::number(qulonglong(status.st_dev)) + ' ' + QByteArray::number(qulonglong(status.st_ino)) + ' ' +
           QByteArray::number(qlonglong(status.st_size)) + ' ' + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) +
           ' ' + QByteArray::number(qlonglong(status.st_mtim.tv_nsec));
}

// What an interrupted save had made when it stopped, as its record lists
// it: the pending copies and the old file under its kept name (named by the
// files now there, which the record lists as they are; a name with nothing
// there: made and gone since).
struct SaveMade {
    QString csvPending, txtPending, kept; // empty: not made
};

// The record of a save that keeps the file `kept` (its identity as it is
// now), or none when `kept` is empty or names nothing, and that made what
// `made` says.
inline QByteArray SaveRecordText(const QString &kept = {}, const SaveMade &made = {})
{
    struct stat status {};
    QByteArray text = "Vortrel result save record\n";
    text += kept.isEmpty() || ::lstat(QFile::encodeName(kept).constData(), &status) != 0 ? QByteArray("none")
                                                                                          : RecordedIdentity(kept);
    text += '\n';
    if (!made.csvPending.isEmpty())
        text += "pending csv " + RecordedIdentity(made.csvPending) + '\n';
    if (!made.txtPending.isEmpty())
        text += "pending txt " + RecordedIdentity(made.txtPending) + '\n';
    if (!made.kept.isEmpty())
        text += "kept " + RecordedIdentity(made.kept) + '\n';
    return text;
}

} // namespace results_test
