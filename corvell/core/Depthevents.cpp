/*
 * Writes one survey event's lines in a single append, showing an error at the caller's source
 * place when the append fails.
 */
#include "corvell/core/Depthevents.h"

#include "lib/common/Dialogs.h"

bool bWriteDepthEvent(TDepthFile &file, std::initializer_list<TDepthLine> lines, const QString &source,
                      unsigned line)
{
    if (!file.bAppendRecords(lines))
        return false;
    ShowErrorAt(QString::fromLatin1(DEPTH_FILE_SAVE_ERROR), source, line, false);
    return true;
}
