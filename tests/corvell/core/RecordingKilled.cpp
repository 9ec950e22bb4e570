// A recording program killed (SIGKILL) at many points of a survey and started
// again each time, against the simulated tool on a pseudo-terminal that runs
// on through every kill, as the real tool does down the hole: a start cut
// off before the tool was told to start is not offered for resuming (the
// next run starts again), one cut off once the tool may be surveying is, and
// so is the survey at every run after it; every
// reading it confirmed is in the depth/time file, and the resumed survey
// records on into the same file.
#include "support/SimulatedTool.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"

#include <QByteArrayList>
#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kStart = 1772694488;

// Runs the driver; returns its pid.
pid_t Spawn(const QString &folder, uint32_t now, int stopAt, int readings, const QString &port)
{
    return testing_support::SpawnChild({RECORDING_DRIVER, folder.toLocal8Bit(), QByteArray::number(now),
                                        QByteArray::number(stopAt), QByteArray::number(readings), port.toLocal8Bit()});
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
    testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8")});
    ASSERT_FALSE(tool.Path().isEmpty());
    testing_support::TempDir dir;
    const QString folder = dir.path();
    uint32_t now = kStart;
    // Stop points from the start's first tick to the middle of the third
    // reading: the start ticks 12 times up to its first shot (a start at 3 s
    // past a 5-s mark, with the stopwatch) and twice more after the tool
    // began surveying; a reading spans 12 to 16 events.
    constexpr int kPoints = 30;
    for (int point = 1; point <= kPoints; ++point, now += 1000) {
        SCOPED_TRACE(point);
        const pid_t pid = Spawn(folder, now, point * 2 - 1, 6, tool.Path());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(testing_support::KillWhenStopped(pid));
    }
    const qsizetype confirmedBefore = Lines(folder + QStringLiteral("/confirmed.txt")).size();
    EXPECT_GT(confirmedBefore, 10);
    // Started once more, it goes on to the end.
    const pid_t pid = Spawn(folder, now, 0, 2, tool.Path());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // Starts until the tool had been told to start: the seventh start was
    // cut off once the tool had taken "G" and the hole lines were written
    // (before it said that the survey runs), the sixth before "G". The
    // survey of the seventh is resumed at every run after it.
    const QByteArrayList runs = Lines(folder + QStringLiteral("/runs.txt"));
    constexpr int kStarts = 7;
    ASSERT_EQ(runs.size(), kPoints + 1);
    for (int i = 0; i < kStarts; ++i)
        EXPECT_EQ(runs[i], "start NORTH-" + QByteArray::number(i + 1));
    for (qsizetype i = kStarts; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], "resumed") << i;
    const QString depthFile = folder + QStringLiteral("/NORTH-7.dth");
    EXPECT_TRUE(testing_support::ReadAll(depthFile).contains("\r\nHN "));
    EXPECT_FALSE(testing_support::ReadAll(folder + QStringLiteral("/NORTH-6.dth")).contains("\r\nHN "));

    const QByteArrayList confirmed = Lines(folder + QStringLiteral("/confirmed.txt"));
    EXPECT_EQ(confirmed.size(), confirmedBefore + 2);
    const QByteArray file = testing_support::ReadAll(depthFile);
    for (const QByteArray &reading : confirmed)
        EXPECT_TRUE(file.contains("\r\n" + reading + ' ')) << reading.toStdString();
    // The started file's header and hole lines, then only whole readings.
    ASSERT_TRUE(file.endsWith("\r\n"));
    const QByteArrayList lines = file.split('\n');
    qsizetype hole = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith("HN "))
            hole = i;
    ASSERT_GT(hole, 0);
    for (qsizetype i = hole + 1; i < lines.size() - 1; ++i) {
        const QByteArray &line = lines[i];
        const bool known = line.startsWith("WX ") || line.startsWith("WY ") || line.startsWith("WZ ")
                           || line.startsWith("MD ") || line.startsWith("DG ");
        EXPECT_TRUE(known && line.endsWith(")\r")) << line.toStdString();
    }
}
