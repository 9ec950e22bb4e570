// The editor's save run as a process of its own, for the test that kills it
// during a save: opens the file named first, changes the depth of its first
// depth reading to the number given third, and saves as File|Save does.
// With a step number given second (not 0) the process stops itself
// (SIGSTOP) at that step of the save, and the test kills it there.
#include "dellmoor/core/DepthGridEdits.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"

#include <QString>
#include <csignal>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    SetDialogsBuild(DialogsBuild::Dellmoor);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int stopAt = std::atoi(argv[2]);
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
    return SaveDepthGrid(grid, path, save) ? 0 : 1;
}
