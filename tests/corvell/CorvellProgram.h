#pragma once
// The control program's forms as its entry point creates them, in a settings
// and data root of their own, for tests that drive its main window.
#include "corvell/ui/fDebug.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

#include <QByteArray>
#include <memory>

namespace corvell_test {

struct Program {
    // `ports` lists the machine's ports for the serial link and its watcher.
    explicit Program(const testing_support::TempDir &root,
                     platform::SerialPortEnumerator ports = platform::ListSerialDevices)
        : previousRoot(qgetenv("VORTREL_ROOT"))
    {
        qputenv("VORTREL_ROOT", root.path().toUtf8());
        SetDialogsBuild(DialogsBuild::Corvell);
        window = std::make_unique<TCorvellMainForm>();
        setup = new TSetupForm(window.get());
        SetupForm = setup;
        serial = std::make_unique<TFormSerial>(nullptr, std::move(ports));
        FormSerial = serial.get();
        serial->SetHost(window.get());
        terminal = new TTerminalForm(window.get());
        debug = new TDebugForm(window.get());
        window->SetForms(setup, terminal, debug);
    }
    ~Program()
    {
        window.reset();
        FormSerial = nullptr;
        SetupForm = nullptr;
        qputenv("VORTREL_ROOT", previousRoot);
    }
    bool Show()
    {
        window->show();
        return testing_support::WaitUntil([&] { return window->FirstShowDone; });
    }
    bool Close()
    {
        window->close();
        return !window->isVisible();
    }
    QByteArray previousRoot;
    std::unique_ptr<TCorvellMainForm> window;
    TSetupForm *setup = nullptr;
    std::unique_ptr<TFormSerial> serial;
    TTerminalForm *terminal = nullptr;
    TDebugForm *debug = nullptr;
};

} // namespace corvell_test
