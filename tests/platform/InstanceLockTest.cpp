// The one-instance lock: held while its holder has it, whatever its file
// says; free, and its file gone, once the holder lets go.
#include "platform/FileNames.h"
#include "platform/InstanceLock.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(InstanceLock, HeldUntilLetGo)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Program.lock"));
    QString problem;
    auto held = platform::InstanceLock::Take(path, &problem);
    ASSERT_TRUE(held) << problem.toStdString();
    EXPECT_TRUE(ReadAll(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    EXPECT_FALSE(platform::InstanceLock::Take(path, &problem));
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString(); // held: nothing to say
    dir.write(QStringLiteral("Program.lock"), "garbage"); // what the file says does not matter
    EXPECT_FALSE(platform::InstanceLock::Take(path, &problem));
    held.reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(platform::InstanceLock::Take(path, &problem)) << problem.toStdString();
}

// A lock in a folder whose name is not UTF-8 is taken there, by the bytes
// of its name, and let go there.
TEST(InstanceLock, TakenInAFolderNamedInNoUtf8)
{
    TempDir dir;
    const QByteArray folder = platform::FileNameBytes(dir.path()) + "/lat\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // QTemporaryDir removes by decoded names: this folder goes by its bytes.
    const auto remove = qScopeGuard([&] { ::rmdir(folder.constData()); });
    const QByteArray lock = folder + "/Program.lock";
    QString problem;
    auto held = platform::InstanceLock::Take(platform::FileNameFromBytes(lock), &problem);
    ASSERT_TRUE(held) << problem.toStdString();
    struct stat status {};
    EXPECT_EQ(::stat(lock.constData(), &status), 0);
    EXPECT_FALSE(platform::InstanceLock::Take(platform::FileNameFromBytes(lock), &problem));
    held.reset();
    EXPECT_NE(::stat(lock.constData(), &status), 0);
}

// Nothing under the lock's name is written through: a hard link planted
// there, to a file of someone else's, keeps that file's bytes (the start
// takes the name over with a file of its own, and still runs alone); a
// symbolic link is refused and left as it is.
TEST(InstanceLock, NothingUnderItsNameIsWrittenThrough)
{
    const struct {
        const char *what;
        bool symbolic;
        bool taken;
    } cases[] = {
        {"a hard link to another file", false, true},
        {"a symbolic link to another file", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString path = dir.file(QStringLiteral("Program.lock"));
        const QString victim = dir.file(QStringLiteral("victim"));
        const QByteArray own = "someone else's own text\n";
        dir.write(QStringLiteral("victim"), own);
        const QByteArray from = QFile::encodeName(victim);
        const QByteArray to = QFile::encodeName(path);
        ASSERT_EQ(c.symbolic ? ::symlink(from.constData(), to.constData()) : ::link(from.constData(), to.constData()), 0);
        struct stat before {};
        ASSERT_EQ(::stat(from.constData(), &before), 0);

        QString problem;
        auto held = platform::InstanceLock::Take(path, &problem);
        EXPECT_EQ(bool(held), c.taken) << problem.toStdString();
        EXPECT_EQ(problem.isEmpty(), c.taken) << problem.toStdString();
        EXPECT_EQ(ReadAll(victim), own);
        struct stat after {};
        ASSERT_EQ(::stat(from.constData(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (!held) {
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            continue;
        }
        EXPECT_TRUE(ReadAll(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        EXPECT_EQ(after.st_nlink, 1u); // the lock's name is no longer the victim's
        EXPECT_FALSE(platform::InstanceLock::Take(path, &problem)); // one instance still
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        // Nothing of the starts left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({QStringLiteral("Program.lock"), QStringLiteral("victim")}));
        held.reset();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(ReadAll(victim), own);
    }
}
