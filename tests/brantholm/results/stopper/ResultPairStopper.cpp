// The result pair's save run as a process of its own, for the test that
// kills it during a save: commits "<folder>/A1.txt" and "<folder>/A1.csv"
// with the texts given third and fourth. With a step number given second
// (not 0) the process stops itself (SIGSTOP) after that step of the save,
// and the test kills it there. Exit code 0 when the pair was saved, 1 when
// the save failed.
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultpair.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool noHardLinks = false;
}

// The file system's hard links, as the save reaches them: none with
// "no-hard-links" (the error a FAT file system gives).
extern "C" int link(const char *from, const char *to) noexcept
{
    if (noHardLinks) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int main(int argc, char **argv)
{
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "no-hard-links") == 0))
        return 2;
    noHardLinks = argc == 6;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int stopAt = std::atoi(argv[2]);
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
