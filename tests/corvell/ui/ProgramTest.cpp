// The control program as processes: one instance per user, the hand-over of
// a command line to the running instance, a killed or hung first instance, a
// lock file that no instance holds or that cannot be taken, and the settings
// written at a close asked by message.
#include "corvell/ui/fMainHandOver.h"
#include "platform/InstanceChannel.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
// script that writes the arguments it was started with, one a line, and adds
// them to the list of its starts (given a file "stays.dth" it then stays
// open, its process id in editor.pid).
// Starts run in its folder "work" unless told another.
class ProgramFolder {
public:
    ProgramFolder()
    {
        QDir().mkpath(folder_.file(QStringLiteral("bin")));
        QFile::copy(QStringLiteral(CORVELL_PATH), program());
        QFile::setPermissions(program(), QFile::permissions(QStringLiteral(CORVELL_PATH)));
        folder_.write(QStringLiteral("bin/dellmoor"),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + starts().toUtf8() + "\"\n"
                          + "printf '%s\\n' \"$@\" > \"" + arguments().toUtf8() + ".part\"\nmv \""
                          + arguments().toUtf8() + ".part\" \"" + arguments().toUtf8() + "\"\n"
                          + "[ \"${1##*/}\" != stays.dth ] || { echo $$ > \"" + editorPid().toUtf8()
                          + ".part\"; mv \"" + editorPid().toUtf8() + ".part\" \"" + editorPid().toUtf8()
                          + "\"; exec sleep 1000; }\n");
        QFile::setPermissions(folder_.file(QStringLiteral("bin/dellmoor")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VORTREL_ROOT", folder_.file(QStringLiteral("root")).toUtf8());
        QDir().mkpath(folder_.file(QStringLiteral("work")));
    }
    ~ProgramFolder() { qputenv("VORTREL_ROOT", previousRoot_); }
    QString program() const { return folder_.file(QStringLiteral("bin/corvell")); }
    QString arguments() const { return folder_.file(QStringLiteral("editor-arguments.txt")); }
    QString editorPid() const { return folder_.file(QStringLiteral("editor.pid")); }
    QString starts() const { return folder_.file(QStringLiteral("editor-starts.txt")); }
    QString path(const QString &name) const { return folder_.file(name); }
    // A depth file `name` (under the folder, "work/" by default) holding
    // `content`: its absolute name.
    QString DepthFile(const QString &name, const QByteArray &content = "depth\r\n") const
    {
        const QString relative = name.contains(QLatin1Char('/')) ? name : QStringLiteral("work/") + name;
        QDir().mkpath(QFileInfo(folder_.file(relative)).path());
        folder_.write(relative, content);
        return folder_.file(relative);
    }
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

    // `workIn`: the start's current folder (under the folder; "work" when
    // none); `onX`: on the X server of the test rather than offscreen.
    std::unique_ptr<QProcess> Start(const QStringList &arguments, const QString &workIn = {}, bool onX = false) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!onX)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        const QString folder = folder_.file(workIn.isEmpty() ? QStringLiteral("work") : workIn);
        QDir().mkpath(folder);
        process->setWorkingDirectory(folder);
        process->start(program(), arguments);
        process->waitForStarted(kGuardMs);
        return process;
    }

private:
    TempDir folder_;
    QByteArray previousRoot_ = qgetenv("VORTREL_ROOT");
};

// True once `process` has ended.
bool HasEnded(QProcess &process) { return process.state() == QProcess::NotRunning || process.waitForFinished(0); }

// The first showing has read the settings (the message channel listens by then).
// The count-th start has read its settings and stored its execution count
// (the last thing the settings are read with; the data path is logged before).
// False as well when `start` ends first.
bool Started(const ProgramFolder &folder, int count, QProcess *start = nullptr)
{
    const QByteArray counted = "ExecutionCount=" + QByteArray::number(count) + "\n";
    const auto started = [&] {
        return folder.log().count("Data path: ") >= count
            && ReadAll(folder.file(QStringLiteral("SurveyGyroProgram.ini"))).contains(counted);
    };
    return WaitFor([&] { return started() || (start && HasEnded(*start)); }) && started();
}

