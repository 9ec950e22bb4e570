/*
 * Checks that StartProgram runs a program directly, with each argument passed as given, and that a
 * program which cannot be found makes it return false, with an error naming it when a path was
 * given.
 */
#include "platform/Launcher.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testing_support::TempDir;

TEST(Launcher, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    TempDir dir;
    // A shell would split this name and run the command after ';'.
    const QString name = dir.file("a b; touch pwned $(x).txt");
    QString error;
    ASSERT_TRUE(platform::StartProgram("touch", {name}, dir.path(), &error)) << error.toStdString();
    // The started program runs apart from this test, so its file is waited for rather than checked
    // at once.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return QFileInfo::exists(name); }));
    EXPECT_FALSE(QFileInfo::exists(dir.file("pwned")));
}

TEST(Launcher, MissingProgramIsReported)
{
    TempDir dir;
    QString error;
    EXPECT_FALSE(platform::StartProgram(dir.file("Dellmoor"), {}, {}, &error));
    EXPECT_TRUE(error.contains("Dellmoor"));
    EXPECT_FALSE(platform::StartProgram("no-such-program-vortrel", {}, {}, &error));
}
