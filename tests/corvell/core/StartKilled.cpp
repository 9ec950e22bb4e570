// A survey start killed (SIGKILL) once the tool has taken its hole name and
// surveys, before the start has ended, against the simulated tool on a
// pseudo-terminal that runs on through the kill: the next start asks about
// the survey that may be running, as after a kill during the survey, and
// Yes follows it again, so that Stop & Download brings its data whole.
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/SimulatedTool.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kHole = QStringLiteral("K7");

TEST(StartKilled, AStartKilledAfterTheHoleNameIsAskedAboutAtTheNextStart)
{
    testing_support::TempDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8")});
    ASSERT_FALSE(tool.Path().isEmpty());
    const pid_t pid = testing_support::SpawnChild({START_DRIVER, dir.path().toLocal8Bit(), tool.Path().toLocal8Bit(),
                                                   kHole.toLocal8Bit()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing_support::KillWhenStopped(pid));

    // The next start of the program.
    SetDialogsBuild(DialogsBuild::Corvell);
    LogFilePath = folder + QStringLiteral("CorvellLog.txt");
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni(folder + QStringLiteral("SurveyGyroProgram.ini"));
    TSurveyState state;
    TSurveyStateView view;
    boxes.Answer(platform::MessageButton::Yes);
    EXPECT_EQ(AskResumeSurvey(surveyIni, QString(), 1.0, state, view), TResumeOutcome::Resumed);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Found active survey information. Continue with this survey?"));
    EXPECT_EQ(state.MasterSurveyName, kHole);
    EXPECT_EQ(state.DepthFilePath, folder + kHole + QStringLiteral(".dth"));

    // The survey followed again is the one in the tool: its data come whole.
    boxes.Clear();
    TFormSerial link{nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
    link.PortDevice = tool.Path();
    link.BaudRate = 9600;
    TDownloadState download(link, &surveyIni);
    download.DataDirectory = folder;
    download.MasterSurveyName = state.MasterSurveyName;
    download.SurveyRunning = true;
    download.SetupBaudRate = 9600;
    download.StopTimeoutMs = download.RequestTimeoutMs = download.SilenceTimeoutMs = testing_support::kGuardMs;
    vDownload(download, false);
    LogFilePath.clear();
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Data collected. Tool has been turned off and may be disconnected."));
    QFile data(folder + kHole + QStringLiteral(".sry"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_TRUE(data.readAll().startsWith('$'));
}

} // namespace
