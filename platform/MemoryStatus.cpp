/*
 * Reads the total and available memory from /proc/meminfo and turns them into a total in kBytes
 * and a load percentage.
 */
#include "platform/MemoryStatus.h"

#include <QFile>
#include <QList>

namespace platform {

bool MemoryStatus(qint64 *totalKiloBytes, int *loadPercent)
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    qint64 total = -1;
    qint64 available = -1;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        // simplified() folds the spaces, so "MemTotal:   16000000 kB" splits into "MemTotal:",
        // "16000000", "kB".
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "MemTotal:")
            total = fields[1].toLongLong();
        else if (fields[0] == "MemAvailable:")
            available = fields[1].toLongLong();
    }
    // A missing line keeps its -1; a zero total also keeps the division defined: total 16000000,
    // available 4000000 gives 75.
    if (total <= 0 || available < 0)
        return false;
    *totalKiloBytes = total;
    *loadPercent = static_cast<int>((total - available) * 100 / total);
    return true;
}

} // namespace platform
