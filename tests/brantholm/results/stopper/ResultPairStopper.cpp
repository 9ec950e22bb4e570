// The result pair's save run as a process of its own, for the test that
// kills it during a save: commits "<folder>/A1.txt" and "<folder>/A1.csv"
// with the texts given third and fourth. With a step number given second
// (not 0) the process stops itself (SIGSTOP) after that step of the save,
// and the test kills it there; with "write:N" second instead, before the
// N-th write into a regular file (the record's, then the copies', as they
// are written). With "no-hard-links" fifth, the process sees a
// file system without hard links (a FAT stick): every link fails as there.
// Exit code 0 when the pair was saved, 1 when the save failed.
//
// With "repair" third instead, it repairs that pair as the next save would,
// stopping itself after the step-th call that changes a name (a remove, a
// rename, a link: done or failed). Exit code 0 when the pair was repaired.
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultpair.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool noHardLinks = false;
int namesChangedStop = 0; // stop after this call that changes a name (0: never)
int namesChanged = 0;
int writesStop = 0; // stop before this write into a regular file (0: never)
int writes = 0;

// Once a call that changes a name is done: the stop, when it is the one.
int Changed(int result)
{
    const int error = errno;
    if (++namesChanged == namesChangedStop)
        std::raise(SIGSTOP);
    errno = error;
    return result;
}

} // namespace

// The file system's hard links, as the save reaches them: none with
// "no-hard-links" (the error a FAT file system gives).
extern "C" int link(const char *from, const char *to) noexcept
{
    if (noHardLinks) {
        errno = EPERM;
        return Changed(-1);
    }
    return Changed(::linkat(AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" ssize_t write(int fd, const void *data, size_t size) noexcept
{
    struct stat status {};
    if (writesStop > 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ++writes == writesStop)
        std::raise(SIGSTOP);
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" int unlink(const char *path) noexcept
{
    return Changed(::unlinkat(AT_FDCWD, path, 0));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    return Changed(::renameat(AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) noexcept
{
    return Changed(int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags)));
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[3], "repair") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        namesChangedStop = std::atoi(argv[2]);
        return RepairResultPair(folder + QStringLiteral("/A1.txt"), folder + QStringLiteral("/A1.csv")) ? 0 : 1;
    }
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "no-hard-links") == 0))
        return 2;
    noHardLinks = argc == 6;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool atWrite = std::strncmp(argv[2], "write:", 6) == 0;
    const int stopAt = atWrite ? 0 : std::atoi(argv[2]);
    if (atWrite)
        writesStop = std::atoi(argv[2] + 6);
    int step = 0;
    QString failedPath;
    QString reason;
    const int result = CommitResultPair(folder + QStringLiteral("/A1.txt"), QByteArray(argv[3]),
                                        folder + QStringLiteral("/A1.csv"), QByteArray(argv[4]), &failedPath, &reason,
                                        [&step, stopAt] {
                                            if (++step == stopAt)
                                                std::raise(SIGSTOP);
                                        });
    return result == SAVE_OK ? 0 : 1;
}
