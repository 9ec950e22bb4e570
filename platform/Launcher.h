#pragma once
// Starting other programs: the program file and its arguments as a list, never
// through a shell, detached from this process (it is not waited for).
// Opening documents and web addresses with the desktop's handler needs the GUI
// module: platform/ui/OpenDocument.h.
#include <QString>
#include <QStringList>

namespace platform {

// Starts `program` (a path; a bare name is looked up in PATH) with
// `arguments`, in `workingFolder` when given. False when it cannot be started;
// `error` then says why. `processId` receives the started program's id.
bool StartProgram(const QString &program, const QStringList &arguments = {}, const QString &workingFolder = {},
                  QString *error = nullptr, qint64 *processId = nullptr);

} // namespace platform
