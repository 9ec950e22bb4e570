// A write that replaces a file never replaces what is not a regular file: a
// link to a regular file is written where it points and stays a link;
// anything else is refused, by what it is, and left as it was.
#include "platform/FileReplace.h"
#include "support/OwnFiles.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::OwnFile;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Both ways of writing an own file: replacing it whole, appending a line.
bool Replace(const QString &path, QString *reason)
{
    return platform::ReplaceFile(path, "replaced\n", reason);
}

bool Append(const QString &path, QString *reason)
{
    const int fd = platform::OpenAppendFile(path, reason);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "appended\n", 9) == 9;
    ::close(fd);
    return written;
}

} // namespace

TEST(FileReplace, OnlyRegularFilesAreWrittenAndLinksToThemStayLinks)
{
    using Write = bool (*)(const QString &, QString *);
    const std::pair<const char *, Write> ways[] = {{"replace", Replace}, {"append", Append}};
    for (const auto &[how, write] : ways) {
        for (const OwnFile &form : testing_support::OwnFileForms()) {
            SCOPED_TRACE(std::string(how) + ", " + form.What);
            TempDir dir;
            const QString path = dir.file("own.ini");
            if (!testing_support::MakeOwnFile(form, path)) {
                ADD_FAILURE() << "cannot make it (a device node needs the right to make one)";
                continue;
            }
            const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            QString reason;
            const bool written = write(path, &reason);
            EXPECT_EQ(testing_support::OwnFileChange(form, path), QString());
            if (form.Made == OwnFile::LinkToRegularFile) {
                EXPECT_TRUE(written) << reason.toStdString();
                EXPECT_TRUE(ReadAll(testing_support::OwnFileTarget(path)).endsWith(how == std::string("replace")
                                                                                       ? "replaced\n"
                                                                                       : "appended\n"));
            } else {
                EXPECT_FALSE(written);
                EXPECT_TRUE(reason.endsWith(form.Reason)) << reason.toStdString();
            }
            // No temporary file left beside it.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        }
    }
}

TEST(FileReplace, AMissingFileIsMadeAndAFolderIsRefused)
{
    TempDir dir;
    ASSERT_TRUE(platform::ReplaceFile(dir.file("new.ini"), "made\n"));
    EXPECT_EQ(ReadAll(dir.file("new.ini")), "made\n");
    QString reason;
    const int fd = platform::OpenAppendFile(dir.file("new.log"), &reason);
    EXPECT_GE(fd, 0) << reason.toStdString();
    ::close(fd);
    EXPECT_TRUE(QFile::exists(dir.file("new.log")));
    ASSERT_TRUE(QDir().mkdir(dir.file("folder")));
    EXPECT_FALSE(platform::ReplaceFile(dir.file("folder"), "x", &reason));
    EXPECT_TRUE(reason.endsWith("it is a directory")) << reason.toStdString();
    EXPECT_LT(platform::OpenAppendFile(dir.file("folder"), &reason), 0);
    EXPECT_EQ(reason, "it is a directory");
}

TEST(FileReplace, AWriterKilledWhileItWritesLeavesTheOldFileAndNothingElse)
{
    TempDir dir;
    dir.write("kept.ini", "Old=1\n");
    const QByteArray data(64 * 1024, 'x');
    for (const int killedAt : {1, 8, 16}) {
        SCOPED_TRACE(killedAt);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int blocks = 0;
            platform::ReplaceFile(dir.file("kept.ini"), data, nullptr, [&] {
                if (++blocks == killedAt)
                    ::kill(::getpid(), SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"kept.ini"});
        EXPECT_EQ(dir.read("kept.ini"), "Old=1\n");
    }
    ASSERT_TRUE(platform::ReplaceFile(dir.file("kept.ini"), data));
    EXPECT_EQ(dir.read("kept.ini"), data);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"kept.ini"});
}
