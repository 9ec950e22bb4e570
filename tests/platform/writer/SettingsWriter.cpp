// One writer of a settings file, run twice at once by the settings tests:
// `settings_writer <file> <section> <count>` waits for a line on standard
// input (so that both start together), then writes the values "Key0" up to
// "Key<count-1>" of the section one by one as fast as it can. Exit code 0
// when every write said it was written.
#include "platform/Settings.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    platform::Settings settings(arguments[1]);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    bool written = true;
    for (int key = 0; key < arguments[3].toInt(); ++key)
        written = settings.WriteInteger(arguments[2], QStringLiteral("Key%1").arg(key), key) && written;
    return written ? 0 : 1;
}
