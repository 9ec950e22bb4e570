// The firmware loader: one window that uploads a firmware file to the tool's
// bootloader over a serial port.
#include "fenwray/ui/fDebug.h"
#include "fenwray/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "platform/RuntimeFolder.h"
#include "platform/ui/WidgetMessageService.h"

#include <QApplication>
#include <QFileInfo>
#include <clocale>

int main(int argc, char **argv)
{
    platform::EnsureRuntimeFolder();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tarnwick Tools Firmware Update"));
    SetDialogsBuild(DialogsBuild::Fenwray);
    platform::WidgetMessageService boxes;
    platform::ScopedMessageService service(&boxes);

    TDebugForm debug;
    TFormSerial link;
    TMainForm window(link, debug, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    window.show();
    return app.exec();
}
