/*
 * Takes the lock FolderLock.h describes: the file's folder is opened read-only as a directory and
 * flocked exclusively, and the lock is retried after a signal.
 */
#include "platform/FolderLock.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FolderLock::FolderLock(const QString &file, Wait wait)
{
    const QByteArray name = FileNameBytes(file);
    const qsizetype slash = name.lastIndexOf('/');
    // A name without '/' lies in the current folder, and "/x" lies in the root.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    fd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int how = wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    while (fd_ >= 0 && ::flock(fd_, how) != 0) {
        if (errno == EWOULDBLOCK) {
            busy_ = true;
            break;
        }
        if (errno != EINTR)
            break;
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
