/*
 * Opens the named file without blocking, then uses fstat on that same descriptor to check that it
 * is a regular file. It then clears O_NONBLOCK so reads wait as usual, and hands the descriptor to
 * the QFile, which closes it from then on.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool OpenRegularFile(QFile &file, QString *reason)
{
    // Without O_NONBLOCK the open of a pipe would wait for a writer.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ENOENT ? QStringLiteral("no such file") : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status {};
    // When fstat fails, status stays zeroed, so the reason given is the not-regular-file one.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *reason = S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder")
                                          : QStringLiteral("it is not a regular file (a named pipe, device or socket)");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace platform
