// The folders a test or a program keeps to itself: every test process has a
// root of its own whatever the environment holds, and the programs' socket
// and lock folder belongs to the user alone and is the same at every start.
#include "platform/RuntimeFolder.h"
#include "platform/Settings.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ScopedEnvironment;
using testing_support::TakeForAnotherUser;
using testing_support::TempDir;

namespace {

// True only for a real folder: lstat does not follow a symbolic link, so a link to a folder fails.
// The folder must also be owned by the effective user, with permission bits exactly 0700; for
// example 0755 or 0711 fails.
bool IsPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

// Run by the test below as a process of its own: it writes settings as the
// window tests do.
TEST(TestRoot, WritesSettingsIntoItsRoot)
{
    // This test writes nothing unless started as a child by IsPrivateWhateverTheEnvironmentHolds,
    // which sets VORTREL_ROOT to a folder the child must not use.
    const auto settings = platform::Settings::OpenRegistryKey(
        QStringLiteral("Software\\Tarnwick\\Vortrel\\SurveyGyroProgram\\"));
    ASSERT_TRUE(settings);
    settings->WriteString(QStringLiteral("CurrentSurvey"), QStringLiteral("DepthFile"), QStringLiteral("/x/fake.dth"));
}

TEST(TestRoot, IsPrivateWhateverTheEnvironmentHolds)
{
    TempDir outside;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is handed an outside root through VORTREL_ROOT, so any write the child makes there
    // shows up as an entry in that folder.
    environment.insert(QStringLiteral("VORTREL_ROOT"), outside.path());
    child.setProcessEnvironment(environment);
    // The child reruns this same test binary, filtered to the one test that writes settings.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TestRoot.WritesSettingsIntoItsRoot")});
    ASSERT_TRUE(child.waitForFinished(120000));
    // On a failed exit, the child's output is printed with the failure.
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    // QDir::Hidden is included so that a dot-file or dot-folder left in the outside root also
    // counts as a leak.
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(PrivateRunFolder, AFolderAnotherUserTookIsPassedOverForOneOfTheUsersOwn)
{
    TempDir dir;
    const QString runtime = dir.file(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    // root/run, the folder the root would give, belongs to someone else, so it must be passed over
    // for XDG_RUNTIME_DIR/vortrel.
    TakeForAnotherUser(dir.file(QStringLiteral("root/run")));
    ScopedEnvironment root("VORTREL_ROOT", QFile::encodeName(dir.file(QStringLiteral("root"))));
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    QString problem;
    const QString folder = platform::PrivateRunFolder(&problem);
    EXPECT_EQ(folder, runtime + QStringLiteral("/vortrel"));
    EXPECT_TRUE(IsPrivateFolder(folder));
    EXPECT_TRUE(problem.isEmpty());
}

TEST(PrivateRunFolder, TheFallbackIsTheSameAtEveryStartAndNoOneElsesTakesIt)
{
    TempDir dir;
    const QString temp = dir.file(QStringLiteral("tmp"));
    const QString home = dir.file(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(home));
    // runtime-<uid> under TMPDIR is already held by another user, so the fallback cannot take it
    // and must land somewhere the same at each start.
    TakeForAnotherUser(temp + QStringLiteral("/runtime-") + QString::number(::geteuid()));
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp));
    ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
    ScopedEnvironment root("VORTREL_ROOT", QByteArray());
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QByteArray());

    // Two starts without a runtime folder set.
    QStringList seen;
    for (int start = 0; start < 2; ++start) {
        // Unset at each start, so the second pass does not find whatever the first pass left in
        // the environment.
        qunsetenv("XDG_RUNTIME_DIR");
        platform::EnsureRuntimeFolder();
        seen << platform::PrivateRunFolder();
    }
    ASSERT_FALSE(seen[0].isEmpty());
    // Both starts must name the same folder; a fresh name each time would fail here.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(IsPrivateFolder(seen[0]));
    // With a session folder under /run/user the code may choose that instead, so the home-cache
    // path is only required without one.
    if (!QFileInfo::exists(QStringLiteral("/run/user/") + QString::number(::geteuid()))) {
        EXPECT_TRUE(seen[0].startsWith(home + QStringLiteral("/.cache/vortrel/runtime-"))) << seen[0].toStdString();
    }
}

TEST(PrivateRunFolder, WhenNoneCanBeHadItSaysWhyInOneLine)
{
    TempDir dir;
    const QString temp = dir.file(QStringLiteral("tmp"));
    const QString home = dir.file(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.cache/vortrel")));
    if (QFileInfo::exists(QStringLiteral("/run/user/") + QString::number(::geteuid())))
        GTEST_SKIP() << "this user's session folder is always there";
    TakeForAnotherUser(temp + QStringLiteral("/runtime-") + QString::number(::geteuid()));
    // The home fallback is named per host, so the test takes the name this machine would get.
    TakeForAnotherUser(home + QStringLiteral("/.cache/vortrel/runtime-") + QSysInfo::machineHostName());
    TakeForAnotherUser(dir.file(QStringLiteral("root/run")));
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp));
    ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
    ScopedEnvironment root("VORTREL_ROOT", QFile::encodeName(dir.file(QStringLiteral("root"))));
    // Every candidate the earlier tests reached is now held by another user.
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QFile::encodeName(temp));

    QString problem;
    EXPECT_TRUE(platform::PrivateRunFolder(&problem).isEmpty());
    // The reason must fit on one line and name each folder that was refused.
    EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
    for (const QString &named : {dir.file(QStringLiteral("root/run")), temp + QStringLiteral("/runtime-")})
        EXPECT_TRUE(problem.contains(named)) << problem.toStdString();
}
