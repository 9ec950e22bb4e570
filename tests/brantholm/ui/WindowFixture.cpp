/*
 * Holds the helpers shared by the UI tests: reading and writing single values in the program's
 * settings file, creating the main window as the program does, and showing it until its start-up
 * splash has gone. Each settings helper opens its own Settings object on the file, so a read sees
 * what is stored there, not a cached copy.
 */
#include "WindowFixture.h"

#include "brantholm/ui/fAbout.h"

#include "lib/common/Dialogs.h"
#include "platform/Settings.h"

namespace ui_test {

QString SettingsFile() { return platform::Settings::RegistryKeyFile(CommonSettingsKey()); }

QString StoredValue(const QString &section, const QString &name)
{
    platform::Settings settings(SettingsFile());
    return settings.ReadString(section, name, QString());
}

void StoreValue(const QString &section, const QString &name, const QString &value)
{
    platform::Settings settings(SettingsFile());
    settings.WriteString(section, name, value);
}

// The dialogs build is set before the window exists so the window's dialogs use it; exitCode is
// filled only when a pointer is given.
std::unique_ptr<TBrantholm> CreateWindow(const QStringList &arguments, std::optional<int> *exitCode)
{
    SetDialogsBuild(DialogsBuild::Brantholm);
    auto window = std::make_unique<TBrantholm>();
    const std::optional<int> code = window->FormCreate(arguments, QStringLiteral("/opt/vortrel/brantholm"));
    if (exitCode)
        *exitCode = code;
    return window;
}

bool ShowPastSplash(TBrantholm &window)
{
    bool splash = false;
    // The watcher sets the flag when an About form shows while the window is in splash mode; the
    // wait then needs AboutForm back to null.
    const testing_support::ShowWatcher<TAboutForm> watch([&](TAboutForm *) { splash = splash || window.SplashMode; });
    window.show();
    return WaitUntil([&] { return splash && window.AboutForm == nullptr; });
}

} // namespace ui_test
