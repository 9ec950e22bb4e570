// A settings root or home folder named in no UTF-8 (a folder copied from
// another system): every folder of the programs lies in it, by the bytes of
// its name, and none is made at the name Qt's decoding would give it.
#include "platform/Environment.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/RuntimeFolder.h"
#include "platform/Settings.h"
#include "support/Environment.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QSettings>
#include <QList>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileNameBytes;
using platform::FileNameFromBytes;
using testing_support::ScopedEnvironment;
using testing_support::TempDir;

namespace {

// `name` in `dir` by its bytes.
QString Named(const TempDir &dir, const QByteArray &name)
{
    return FileNameFromBytes(FileNameBytes(dir.path()) + '/' + name);
}

// The bytes of the file `name` ("" when there is none).
QByteArray Bytes(const QString &name)
{
    QByteArray bytes;
    const int fd = ::open(FileNameBytes(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

bool IsFolder(const QString &name)
{
    struct stat status {};
    return ::stat(FileNameBytes(name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void WriteBytes(const QString &name, const QByteArray &bytes)
{
    const int fd = ::open(FileNameBytes(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

} // namespace

// Each way the folders are found: under VORTREL_ROOT, or under the home
// folder (its XDG folders unset), the desktop from the user's
// "user-dirs.dirs" where it names one.
TEST(RootBytes, EveryFolderLiesInTheFolderOfThoseBytes)
{
    struct Case {
        const char *what;
        QByteArray root;  // VORTREL_ROOT, below the test's folder ("" for none)
        QByteArray home;  // HOME, below the test's folder
        QByteArray userDirs; // the user's "user-dirs.dirs" ("" for none)
        QList<QByteArray> folders; // config, appdata, desktop, documents below the test's folder
    };
    const Case cases[] = {
        {"VORTREL_ROOT", "root\xE9", "home", "",
         {"root\xE9/config/", "root\xE9/appdata/", "root\xE9/Desktop/", "root\xE9/Documents/"}},
        {"HOME", "", "home\xE9", "",
         {"home\xE9/.config/", "home\xE9/.local/share/", "home\xE9/Desktop/", "home\xE9/Documents/"}},
        {"HOME and its user-dirs.dirs", "", "home\xE9",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\xE9\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
         {"home\xE9/.config/", "home\xE9/.local/share/", "home\xE9/Bureau\xE9/", "home\xE9/Docs/"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString home = Named(dir, c.home);
        ASSERT_EQ(::mkdir(FileNameBytes(home).constData(), 0700), 0);
        if (!c.userDirs.isEmpty()) {
            ASSERT_EQ(::mkdir(FileNameBytes(home + QStringLiteral("/.config")).constData(), 0700), 0);
            WriteBytes(home + QStringLiteral("/.config/user-dirs.dirs"), c.userDirs);
        }
        ScopedEnvironment root("VORTREL_ROOT", c.root.isEmpty() ? QByteArray() : FileNameBytes(Named(dir, c.root)));
        ScopedEnvironment user("HOME", FileNameBytes(home));
        ScopedEnvironment config("XDG_CONFIG_HOME", QByteArray());
        ScopedEnvironment data("XDG_DATA_HOME", QByteArray());
        const QString found[] = {platform::ConfigFolder(), platform::CommonAppDataFolder(),
                                 platform::CommonDesktopFolder(), platform::CommonDocumentsFolder()};
        for (int i = 0; i < 4; ++i) {
            const QString expected = Named(dir, c.folders[i]);
            EXPECT_EQ(FileNameBytes(found[i]), FileNameBytes(expected));
            EXPECT_TRUE(IsFolder(expected)) << FileNameBytes(expected).toStdString();
        }
        // Nothing at the name Qt's decoding gives, U+FFFD for the byte.
        for (const QString &name : platform::FolderNamesIn(dir.path()))
            EXPECT_FALSE(name.contains(QChar(0xFFFD))) << name.toStdString();
        EXPECT_FALSE(IsFolder(Named(dir, c.root.isEmpty() ? QByteArray("home\xEF\xBF\xBD") : "root\xEF\xBF\xBD")));
        dir.RemoveInside();
    }
}

// Under a root named in no UTF-8: the settings are written into it, the
// programs' sockets and locks lie in its run folder and a second instance
// meets the first there, and Qt's own settings (which Qt reaches by a name it
// decodes) are taken into the root's "QtProject.conf".
TEST(RootBytes, SettingsSocketsAndQtsOwnFileLieInTheRoot)
{
    TempDir dir;
    const QString root = Named(dir, "root\xE9");
    {
        ScopedEnvironment rooted("VORTREL_ROOT", FileNameBytes(root));
        {
            auto settings = platform::Settings::OpenRegistryKey(QStringLiteral("Software\\Tarnwick\\Vortrel\\Probe"));
            ASSERT_TRUE(settings);
            EXPECT_TRUE(settings->WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("1")));
        }
        EXPECT_EQ(Bytes(root + QStringLiteral("/config/Tarnwick/Vortrel/Probe.ini")), "[S]\nV=1\n");
        EXPECT_EQ(FileNameBytes(platform::PrivateRunFolder()), FileNameBytes(root + QStringLiteral("/run")));

        platform::InstanceChannel first(QStringLiteral("RootBytesProbe"));
        QString error;
        ASSERT_TRUE(first.Listen(&error)) << error.toStdString();
        platform::InstanceChannel second(QStringLiteral("RootBytesProbe"));
        EXPECT_FALSE(second.Listen(&error)) << "a second instance did not meet the first";

        platform::KeepQtSettingsUnderRoot();
        {
            QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
            qt.setValue(QStringLiteral("FileDialog/probe"), QStringLiteral("kept"));
        }
        const QString kept = root + QStringLiteral("/config/QtProject.conf");
        EXPECT_TRUE(testing_support::WaitUntil([&] { return Bytes(kept).contains("probe=kept"); })) << Bytes(kept).constData();
    }
    platform::KeepQtSettingsUnderRoot(); // the test program's own root again
    EXPECT_FALSE(IsFolder(Named(dir, "root\xEF\xBF\xBD")));
}