// The lines of standard error that begin with `start`, once one came or the
// program ended.
QList<QByteArray> ErrorLines(QProcess &program, const QByteArray &start)
{
    QByteArray errors;
    WaitFor([&] {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
        return errors.contains(start) || program.state() == QProcess::NotRunning;
    });
    QList<QByteArray> lines;
    for (const QByteArray &line : errors.split('\n'))
        if (line.startsWith(start))
            lines << line;
    return lines;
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
    const QString blanks = folder.DepthFile(QStringLiteral("data/hole with blanks.dth"));
    const auto second = folder.Start({blanks});
    EXPECT_TRUE(Ends(*second, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), blanks.toUtf8() + "\n");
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
    const QString a1 = folder.DepthFile(QStringLiteral("A1.dth"));
    const auto handing = folder.Start({QStringLiteral("A1.dth")});
    EXPECT_TRUE(Ends(*handing, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), a1.toUtf8() + "\n");
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*next, 0));
    // The killed run saved nothing; the closed one wrote its settings.
    const QByteArray own = ReadAll(folder.file(QStringLiteral("SurveyGyroProgram.ini")));
    EXPECT_TRUE(own.contains("ExecutionCount=2")) << own.constData();
    EXPECT_TRUE(own.contains("Increment=10")) << own.constData();
    EXPECT_TRUE(ReadAll(folder.file(QStringLiteral("CommonGyroProgram.ini"))).contains("Depth=m"));
}

// The editor a killed instance started is still open: it does not hold the
// instance lock, and the next start comes up.
TEST(CorvellProgram, AnEditorStartedByAKilledInstanceDoesNotBlockTheNextStart)
{
    ProgramFolder folder;
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1, first.get()));
    folder.DepthFile(QStringLiteral("stays.dth"));
    const auto handing = folder.Start({QStringLiteral("stays.dth")});
    EXPECT_TRUE(Ends(*handing, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.editorPid()); }));
    const pid_t editor = pid_t(ReadAll(folder.editorPid()).trimmed().toInt());
    ASSERT_GT(editor, 0);
    first->kill();
    first->waitForFinished(kGuardMs);

    const auto next = folder.Start({});
    EXPECT_TRUE(Started(folder, 2, next.get()));
    ::kill(editor, SIGKILL);
    if (next->state() != QProcess::NotRunning) {
        ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
        EXPECT_TRUE(Ends(*next, 0));
    }
}

// The running instance and the second start stand in different folders,
// each with an A1.dth of its own: the file handed over is the second start's,
// by its absolute name.
TEST(CorvellProgram, ARelativeNameIsHandedOverAsTheFileInTheSecondStartsFolder)
{
    ProgramFolder folder;
    folder.DepthFile(QStringLiteral("first/A1.dth"), "the running instance's survey\r\n");
    const QString meant = folder.DepthFile(QStringLiteral("second/A1.dth"), "the survey meant\r\n");
    const auto first = folder.Start({}, QStringLiteral("first"));
    ASSERT_TRUE(Started(folder, 1, first.get()));
    const auto second = folder.Start({QStringLiteral("A1.dth")}, QStringLiteral("second"));
    EXPECT_TRUE(Ends(*second, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), meant.toUtf8() + "\n");
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*first, 0));
}

namespace {

// The X window ids of the windows of process `pid` (wmctrl -lp).
QStringList WindowsOf(qint64 pid)
{
    QProcess list;
    list.start(QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p")});
    if (!list.waitForFinished(kGuardMs))
        return {};
    QStringList windows;
    for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3 && fields[2].toLongLong() == pid)
            windows << QString::fromLatin1(fields[0]);
    }
    return windows;
}

// Waits for the one window `process` shows (its box) and has the window
// manager close it.
testing::AssertionResult ClosesItsOneWindow(QProcess &process)
{
    QStringList windows;
    if (!WaitFor([&] {
            windows = WindowsOf(process.processId());
            return !windows.isEmpty() || HasEnded(process);
        }))
        return testing::AssertionFailure() << "no window shown in time";
    if (windows.size() != 1)
        return testing::AssertionFailure() << windows.size() << " windows shown, not one";
    QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), windows[0]});
    return testing::AssertionSuccess();
}

