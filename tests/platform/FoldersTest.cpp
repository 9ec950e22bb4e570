#include "platform/Folders.h"
#include "platform/InputFile.h"
#include "support/OwnFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using testing_support::OwnFile;
using testing_support::TempDir;

namespace {

// Points VORTREL_ROOT at another folder for one test.
class RootedAt : public testing_support::ScopedEnvironment {
public:
    explicit RootedAt(const QString &root) : ScopedEnvironment("VORTREL_ROOT", root) {}
};

} // namespace

TEST(Folders, AllLiveUnderTheRootWithTrailingSlashAndExist)
{
    TempDir root;
    RootedAt rooted(root.path());
    const QString base = QDir(root.path()).absolutePath() + QLatin1Char('/');
    EXPECT_EQ(platform::ConfigFolder(), base + "config/");
    EXPECT_EQ(platform::CommonAppDataFolder(), base + "appdata/");
    EXPECT_EQ(platform::CommonDesktopFolder(), base + "Desktop/");
    EXPECT_EQ(platform::CommonDocumentsFolder(), base + "Documents/");
    for (const QString &f : {platform::ConfigFolder(), platform::CommonAppDataFolder(),
                             platform::CommonDesktopFolder(), platform::CommonDocumentsFolder()})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
}

TEST(Folders, FolderThatCannotBeMadeIsNotAvailable)
{
    TempDir root;
    root.write("appdata", "a file in the way");
    RootedAt rooted(root.path());
    EXPECT_EQ(platform::CommonAppDataFolder(), "");
    EXPECT_FALSE(platform::CommonDesktopFolder().isEmpty());
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder)
{
    const QString folder = platform::ProgramFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(QFileInfo::exists(folder + "platform_tests"));
}

TEST(Folders, TrailingSlashIsAddedOnce)
{
    EXPECT_EQ(platform::WithTrailingSlash("/a/b"), "/a/b/");
    EXPECT_EQ(platform::WithTrailingSlash("/a/b/"), "/a/b/");
    EXPECT_EQ(platform::WithTrailingSlash(""), "");
}

// A file dialog's state (its last folder and history) is kept by Qt in
// "QtProject.conf": under the root it lands in the root's config folder,
// never in the user's own.
TEST(Folders, FileDialogStateLandsUnderTheRoot)
{
    TempDir root, home;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("surveys")));
    const QString surveys = QDir(root.path()).absoluteFilePath(QStringLiteral("surveys"));
    {
        RootedAt rooted(root.path());
        testing_support::ScopedEnvironment user("HOME", home.path());
        testing_support::ScopedEnvironment userConfig("XDG_CONFIG_HOME", QString());
        platform::KeepQtSettingsUnderRoot();
        {
            QFileDialog dialog(nullptr, QStringLiteral("Open"), root.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testing_support::kGuardMs));
            auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Into the folder by its name, then away without a choice.
            QTest::keyClicks(name, QStringLiteral("surveys"));
            QTest::keyClick(name, Qt::Key_Return);
            ASSERT_EQ(QDir(dialog.directory()).absolutePath(), surveys);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
        }
        const QString kept = QDir(root.path()).filePath(QStringLiteral("config/QtProject.conf"));
        // Taken in from Qt's copy once Qt has written it.
        EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::ReadAll(kept).contains("[FileDialog]"); }));
        const QByteArray state = testing_support::ReadAll(kept);
        EXPECT_TRUE(state.contains("[FileDialog]")) << kept.toStdString() << ": " << state.toStdString();
        EXPECT_TRUE(state.contains(surveys.toUtf8())) << state.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral(".config/QtProject.conf"))));
    }
    platform::KeepQtSettingsUnderRoot(); // the test program's own root again
}

// Qt reads its own settings file whole when a file dialog is made, and a
// named pipe there would hold the dialog (and the program) for ever: the
// file goes through the check of a settings file, and what is refused is
// left as it is while the dialogs keep no state. A pipe is watched from a
// thread that opens its other end: the open returns only when a reader came.
TEST(Folders, QtStateFileThatIsNoRegularFileIsLeftAloneAndHoldsNoDialog)
{
    for (const OwnFile &form : testing_support::OwnFileForms("settings file", SETTINGS_FILE.MaxSize)) {
        SCOPED_TRACE(form.What);
        TempDir root;
        RootedAt rooted(root.path());
        const QString path = QDir(root.path()).filePath(QStringLiteral("config/QtProject.conf"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (!testing_support::MakeOwnFile(form, path, SETTINGS_FILE.MaxSize)) {
            ADD_FAILURE() << "cannot make it (a device node needs the right to make one)";
            continue;
        }
        const bool pipe = form.Made == OwnFile::NamedPipe || form.Made == OwnFile::LinkToNamedPipe;
        const QByteArray pipeName = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        std::atomic<bool> readerCame{false};
        std::thread watcher;
        if (pipe)
            watcher = std::thread([&] {
                const int fd = ::open(pipeName.constData(), O_WRONLY | O_CLOEXEC);
                readerCame = true;
                if (fd >= 0)
                    ::close(fd);
            });
        platform::KeepQtSettingsUnderRoot();
        EXPECT_EQ(platform::QtSettingsRefusal(), form.Reason);
        auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Open"), root.path());
        const bool read = readerCame;
        if (pipe) {
            // Lets the watcher go if nobody else did.
            const int reader = ::open(pipeName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            watcher.join();
            ::close(reader);
        }
        EXPECT_FALSE(read) << "the dialog read the named pipe";
        if (read)
            (void)dialog.release(); // its state would be written into the pipe, and wait there
        dialog.reset();
        EXPECT_EQ(testing_support::OwnFileChange(form, path, SETTINGS_FILE.MaxSize), QString());
    }
    platform::KeepQtSettingsUnderRoot(); // the test program's own root again
}
