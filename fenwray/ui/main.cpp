// The firmware loader: one window that uploads a firmware file to the tool's
// bootloader over a serial port.
#include "fenwray/ui/fDebug.h"
#include "fenwray/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "lib/common/ProgramCommandLine.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/ProcessStart.h"
#include "platform/RuntimeFolder.h"
#include "platform/ui/BlockedClose.h"
#include "platform/ui/WidgetMessageService.h"

#include <QApplication>
#include <clocale>

namespace {

// This text is printed in answer to --help, -h or /?.
const char kUsage[] =
    "Usage: fenwray\n"
    "\n"
    "Uploads a firmware file (.gbl) to the survey tool's bootloader over a serial\n"
    "port. The file and the port are chosen in the window; a port that is not\n"
    "listed (a USB adapter's or a pseudo-terminal's device path) can be typed in.\n"
    "\n"
    "  --help, -h, /?  this text;  --version  the program version\n";

} // namespace

int main(int argc, char **argv)
{
    platform::StartProcess();
    const QStringList arguments = CommandLineArguments(argc, argv);
    // Help and version requests are answered before any display check or window, and the program
    // exits with 0.
    if (AnswerInfoRequest(arguments, QString::fromLatin1(kUsage), QStringLiteral("Fenwray")))
        return 0;
    if (!WindowDisplayAvailable(QStringLiteral("fenwray"), arguments))
        return ExitNoDisplay;
    platform::EnsureRuntimeFolder();
    platform::KeepQtSettingsUnderRoot();
    QApplication app(argc, argv);
    // Set after QApplication is built, because that construction can set the C locale from the
    // environment. This keeps '.' as the decimal point for C number formatting and parsing.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tarnwick Tools Firmware Update"));
    SetDialogsBuild(DialogsBuild::Fenwray);
    platform::WidgetMessageService boxes;
    platform::KeepBlockedCloses closes;
    platform::ScopedMessageService service(&boxes);
    ReportQtSettingsRefused();
    ReportSettingsProblems();

    // The debug window and the link are created before the main window and so destroyed after it.
    // The window holds references to both for its whole lifetime.
    TDebugForm debug;
    TFormSerial link;
    // The name passed is the last part of the running program's path, which FormShow compares with
    // kProgramName.
    TMainForm window(link, debug, platform::LastPartOf(platform::ProgramFile()));
    window.show();
    return app.exec();
}
