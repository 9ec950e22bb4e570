// The depth/time file editor: one main window with the grid of the file named
// first on the command line (or chosen with File|Open).
#include "dellmoor/ui/fAbout.h"
#include "dellmoor/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/ProgramCommandLine.h"
#include "platform/Folders.h"
#include "platform/ProcessStart.h"
#include "platform/RuntimeFolder.h"
#include "platform/ui/BlockedClose.h"
#include "platform/ui/WidgetMessageService.h"

#include <QApplication>
#include <QStringList>
#include <clocale>

namespace {

const char kUsage[] =
    "Usage: dellmoor [depth-file.dth]\n"
    "\n"
    "Shows a depth/time file as an editable grid and saves it back, keeping\n"
    "nine earlier versions (.dt1 the newest to .dt9 the oldest). Without a file\n"
    "it starts empty; File|Open chooses one.\n"
    "\n"
    "  --help, -h, /?  this text;  --version  the program version\n";

} // namespace

int main(int argc, char **argv)
{
    platform::StartProcess();
    const QStringList programArguments = CommandLineArguments(argc, argv);
    if (AnswerInfoRequest(programArguments, QString::fromLatin1(kUsage), QStringLiteral("Dellmoor")))
        return 0;
    if (!WindowDisplayAvailable(QStringLiteral("dellmoor"), programArguments))
        return ExitNoDisplay;
    platform::EnsureRuntimeFolder();
    platform::KeepQtSettingsUnderRoot();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetDialogsBuild(DialogsBuild::Dellmoor);
    platform::WidgetMessageService boxes;
    platform::KeepBlockedCloses closes;
    platform::ScopedMessageService service(&boxes);

    // What the window system's options left (QApplication takes its own).
    TFormMain window(CommandLineArguments(argc, argv));
    // The program's title on the desktop (its task bar entry); the captions
    // of its windows and boxes stay their own texts.
    window.setWindowIconText(QStringLiteral("Depth File Editor"));
    // Created, not shown: its creation fixes the version before the window shows.
    TAboutForm about(&window);
    window.show();
    return app.exec();
}
