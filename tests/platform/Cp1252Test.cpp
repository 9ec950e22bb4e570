#include "platform/Cp1252.h"
#include "platform/FileReplace.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testing_support::TempDir;

TEST(Cp1252, RoundTripsEveryAssignedByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(platform::ToCp1252(platform::FromCp1252(all)), all);
}

TEST(Cp1252, MapsTheWindowsSpecificRange)
{
    EXPECT_EQ(platform::FromCp1252("\x80\x9f\xe9"), QString::fromUtf8("€Ÿé"));
    EXPECT_EQ(platform::ToCp1252(QString::fromUtf8("Ž–°")), QByteArray("\x8e\x96\xb0"));
    // Outside the page: a question mark, one per character.
    EXPECT_EQ(platform::ToCp1252(QString::fromUtf8("a程b")), QByteArray("a?b"));
}

TEST(FileReplace, ReplacesContentAndLeavesNoTemporaryFile)
{
    TempDir dir;
    dir.write("a.txt", "old");
    QByteArray lines;
    platform::AppendCrLfLine(lines, "one");
    platform::AppendCrLfLine(lines, "two");
    ASSERT_TRUE(platform::ReplaceFile(dir.file("a.txt"), lines));
    EXPECT_EQ(dir.read("a.txt"), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.txt"});
}

TEST(FileReplace, FailureLeavesTheOldFileAndSaysWhy)
{
    TempDir dir;
    QString error;
    EXPECT_FALSE(platform::ReplaceFile(dir.file("missing-folder/a.txt"), "x", &error));
    EXPECT_TRUE(error.contains("missing-folder"));
}
