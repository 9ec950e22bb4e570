/*
 * Starts a program with the system environment minus its display variables, VORTREL_ROOT and the
 * working folder set to root, and DISPLAY only when one is given. It then waits up to three
 * minutes for the program.
 */
#include "tests/support/ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace testing_support {

ProgramRun RunWithoutDisplay(const QString &program, const QStringList &arguments, const QString &root,
                             const QString &display)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORTREL_ROOT"), root);
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root);
    process.start(program, arguments);
    ProgramRun run;
    // On a timeout or an abnormal exit the process is killed and reaped, and the run comes back
    // with Code at -1000 and no output.
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Code = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

} // namespace testing_support
