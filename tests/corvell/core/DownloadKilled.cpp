// A stop and download killed (SIGKILL) at each of its steps, against the
// simulated tool on a pseudo-terminal that runs on through the kill: from the
// tool's stop on, the survey is marked as owing its survey data file; the
// next start offers the download, wakes the tool out of what is left of the
// interrupted stream, and the survey data file comes complete, byte for byte
// the tool's stream. A download that ended is offered no more.
#include "corvell/core/DownloadAgain.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/SimulatedTool.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "ToolStream.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kHole = QStringLiteral("NORTH-1");

// The stream the tool sends for its survey: '$' and the generator's data file.
QByteArray ExpectedStream() { return ToolSurveyStream(QStringLiteral("r8")); }

// Runs the driver up to `step` and kills it there.
void RunAndKillAt(const QString &folder, const QString &port, const char *step)
{
    const pid_t pid = testing_support::SpawnChild({DOWNLOAD_DRIVER, folder.toLocal8Bit(), port.toLocal8Bit(), step});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing_support::KillWhenStopped(pid));
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DownloadKilled, ADownloadCutOffAtAnyStepIsOfferedAtTheNextStartAndCompletes)
{
    const QByteArray expected = ExpectedStream();
    for (const char *step : {"stopped", "request", "record", "done", "after"}) {
        SCOPED_TRACE(step);
        const bool cutOff = QByteArray(step) != "after";
        testing_support::TempDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QString surveyFile = folder + kHole + QStringLiteral(".sry");
        testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"),
                                             kHole});
        ASSERT_FALSE(tool.Path().isEmpty());
        RunAndKillAt(dir.path(), tool.Path(), step);

        // What the killed program left: the survey ended, its file owed, and
        // its capture (from the first record on, what had arrived).
        platform::Settings surveyIni(folder + QStringLiteral("SurveyGyroProgram.ini"));
        const QString section = CurrentSurveySection();
        EXPECT_FALSE(surveyIni.ReadBool(section, QLatin1String(SurveyValue::SurveyActive), true));
        EXPECT_EQ(surveyIni.ReadString(section, QLatin1String(SurveyValue::DownloadDue), QString()),
                  cutOff ? surveyFile : QString());
        EXPECT_EQ(QFile::exists(surveyFile), !cutOff);
        const QStringList parts = QDir(folder).entryList({kHole + QStringLiteral(".sry.??????.part")}, QDir::Files);
        EXPECT_EQ(parts.size(), cutOff ? 1 : 0);
        const QByteArray captured = parts.isEmpty() ? QByteArray() : ReadAll(folder + parts.front());
        EXPECT_TRUE(expected.startsWith(captured));
        const bool somethingCame = QByteArray(step) == "record" || QByteArray(step) == "done";
        EXPECT_EQ(!captured.isEmpty(), somethingCame);

        // The next start: the capture is kept beside the survey data file
        // (an empty one is dropped), and the operator told where.
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = folder + QStringLiteral("CorvellLog.txt");
        platform::ScriptedMessageService boxes;
        const QString keptFile = folder + kHole + QStringLiteral("-damaged-1.sry");
        EXPECT_EQ(KeepInterruptedCaptures(&surveyIni, QString()),
                  somethingCame ? QStringList {keptFile} : QStringList());
        EXPECT_EQ(ReadAll(keptFile), captured);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        if (somethingCame) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().text,
                      QStringLiteral("A download of the survey \"NORTH-1\" ended with the program before its data "
                                     "came whole: the %1 bytes that had arrived are kept in \"%2\"; the survey data "
                                     "file was not written from them.\nThe survey is still in the tool: download it "
                                     "again (Tools|Operation|Download Again).")
                          .arg(captured.size())
                          .arg(keptFile));
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
        }
        boxes.Clear();
        TFormSerial link{nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
        link.PortDevice = tool.Path();
        link.BaudRate = 9600;
        TDownloadState state(link, &surveyIni);
        state.SetupBaudRate = 9600;
        state.HardwareRevision = 8;
        // The simulated tool answers at once: these only bound a wait that would hang.
        state.StopTimeoutMs = testing_support::kGuardMs;
        state.RequestTimeoutMs = testing_support::kGuardMs;
        state.SilenceTimeoutMs = testing_support::kGuardMs;
        boxes.Answer(platform::MessageButton::Yes);
        OfferDueDownload(state, false);
        LogFilePath.clear();

        EXPECT_EQ(ReadAll(surveyFile), expected);
        EXPECT_EQ(surveyIni.ReadString(section, QLatin1String(SurveyValue::DownloadDue), QString()), QString());
        if (cutOff) {
            ASSERT_GE(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Shown().front().text, QStringLiteral("The download of the survey data file ") + surveyFile
                                                      + QStringLiteral(" did not complete. Download the survey from "
                                                                       "the tool now?"));
            EXPECT_EQ(boxes.Last().text,
                      QStringLiteral("Data collected. Tool has been turned off and may be disconnected."));
        } else {
            EXPECT_EQ(boxes.Count(), 0u); // nothing owed, nothing asked
        }
    }
}

