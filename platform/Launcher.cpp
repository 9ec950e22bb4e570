/*
 * Starts another program detached, with its input read from the null device, after checking that a
 * program given as a path is executable; failures come back as false with a one-line reason
 * through the optional error pointer.
 */
#include "platform/Launcher.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

bool StartProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
                  QString *error, qint64 *processId)
{
    // Only a name with a slash is checked here; a bare name is left for the start to find.
    if (program.isEmpty() || (program.contains(QLatin1Char('/')) && !QFileInfo(program).isExecutable())) {
        if (error)
            *error = QStringLiteral("Cannot start %1: no such program").arg(program);
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached(processId)) {
        if (error)
            *error = QStringLiteral("Cannot start %1: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

} // namespace platform
