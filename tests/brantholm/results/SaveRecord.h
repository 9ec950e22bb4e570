#pragma once
// The record a result pair's save leaves beside the tab-separated file while
// it is under way, as an interrupted save leaves it: for tests that lay out
// what such a save left.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace results_test {

// The record of a save that keeps the file `kept` (its identity as it is
// now), or none when `kept` is empty or names nothing.
inline QByteArray SaveRecordText(const QString &kept = {})
{
    QByteArray text = "Vortrel result save record\n";
    struct stat status {};
    if (kept.isEmpty() || ::lstat(QFile::encodeName(kept).constData(), &status) != 0)
        return text + "none\n";
    return text + QByteArray::number(qulonglong(status.st_dev)) + ' ' + QByteArray::number(qulonglong(status.st_ino)) +
           ' ' + QByteArray::number(qlonglong(status.st_size)) + ' ' + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) +
           ' ' + QByteArray::number(qlonglong(status.st_mtim.tv_nsec)) + '\n';
}

} // namespace results_test
