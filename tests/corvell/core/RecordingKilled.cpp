// A recording program killed (SIGKILL) at many points of a survey and started
// again each time: every reading it confirmed is in the depth/time file, each
// start offers the survey for resuming, and the resumed survey records on into
// the same file.
#include "support/TempDir.h"

#include <QByteArrayList>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr uint32_t kStart = 1772694488;

// Runs the driver; returns its pid.
pid_t Spawn(const QString &folder, uint32_t now, int stopAt, int readings)
{
    const QByteArray args[] = {RECORDING_DRIVER, folder.toLocal8Bit(), QByteArray::number(now),
                               QByteArray::number(stopAt), QByteArray::number(readings)};
    char *argv[] = {const_cast<char *>(args[0].data()), const_cast<char *>(args[1].data()),
                    const_cast<char *>(args[2].data()), const_cast<char *>(args[3].data()),
                    const_cast<char *>(args[4].data()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, RECORDING_DRIVER, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

QByteArrayList Lines(const QString &path)
{
    QByteArrayList lines = testing_support::ReadAll(path).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

TEST(RecordingKilled, EveryConfirmedReadingSurvivesAndTheSurveyResumes)
{
    testing_support::TempDir dir;
    const QString folder = dir.path();
    uint32_t now = kStart;
    constexpr int kPoints = 24;
    // Stop points from the first tick to the middle of the third reading; a
    // reading spans 12 to 16 events.
    for (int point = 1; point <= kPoints; ++point, now += 1000) {
        const pid_t pid = Spawn(folder, now, point * 2 - 1, 3);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "run " << point << " ended before its stop point";
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    const qsizetype confirmedBefore = Lines(folder + QStringLiteral("/confirmed.txt")).size();
    EXPECT_GT(confirmedBefore, kPoints / 2);
    // Started once more, it goes on to the end.
    const pid_t pid = Spawn(folder, now, 0, 2);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(Lines(folder + QStringLiteral("/runs.txt")).size(), kPoints);
    const QByteArrayList confirmed = Lines(folder + QStringLiteral("/confirmed.txt"));
    EXPECT_EQ(confirmed.size(), confirmedBefore + 2);
    const QByteArray file = testing_support::ReadAll(folder + QStringLiteral("/NORTH-1.dth"));
    for (const QByteArray &reading : confirmed)
        EXPECT_TRUE(file.contains("\r\n" + reading + ' ')) << reading.toStdString();
    // Every line is whole.
    for (const QByteArray &line : file.split('\n').mid(1))
        EXPECT_TRUE(line.isEmpty() || (line.startsWith("DG ") && line.endsWith(")\r"))) << line.toStdString();
}