// A start in the folder "work" given one argument of `bytes` as a shell
// gives it (QProcess gives an argument's text as UTF-8), on this test's
// display.
std::unique_ptr<QProcess> StartWithBytes(const ProgramFolder &folder, const QByteArray &bytes)
{
    QString octal;
    for (const char c : bytes)
        octal += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(c)), 3, 8, QLatin1Char('0'));
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder.path(QStringLiteral("work")));
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '") + octal + QStringLiteral("')\""),
                    folder.program()});
    process->waitForStarted(kGuardMs);
    return process;
}

} // namespace

// A name the running instance could not open is said by the start that was
// given it: one line on standard error, a box, exit code 1, nothing handed
// over. The box is closed by the window manager.
TEST(CorvellProgramOnX, ANameThatCannotBeOpenedIsSaidByTheSecondStart)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    ProgramFolder folder;
    QDir().mkpath(folder.path(QStringLiteral("work/folder.dth")));
    // A file there whose folder's name the 8-bit hand-over cannot carry.
    const QByteArray work = QFile::encodeName(folder.path(QStringLiteral("work/")));
    ASSERT_EQ(::mkdir((work + "lat\xe9").constData(), 0755), 0);
    std::FILE *depth = std::fopen((work + "lat\xe9/A1.dth").constData(), "wb");
    ASSERT_TRUE(depth);
    std::fclose(depth);
    const auto first = folder.Start({}, {}, true);
    ASSERT_TRUE(Started(folder, 1, first.get()));
    const struct {
        QByteArray name;
        QByteArray said;
    } cases[] = {
        {"missing.dth", "Could not open depth file " + work + "missing.dth: no such file"},
        {"folder.dth", "Could not open depth file " + work + "folder.dth: it is a directory"},
        {"lat\xe9/A1.dth", "Could not hand the depth file " + work + "lat\xe9/A1.dth to the running program: its name "
                                "is longer than 258 bytes or holds characters the hand-over cannot carry."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto second = StartWithBytes(folder, c.name);
        const QList<QByteArray> lines = ErrorLines(*second, "Could not ");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], c.said) << lines[0].constData();
        ASSERT_TRUE(ClosesItsOneWindow(*second));
        EXPECT_TRUE(Ends(*second, 1));
    }
    EXPECT_FALSE(QFile::exists(folder.arguments()));
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*first, 0));
}

// A first instance that never takes the hand-over (stopped): the second
// start does not wait for it beyond its time-out and ends 1, saying the file
// was not opened (a line on standard error, a box the window manager
// closes); the hand-over is withdrawn, so the first instance, running again,
// does not open it, while it opens one handed over then.
TEST(CorvellProgramOnX, AHungFirstInstanceIsNotTakenForAnAnswer)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    ProgramFolder folder;
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1, first.get()));
    ::kill(pid_t(first->processId()), SIGSTOP);
    const QString b2 = folder.DepthFile(QStringLiteral("B2.dth"));
    const auto second = folder.Start({QStringLiteral("B2.dth")}, {}, true);
    const QList<QByteArray> lines = ErrorLines(*second, "The running Corvell");
    ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "The running Corvell has not answered; it has not opened the depth file " + b2.toUtf8()
                            + " and will not open it from this start.");
    ASSERT_TRUE(ClosesItsOneWindow(*second));
    EXPECT_TRUE(Ends(*second, 1));

    const QString c3 = folder.DepthFile(QStringLiteral("C3.dth"));
    const auto third = folder.Start({QStringLiteral("C3.dth")});
    EXPECT_TRUE(Ends(*third, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.starts()), c3.toUtf8() + "\n");
    ASSERT_TRUE(platform::InstanceChannel::Send(CorvellWindowClassName(), {kCloseProgramMessage, {}}));
    EXPECT_TRUE(Ends(*first, 0));
}

namespace {

// Two starts of one user: the second hands its argument to the first and
// ends; the first closes when asked.
void ExpectOneInstance(const ProgramFolder &folder)
{
    const auto first = folder.Start({});
    ASSERT_TRUE(Started(folder, 1, first.get()));
    const QString c3 = folder.DepthFile(QStringLiteral("C3.dth"));
    const auto second = folder.Start({QStringLiteral("C3.dth")});
    EXPECT_TRUE(Ends(*second, 0));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.arguments()); }));
    EXPECT_EQ(ReadAll(folder.arguments()), c3.toUtf8() + "\n");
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
    const QList<QByteArray> lines = ErrorLines(*program, "No private folder for the programs' sockets and locks: ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QFile::encodeName(temp + QStringLiteral("/runtime-")))) << lines[0].constData();
    program->kill();
    program->waitForFinished(kGuardMs);
    // No window came up: nothing of a start reached the log.
    EXPECT_EQ(folder.log().count("Data path: "), 0);
}

