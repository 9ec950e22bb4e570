// Fuzzing the depth-file editor's reader: the input is read as a depth/time
// file into the grid, every problem line answered as a user would. Nothing
// may crash or hang.
#include "FuzzFiles.h"
#include "dellmoor/core/DepthGridReader.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        SetDialogsBuild(DialogsBuild::Dellmoor);
        return true;
    }();
    (void)once;
    static platform::ScriptedMessageService boxes;
    boxes.Clear();
    const QString path = fuzz::WriteInput(QStringLiteral("F.dth"), data, size);
    TDepthGrid grid;
    ReadDepthFile(grid, path);
    return 0;
}
