// The control program: one instance per user. A later start hands its command
// line to the running instance and ends; the first one shows the main window.
#include "corvell/ui/fDebug.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainHandOver.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "lib/common/ProgramCommandLine.h"
#include "lib/common/fSerial.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/ProcessStart.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"
#include "platform/RuntimeFolder.h"
#include "platform/ui/BlockedClose.h"
#include "platform/ui/WidgetMessageService.h"

#include <QApplication>
#include <clocale>
#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: corvell [depth-file.dth]\n"
    "\n"
    "Field control of the gyro survey tool over a serial port: starts a survey,\n"
    "records depths while the tool is down, stops it and downloads its data.\n"
    "One instance runs per user; a later start hands its command line (a\n"
    "depth/time file to edit) to the running one and ends.\n"
    "\n"
    "  --help, -h, /?  this text;  --version  the program version\n";

} // namespace

int main(int argc, char **argv)
{
    platform::StartProcess();
    const QStringList programArguments = CommandLineArguments(argc, argv);
    if (AnswerInfoRequest(programArguments, QString::fromLatin1(kUsage), QStringLiteral("Corvell")))
        return 0;
    if (!WindowDisplayAvailable(QStringLiteral("corvell"), programArguments))
        return ExitNoDisplay;
    platform::EnsureRuntimeFolder();
    platform::KeepQtSettingsUnderRoot();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // What is left once Qt took its own options, every byte of a name kept.
    const QStringList arguments = CommandLineArguments(argc, argv);

    SetDialogsBuild(DialogsBuild::Corvell);
    platform::WidgetMessageService boxes;
    platform::KeepBlockedCloses closes;
    platform::ScopedMessageService service(&boxes);

    QString problem;
    const std::unique_ptr<platform::InstanceLock> lock =
        platform::InstanceChannel::TakeInstanceLock(CorvellWindowClassName(), &problem);
    if (!lock && !problem.isEmpty()) {
        // Without a folder of the user's own, or a lock file that cannot be
        // taken, no start can tell whether another one runs: say why and end
        // rather than run twice.
        std::fputs(qPrintable(problem + QLatin1Char('\n')), stderr);
        ShowError(problem, false);
        return 1;
    }
    if (!lock) {
        // The running instance opens what it is handed; a name it could not
        // open, or a hand-over it ended without answering, is said here too,
        // where it was given.
        QString unhandled;
        const QStringList names = HandOverNames(arguments, &unhandled);
        if (unhandled.isEmpty() && HandOverToRunningInstance(names, &unhandled))
            return 0;
        const QByteArray line = platform::FileNameBytes(unhandled) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        ShowError(unhandled, false);
        return 1;
    }
    try {
        TCorvellMainForm window;
        TSetupForm setup(&window);
        SetupForm = &setup;
        TFormSerial serial;
        FormSerial = &serial;
        serial.SetHost(&window);
        TTerminalForm terminal(&window);
        TerminalForm = &terminal;
        TDebugForm debug(&window);
        DebugForm = &debug;
        window.SetForms(&setup, &terminal, &debug);
        window.ListenForMessages();
        window.show();
        app.exec();
        FormSerial = nullptr;
        SetupForm = nullptr;
        TerminalForm = nullptr;
        DebugForm = nullptr;
    } catch (...) {
        ShowError(QStringLiteral("Error starting program"), false);
    }
    return 0;
}
