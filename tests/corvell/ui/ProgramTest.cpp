// The control program as processes: one instance per user, the hand-over of
// a command line to the running instance, a killed or hung first instance,
// and the settings written at a close asked by message.
#include "corvell/ui/fMainHandOver.h"
#include "platform/InstanceChannel.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::ScopedEnvironment;
using testing_support::TakeForAnotherUser;
using testing_support::TempDir;

namespace {

constexpr int kGuardMs = 120000; // against a hang only

bool WaitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(kGuardMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A program folder of its own: the program, and in place of the editor a
// script that writes the arguments it was started with, one a line.
class ProgramFolder {
public:
    ProgramFolder()
    {
        QDir().mkpath(folder_.file(QStringLiteral("bin")));
        QFile::copy(QStringLiteral(CORVELL_PATH), program());
        QFile::setPermissions(program(), QFile::permissions(QStringLiteral(CORVELL_PATH)));
        folder_.write(QStringLiteral("bin/dellmoor"),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + arguments().toUtf8() + ".part\"\nmv \""
                          + arguments().toUtf8() + ".part\" \"" + arguments().toUtf8() + "\"\n");
        QFile::setPermissions(folder_.file(QStringLiteral("bin/dellmoor")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VORTREL_ROOT", folder_.file(QStringLiteral("root")).toUtf8());
    }
    ~ProgramFolder() { qputenv("VORTREL_ROOT", previousRoot_); }
    QString program() const { return folder_.file(QStringLiteral("bin/corvell")); }
    QString arguments() const { return folder_.file(QStringLiteral("editor-arguments.txt")); }
    QString path(const QString &name) const { return folder_.file(name); }
    QString file(const QString &suffix) const
    {
        QDirIterator it(folder_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(suffix))
                return path;
        }
        return {};
    }
    QByteArray log() const
    {
        const QString path = file(QStringLiteral("CorvellLog.txt"));
        return path.isEmpty() ? QByteArray() : ReadAll(path);
    }

    std::unique_ptr<QProcess> Start(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->start(program(), arguments);
        process->waitForStarted(kGuardMs);
        return process;
    }

private:
    TempDir folder_;
    QByteArray previousRoot_ = qgetenv("VORTREL_ROOT");
};

// The first showing has read the settings (the message channel listens by then).
// The count-th start has read its settings and stored its execution count
// (the last thing the settings are read with; the data path is logged before).
bool Started(const ProgramFolder &folder, int count)
{
    const QByteArray counted = "ExecutionCount=" + QByteArray::number(count) + "\n";
    return WaitFor([&] {
        return folder.log().count("Data path: ") >= count
            && ReadAll(folder.file(QStringLiteral("SurveyGyroProgram.ini"))).contains(counted);
    });
}

bool Ends(QProcess &process, int code)
{
    return process.waitForFinished(kGuardMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == code;
}

} // namespace

TEST(CorvellProgram, ASecondStartHandsItsArgumentOverAndEnds)
{
    ProgramFolder folder;
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1));

    // A name with blanks stays one argument; the second start shows no form.
    const auto second = folder.Start({QStringLiteral("/data/hole with blanks.dth")});
    EXPECT_TRUE(Ends(*second, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), "/data/hole with blanks.dth\n");
    // Nothing of the second start reached the log.
    EXPECT_EQ(folder.log().count("Data path: "), 1);

    // Without an argument nothing is handed over.
    QFile::remove(folder.arguments());
    const auto third = folder.Start({});
    EXPECT_TRUE(Ends(*third, 0));

    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*first, 0));
    EXPECT_FALSE(QFile::exists(folder.arguments()));
    EXPECT_TRUE(folder.log().contains("***** Program Close"));
}

TEST(CorvellProgram, AKilledFirstInstanceDoesNotBlockTheNextStart)
{
    ProgramFolder folder;
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1));
    first->kill();
    first->waitForFinished(kGuardMs);

    const auto next = folder.Start({});
    ASSERT_TRUE(Started(folder, 2));
    // It is the first instance now: it takes a hand-over and a close.
    const auto handing = folder.Start({QStringLiteral("A1.dth")});
    EXPECT_TRUE(Ends(*handing, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), "A1.dth\n");
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*next, 0));
    // The killed run saved nothing; the closed one wrote its settings.
    const QByteArray own = ReadAll(folder.file(QStringLiteral("SurveyGyroProgram.ini")));
    EXPECT_TRUE(own.contains("ExecutionCount=2")) << own.constData();
    EXPECT_TRUE(own.contains("Increment=10")) << own.constData();
    EXPECT_TRUE(ReadAll(folder.file(QStringLiteral("CommonGyroProgram.ini"))).contains("Depth=m"));
}

