// A stop and download onto a disk that is really full: the data folder is a
// small tmpfs of its own (mounted in a user and mount namespace of the
// driver's, so no privilege is needed and nothing outside sees it), the
// survey from the simulated tool does not fit on it. The operator is told
// that writing the survey data failed with the system's "No space left on
// device", not that the file could not be opened; that the survey data file
// was not written, that the survey is still in the tool and what to do.
#include "support/SimulatedTool.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const QString kHole = QStringLiteral("NORTH-1");
// Exit code of the shell when the tmpfs cannot be mounted.
constexpr int kNoMount = 77;

} // namespace

TEST(DownloadOnFullDisk, IsToldAsAFailedWriteWithTheSurveyStillInTheTool)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare command to mount a small disk with";
    testing_support::TempDir temp;
    const QString folder = temp.file(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole});
    ASSERT_FALSE(tool.Path().isEmpty());

    // 64 KiB: room for the settings and the log, not for the survey (about 400 KiB).
    QProcess driver;
    driver.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                           QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" || exit %1; exec \"$2\" \"$1\" \"$3\" run")
                               .arg(kNoMount),
                           QStringLiteral("sh"), folder, QStringLiteral(DOWNLOAD_DRIVER), tool.Path()});
    ASSERT_TRUE(driver.waitForFinished(testing_support::SimulatedTool::kGuardMs));
    const QString errors = QString::fromLocal8Bit(driver.readAllStandardError());
    if (driver.exitCode() == kNoMount || (driver.exitCode() != 0 && errors.startsWith(QStringLiteral("unshare:"))))
        GTEST_SKIP() << "no small disk of its own here: " << errors.toStdString();
    ASSERT_EQ(driver.exitCode(), 0) << errors.toStdString();

    const QStringList boxes = QString::fromUtf8(driver.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(boxes.isEmpty());
    const QString path = folder + QLatin1Char('/') + kHole + QStringLiteral(".sry");
    const QString told = QStringLiteral("Error: Writing the survey data failed (")
                         + QString::fromLocal8Bit(std::strerror(ENOSPC)) + QStringLiteral("), so \"") + path
                         + QStringLiteral("\" was not written. The survey is still in the tool: make room on the disk "
                                          "of the data folder, or choose another folder, and download again "
                                          "(Tools|Operation|Download Again). (StopDownload.cpp:");
    EXPECT_TRUE(boxes.last().startsWith(told)) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("Cannot open")))
        << boxes.join(QLatin1Char('\n')).toStdString();
}
