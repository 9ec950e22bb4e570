/*
 * Gives Qt a folder name it can decode. A name whose UTF-8 already equals its file bytes is
 * returned as is. Any other name gets a /proc/self/fd path to a descriptor that is opened once per
 * name and kept in a mutex-guarded table until LetFolderForQtGo closes it.
 */
#include "platform/QtFolder.h"

#include "platform/FileNames.h"

#include <QHash>
#include <QMutex>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

struct HeldFolders {
    QMutex mutex;
    QHash<QString, int> descriptors;
};

HeldFolders &Held()
{
    static HeldFolders held;
    return held;
}

} // namespace

QString FolderForQt(const QString &folder)
{
    const QByteArray bytes = FileNameBytes(folder);
    if (folder.toUtf8() == bytes)
        return folder;
    HeldFolders &held = Held();
    const QMutexLocker lock(&held.mutex);
    int fd = held.descriptors.value(folder, -1);
    if (fd < 0) {
        // O_PATH gives a descriptor used only for naming the folder.
        fd = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return {};
        held.descriptors.insert(folder, fd);
    }
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

void LetFolderForQtGo(const QString &folder)
{
    HeldFolders &held = Held();
    const QMutexLocker lock(&held.mutex);
    // For an unknown name, take returns 0, which the check skips.
    const int fd = held.descriptors.take(folder);
    if (fd > 0)
        ::close(fd);
}

} // namespace platform
