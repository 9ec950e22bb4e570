// The editor's save run as a process of its own, for the tests that kill it
// or run two at once during a save: opens the file named first, changes the
// depth of its first depth reading to the number given third, and saves as
// File|Save does. Exit code 0 when saved, 1 when not.
// With a step number given second (not 0) the process stops itself
// (SIGSTOP) at that step of the save, and the test kills it there (or lets
// it go on). Further words emulate a file system and stop points:
//   "no-noreplace": a rename that must not replace fails as where the file
//     system cannot do it (EINVAL);
//   "no-hard-links": every link fails as on a file system without hard
//     links (a FAT stick, EPERM);
//   "chosen:NAME": the process stops itself once the save has looked at the
//     temporary name NAME (its last part) and is about to take it.
#include "dellmoor/core/DepthGridEdits.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"

#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool noReplaceFails = false;
bool noHardLinks = false;

} // namespace

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) noexcept
{
    if (noReplaceFails && (flags & RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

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
    if (argc < 4)
        return 2;
    SetDialogsBuild(DialogsBuild::Dellmoor);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int stopAt = std::atoi(argv[2]);
    QString chosenStop;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "no-noreplace") == 0)
            noReplaceFails = true;
        else if (std::strcmp(argv[i], "no-hard-links") == 0)
            noHardLinks = true;
        else if (std::strncmp(argv[i], "chosen:", 7) == 0)
            chosenStop = QLatin1Char('/') + QString::fromLocal8Bit(argv[i] + 7);
        else
            return 2;
    }
    TDepthGrid grid;
    if (!ReadDepthFile(grid, path).opened)
        return 3;
    for (size_t row = 0; row < grid.Rows.size(); ++row) {
        if (grid.Rows[row].code == TARGET_DEPTH_SHOT) {
            ChangeNumber(grid, int(row), ColDepth, std::atof(argv[3]));
            break;
        }
    }
    TBackupSave save;
    save.Step = [stopAt](int step) {
        if (step == stopAt)
            std::raise(SIGSTOP);
    };
    if (!chosenStop.isEmpty()) {
        save.Chosen = [chosenStop](const QString &name) {
            if (name.endsWith(chosenStop))
                std::raise(SIGSTOP);
        };
    }
    return SaveDepthGrid(grid, path, save) ? 0 : 1;
}
