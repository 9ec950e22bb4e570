#include "platform/Folders.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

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
