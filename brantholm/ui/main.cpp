// The processing program: the main window, or with "/QP" an unattended batch
// run that ends with an exit code.
#include "brantholm/ui/SurveyOpenLink.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fMainCommandLine.h"
#include "lib/common/Dialogs.h"
#include "lib/common/ProgramCommandLine.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/ProcessStart.h"
#include "platform/Launcher.h"
#include "platform/RuntimeFolder.h"
#include "platform/ui/BlockedClose.h"
#include "platform/ui/WidgetMessageService.h"

#include <QApplication>
#include <QStringList>
#include <clocale>

int main(int argc, char **argv)
{
    platform::StartProcess();
    const QStringList arguments = CommandLineArguments(argc, argv);
    if (AnswerInfoRequest(arguments, UsageText(), QStringLiteral("Brantholm")))
        return 0;
    // Batch mode needs no display; the window does.
    if (CommandLineAsksBatch(arguments))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (!WindowDisplayAvailable(QStringLiteral("brantholm"), arguments))
        return ExitNoDisplay;
    platform::EnsureRuntimeFolder();
    platform::KeepQtSettingsUnderRoot();

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetDialogsBuild(DialogsBuild::Brantholm);
    platform::WidgetMessageService boxes;
    platform::KeepBlockedCloses closes;
    const bool batch = CommandLineAsksBatch(arguments);
    // Unattended: what would have been shown, and why the run ends, go to
    // standard error too.
    SetMessagesToStandardError(batch);
    platform::ScopedMessageService service(batch ? nullptr : &boxes);

    int code = 0;
    {
        TBrantholm window;
        InstallSurveyOpen(window);
        window.CreateResultWindowHook = CreateGridForm;
        if (const std::optional<int> exitCode = window.FormCreate(arguments, QString::fromLocal8Bit(argv[0]))) {
            code = *exitCode;
            if (batch && code != 0)
                WriteStandardErrorLine(BatchExitReason(code));
        } else {
            window.ListenForMessages();
            window.show();
            code = app.exec();
            if (window.RestartRequested)
                platform::StartProgram(platform::ProgramFile());
        }
    }
    return code;
}
