#include "platform/FileReplace.h"

#include <QSaveFile>

namespace platform {

bool ReplaceFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // Unbuffered: a short write (disk full, size limit) must show in write()'s
    // count; buffered, the commit would rename a truncated file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace platform
