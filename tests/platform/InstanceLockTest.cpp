// The one-instance lock: held while its holder has it, whatever its file
// says; free, and its file gone, once the holder lets go.
#include "platform/InstanceLock.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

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