// A lock file in the run folder that no running instance holds does not stop
// a start, whatever it holds: it is taken over, the program comes up, and a
// live instance still wins (the next start hands its argument over and ends).
TEST(CorvellProgram, ALockFileNoRunningInstanceHoldsIsTakenOver)
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished(kGuardMs));
    QProcess other; // a live process of the user's, no field program
    other.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(other.waitForStarted(kGuardMs));
    const auto holder = [](qint64 pid) {
        return QByteArray::number(pid) + "\ncorvell\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    };
    const struct {
        const char *name;
        QByteArray contents;
    } cases[] = {
        {"empty", ""},
        {"garbage", "garbage"},
        {"a process that ended", holder(ended.processId())},
        {"a live process that is no field program", holder(other.processId())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        const QString run = platform::PrivateRunFolder();
        ASSERT_FALSE(run.isEmpty());
        QFile lock(run + QStringLiteral("/TCorvellMainForm.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_EQ(lock.write(c.contents), c.contents.size());
        lock.close();
        ExpectOneInstance(folder);
    }
    other.kill();
    other.waitForFinished(kGuardMs);
}

// A hard link to a file of the user's planted as the lock file: the start
// takes the lock's name over with a file of its own and never writes through
// it; the file keeps its bytes, and one instance still runs.
TEST(CorvellProgram, AHardLinkAtTheLockFileIsNotWrittenThrough)
{
    ProgramFolder folder;
    const QString run = platform::PrivateRunFolder();
    ASSERT_FALSE(run.isEmpty());
    const QString victim = folder.path(QStringLiteral("notes.txt"));
    const QByteArray own = "a file of the user's own\n";
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(own), own.size());
    file.close();
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(),
                     QFile::encodeName(run + QStringLiteral("/TCorvellMainForm.lock")).constData()),
              0);
    ExpectOneInstance(folder);
    EXPECT_EQ(ReadAll(victim), own);
}

// A lock that cannot be taken (a folder stands in its place) ends the start
// with one line saying why (and a box); no window comes up.
TEST(CorvellProgram, ALockThatCannotBeTakenIsSaidInOneLine)
{
    ProgramFolder folder;
    const QString run = platform::PrivateRunFolder();
    ASSERT_FALSE(run.isEmpty());
    const QString lock = run + QStringLiteral("/TCorvellMainForm.lock");
    ASSERT_TRUE(QDir().mkpath(lock));
    const auto program = folder.Start({});
    const QList<QByteArray> lines = ErrorLines(*program, "Cannot take the instance lock ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QFile::encodeName(lock) + ": ")) << lines[0].constData();
    program->kill();
    program->waitForFinished(kGuardMs);
    EXPECT_EQ(folder.log().count("Data path: "), 0);
}

TEST(CorvellHandOver, QuotesAndLengths)
{
    EXPECT_EQ(HandOverText({QStringLiteral("a b.dth")}), "\"a b.dth\"");
    // An argument that came with its quotes (a launcher passing them on)
    // reaches the editor without them, as the same name unquoted does.
    EXPECT_EQ(HandOverArgument(HandOverText({QStringLiteral("\"/x/Gyro Data/H1.dth\"")})),
              QStringLiteral("/x/Gyro Data/H1.dth"));
    EXPECT_EQ(HandOverArgument(HandOverText({QStringLiteral("/x/Gyro Data/H1.dth")})),
              QStringLiteral("/x/Gyro Data/H1.dth"));
    EXPECT_EQ(HandOverArgument("\"a b.dth\""), QStringLiteral("a b.dth"));
    EXPECT_EQ(HandOverArgument("\"a b.dth"), QStringLiteral("a b.dt")); // no closing quote: last character goes
    EXPECT_EQ(HandOverArgument("x\"y\".dth"), QStringLiteral("x\"y\".dth"));
    EXPECT_EQ(HandOverArgument(QByteArray(258, 'a')).size(), 258);
    EXPECT_TRUE(HandOverArgument(QByteArray(259, 'a')).isEmpty());
}
