// main() of every test program: a QApplication on the offscreen platform, the
// C numeric locale, and VORTREL_ROOT pointing at a private folder of this
// test process, whatever the environment held: no test touches the user's
// own settings, logs or data, and tests running side by side share nothing.
// The runtime folder is made sure of as the programs do it, so that listing
// the tests (at build time) and running them print no warning about it, and
// Qt's own settings (file dialogs) stay under the root as in the programs.
// Port claims go into a lock folder of the process's own too: tests running
// side by side open pseudo-terminals whose names the system gives out again,
// and a claim one test keeps must not stand for another test's port.
#include "platform/Folders.h"
#include "platform/RuntimeFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <sys/stat.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    platform::EnsureRuntimeFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("VORTREL_ROOT", root.path().toUtf8());
    const QByteArray locks = root.path().toUtf8() + "/locks";
    if (qEnvironmentVariableIsEmpty("VORTREL_LOCK_FOLDER") && ::mkdir(locks.constData(), 0700) == 0)
        qputenv("VORTREL_LOCK_FOLDER", locks);
    platform::KeepQtSettingsUnderRoot();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