// A download given up while the tool still sends (its stream stalls past the
// silence the program waits for): the offered download stops the tool again
// once the rest of the old stream and the answer to the first stop have come,
// and asks for the survey only on a quiet line.
TEST(DownloadKilled, TheOfferedDownloadWaitsOutTheRestOfAnInterruptedStream)
{
    const QByteArray expected = ExpectedStream();
    testing_support::TempDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString surveyFile = folder + kHole + QStringLiteral(".sry");
    // Answers: 1 the stop's '>', 2 the request's '>', 3 the stream, its second half 5 s late.
    testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"),
                                         kHole, QStringLiteral("--fault"), QStringLiteral("stall@3:5000")});
    ASSERT_FALSE(tool.Path().isEmpty());
    SetDialogsBuild(DialogsBuild::Corvell);
    LogFilePath = folder + QStringLiteral("CorvellLog.txt");
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni(folder + QStringLiteral("SurveyGyroProgram.ini"));
    TFormSerial link{nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
    link.PortDevice = tool.Path();
    link.BaudRate = 9600;
    TDownloadState state(link, &surveyIni);
    state.DataDirectory = folder;
    state.MasterSurveyName = kHole;
    state.SurveyRunning = true;
    state.SetupBaudRate = 9600;
    state.StopTimeoutMs = testing_support::kGuardMs;
    state.RequestTimeoutMs = testing_support::kGuardMs;
    state.SilenceTimeoutMs = 1000; // gives up during the stall
    vDownload(state, false);
    const QByteArray kept = ReadAll(folder + kHole + QStringLiteral("-damaged-1.sry")); // what arrived: the first half
    EXPECT_TRUE(expected.startsWith(kept));
    EXPECT_GT(kept.size(), 0);
    EXPECT_LT(kept.size(), expected.size());
    EXPECT_FALSE(QFile::exists(surveyFile));
    EXPECT_EQ(surveyIni.ReadString(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString()),
              surveyFile);

    state.SilenceTimeoutMs = testing_support::kGuardMs;
    boxes.Clear();
    boxes.Answer(platform::MessageButton::Yes); // the offer
    boxes.Answer(platform::MessageButton::Ok);  // "Connect probe to Serial port"
    OfferDueDownload(state, false);
    EXPECT_EQ(ReadAll(surveyFile), expected);
    LogFilePath.clear();
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Data collected. Tool has been turned off and may be disconnected."));
}

// No at the offer asks whether to forget the owed download: only Yes there
// forgets it (Download Again still fetches it), No keeps it for the next start.
TEST(DownloadKilled, AnOfferDeclinedIsMadeAgainUnlessTheOperatorForgetsIt)
{
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        testing_support::TempDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QString owed = folder + kHole + QStringLiteral(".sry");
        platform::Settings surveyIni(folder + QStringLiteral("SurveyGyroProgram.ini"));
        const QString section = CurrentSurveySection();
        surveyIni.WriteString(section, QLatin1String(SurveyValue::DownloadDue), owed);
        SetDialogsBuild(DialogsBuild::Corvell);
        platform::ScriptedMessageService boxes;
        TFormSerial link{nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
        TDownloadState state(link, &surveyIni);
        boxes.Answer(platform::MessageButton::No);
        boxes.Answer(forget ? platform::MessageButton::Yes : platform::MessageButton::No);
        OfferDueDownload(state, false);
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Forget the download of the survey data file ") + owed
                                         + QStringLiteral("? It will not be offered again (Download Again still "
                                                          "fetches the survey while the tool holds it)."));
        EXPECT_EQ(surveyIni.ReadString(section, QLatin1String(SurveyValue::DownloadDue), QString()),
                  forget ? QString() : owed);
        boxes.Answer(platform::MessageButton::No);
        boxes.Answer(platform::MessageButton::No);
        OfferDueDownload(state, false);
        EXPECT_EQ(boxes.Count(), forget ? 2u : 4u);
    }
}

} // namespace