TEST(CorvellProgram, AHungFirstInstanceDoesNotHangTheSecond)
{
    ProgramFolder folder;
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1));
    ::kill(pid_t(first->processId()), SIGSTOP);
    const auto second = folder.Start({QStringLiteral("B2.dth")});
    EXPECT_TRUE(Ends(*second, 0));
    ::kill(pid_t(first->processId()), SIGCONT);
    // Once it runs again the first instance takes what was handed over.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), "B2.dth\n");
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*first, 0));
}

namespace {

// Two starts of one user: the second hands its argument to the first and
// ends; the first closes when asked.
void ExpectOneInstance(const ProgramFolder &folder)
{
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1));
    const auto second = folder.Start({QStringLiteral("C3.dth")});
    EXPECT_TRUE(Ends(*second, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), "C3.dth\n");
    EXPECT_EQ(folder.log().count("Data path: "), 1);
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*first, 0));
}

} // namespace

TEST(CorvellProgram, InASharedRootWhoseRunFolderAnotherUserMadeItRunsOncePerUser)
{
    ProgramFolder folder;
    QDir().mkpath(folder.path(QStringLiteral("root")));
    TakeForAnotherUser(folder.path(QStringLiteral("root/run")));
    const QString runtime = folder.path(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    ExpectOneInstance(folder);
}

TEST(CorvellProgram, WithoutARuntimeFolderAFallbackAnotherUserTookStillKeepsOneInstance)
{
    ProgramFolder folder;
    const QString temp = folder.path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    TakeForAnotherUser(temp + QStringLiteral("/runtime-") + QString::number(::geteuid()));
    // Nothing set but the user's home: every folder is found from there.
    ScopedEnvironment root("VORTREL_ROOT", QByteArray());
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp));
    ScopedEnvironment home("HOME", QFile::encodeName(folder.path(QStringLiteral("home"))));
    ScopedEnvironment config("XDG_CONFIG_HOME", QByteArray());
    ScopedEnvironment data("XDG_DATA_HOME", QByteArray());
    ScopedEnvironment dirs("XDG_DATA_DIRS", QByteArray());
    ExpectOneInstance(folder);
}

TEST(CorvellProgram, WithNoFolderOfTheUsersOwnItSaysWhyInOneLine)
{
    if (QFileInfo::exists(QStringLiteral("/run/user/") + QString::number(::geteuid())))
        GTEST_SKIP() << "this user's session folder is always there";
    ProgramFolder folder;
    const QString temp = folder.path(QStringLiteral("tmp"));
    const QString home = folder.path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.cache/vortrel")));
    TakeForAnotherUser(temp + QStringLiteral("/runtime-") + QString::number(::geteuid()));
    TakeForAnotherUser(home + QStringLiteral("/.cache/vortrel/runtime-") + QSysInfo::machineHostName());
    ScopedEnvironment root("VORTREL_ROOT", QByteArray());
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp));
    ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));

    const auto program = folder.Start({});
    // The line comes before the box that says the same.
    const QByteArray start = "No private folder for the programs' sockets and locks: ";
    QByteArray errors;
    EXPECT_TRUE(WaitFor([&] {
        program->waitForReadyRead(100);
        errors += program->readAllStandardError();
        return errors.contains(start) || program->state() == QProcess::NotRunning;
    }));
    QList<QByteArray> lines;
    for (const QByteArray &line : errors.split('\n'))
        if (line.startsWith(start))
            lines << line;
    ASSERT_EQ(lines.size(), 1) << errors.constData();
    EXPECT_TRUE(lines[0].contains(QFile::encodeName(temp + QStringLiteral("/runtime-")))) << errors.constData();
    program->kill();
    program->waitForFinished(kGuardMs);
    // No window came up: nothing of a start reached the log.
    EXPECT_EQ(folder.log().count("Data path: "), 0);
}

TEST(CorvellHandOver, QuotesAndLengths)
{
    EXPECT_EQ(HandOverText({QStringLiteral("a b.dth")}), "\"a b.dth\"");
    EXPECT_EQ(HandOverArgument("\"a b.dth\""), QStringLiteral("a b.dth"));
    EXPECT_EQ(HandOverArgument("\"a b.dth"), QStringLiteral("a b.dt")); // no closing quote: last character goes
    EXPECT_EQ(HandOverArgument("x\"y\".dth"), QStringLiteral("x\"y\".dth"));
    EXPECT_EQ(HandOverArgument(QByteArray(258, 'a')).size(), 258);
    EXPECT_TRUE(HandOverArgument(QByteArray(259, 'a')).isEmpty());
}
