// The window manager's close of the control program during Stop & Download,
// on a real X server with a window manager (run there by the "xserver"
// tests; elsewhere they skip), against the simulated tool on a
// pseudo-terminal:
//  - a close that comes while a question or notice of Stop & Download or
//    Download Again shows, answered Yes (or OK), lets the download run to its
//    end first; then the close goes through the window's close handler;
//  - a close while the survey data come asks first: No lets the download run
//    to its end, Yes stops it, says the operator stopped it, keeps what came
//    beside and leaves the download owed. The tool holds the rest of its
//    stream until the question shows, so the close always comes mid-stream;
//  - a close that comes while the question of two shots at the same depth,
//    or the survey start's question whether to overwrite the depth file,
//    shows and is answered Yes lets the reading be taken, or the survey
//    start, then asks the question of a running survey.
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fStart.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "platform/ui/FolderDialog.h"
#include "tests/corvell/ui/ProgramOnTool.h"
#include "tests/support/OnXTest.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using corvell_test::AnyNoResponse;
using testing_support::ReadAll;
using testing_support::WaitUntil;

const QString kHole = QStringLiteral("H9");
const QString kStopQuestion = QStringLiteral("Are you sure you want to stop this survey?");
const QString kConnectNotice = QStringLiteral("Connect probe to Serial port");
const QString kOverwriteQuestion = QStringLiteral("OK to overwrite?");
const QString kCollected = QStringLiteral("Data collected. Tool has been turned off and may be disconnected.");
const QString kToolWorkQuestion = QStringLiteral("The program is still exchanging data with the tool.");
const QString kSurveyQuestion = QStringLiteral("There is a survey ongoing.");
// The tool's answers: the stop, the request, the survey stream.
const QString kHoldStream = QStringLiteral("hold@3");

// The control program with a survey running, named as the survey the
// simulated tool holds, its port the tool's.
struct SurveyOnTool : corvell_test::ProgramOnTool {
    explicit SurveyOnTool(const QStringList &faults) : ProgramOnTool(QStringList{QStringLiteral("--hole"), kHole} + faults)
    {
        TSurveyActions &survey = *program->window->SurveyActions;
        survey.MasterSurveyName = kHole;
        survey.Survey.SurveyRunning = true;
        survey.SyncTo(program->window->Survey);
    }
    QString DataFile() const { return Folder() + kHole + QStringLiteral(".sry"); }
    QString Kept() const { return StoppedStreamPath(Folder(), kHole, 1); }
    // Survey data have reached the download's capture file.
    bool Streaming() const { return corvell_test::Streaming(Folder()); }
    bool Closed() const { return WaitUntil([this] { return !program->window->isVisible(); }); }
};

// The program's log lines that hold `text`, in order.
QStringList LogLines(const QString &text)
{
    return QString::fromUtf8(ReadAll(LogFilePath)).split(QLatin1Char('\n')).filter(text);
}

// Where in the program's log the first line holding `text` stands (-1: none).
qsizetype LogIndex(const QString &text)
{
    const QStringList lines = QString::fromUtf8(ReadAll(LogFilePath)).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

class CorvellClosesOnX : public testing_support::OnXTest {};

// A close while a question or notice of Stop & Download shows, answered
// Yes (OK for the notice): the download runs to its end, then the window's
// close handler closes it (no survey runs any more: it asks nothing).
TEST_F(CorvellClosesOnX, ACloseDuringADownloadsQuestionAnsweredYesClosesAfterTheDownload)
{
    const struct {
        const char *name;
        QString during; // the box the close comes during
        bool earlierFile;
        bool again; // Download Again (no survey runs) instead of Stop & Download
    } cases[] = {{"stop question", kStopQuestion, false, false},
                 {"connect notice", kConnectNotice, false, false},
                 {"overwrite question", kOverwriteQuestion, true, false},
                 {"Download Again's overwrite question", kOverwriteQuestion, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurveyOnTool s({});
        ASSERT_TRUE(s.Ready());
        if (c.earlierFile) {
            QFile earlier(s.DataFile());
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier download\r\n");
        }
        const QString depthFile = s.Folder() + kHole + QStringLiteral(".dth");
        if (c.again) {
            TSurveyActions &survey = *s.program->window->SurveyActions;
            survey.Survey.SurveyRunning = false;
            survey.SyncTo(s.program->window->Survey);
            QFile dth(depthFile);
            ASSERT_TRUE(dth.open(QIODevice::WriteOnly));
            dth.write("HN H9\r\n");
        }
        // Download Again's file dialog: the survey's depth/time file.
        testing_support::ShowAnswerer<platform::FolderDialog> choose([&](platform::FolderDialog *dialog) {
            dialog->FolderEdit->setText(depthFile);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        testing_support::ProgramServicesOnX services;
        bool closeCame = false;
        testing_support::AnswerBoxes answers([&](const QString &text) {
            if (text.contains(c.during))
                closeCame = testing_support::CloseByWindowManager(s.program->window.get());
            return text.contains(QStringLiteral("?")) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        if (c.again)
            s.program->window->SurveyActions->ActionDownloadAgainExecute();
        else
            s.program->window->ActionDownloadExecute();
        EXPECT_TRUE(closeCame);
        EXPECT_TRUE(s.Closed());
        const QString said = answers.texts.join(QStringLiteral(" | "));
        EXPECT_FALSE(AnyNoResponse(answers.texts)) << said.toStdString();
        EXPECT_EQ(answers.texts.constLast().toStdString(), kCollected.toStdString()) << said.toStdString();
        EXPECT_TRUE(answers.texts.filter(kSurveyQuestion).isEmpty()) << said.toStdString();
        EXPECT_TRUE(ReadAll(s.DataFile()).startsWith('$'));
        EXPECT_TRUE(s.Due().isEmpty());
        EXPECT_TRUE(s.program->window->Closing());
    }
}

// A close while the survey data come asks first: No lets the download run
// to its end and keeps the program; Yes stops it, says so, keeps what came
// beside the survey data file, leaves the download owed, and closes.
TEST_F(CorvellClosesOnX, ACloseDuringADownloadAsksFirstOnX)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Yes" : "No");
        SurveyOnTool s({QStringLiteral("--fault"), kHoldStream});
        ASSERT_TRUE(s.Ready());
        testing_support::ProgramServicesOnX services;
        testing_support::AnswerBoxes answers([&](const QString &text) {
            if (!text.startsWith(kToolWorkQuestion))
                return text.contains(QStringLiteral("?")) ? QMessageBox::Yes : QMessageBox::Ok;
            if (!stop)
                s.tool.Tell({}); // the rest of the stream comes; the program takes it after the box
            return stop ? QMessageBox::Yes : QMessageBox::No;
        });
        // The close, once the first half of the stream has come.
        bool closeCame = false;
        QTimer midStream;
        QObject::connect(&midStream, &QTimer::timeout, [&] {
            if (!s.Streaming())
                return;
            midStream.stop();
            closeCame = testing_support::CloseByWindowManager(s.program->window.get());
        });
        midStream.start(10);
        s.program->window->ActionDownloadExecute();
        EXPECT_TRUE(closeCame);
        const QString said = answers.texts.join(QStringLiteral(" | "));
        EXPECT_EQ(answers.texts.filter(kToolWorkQuestion).size(), 1) << said.toStdString();
        EXPECT_FALSE(AnyNoResponse(answers.texts)) << said.toStdString();
        if (!stop) {
            EXPECT_EQ(answers.texts.constLast().toStdString(), kCollected.toStdString()) << said.toStdString();
            EXPECT_TRUE(ReadAll(s.DataFile()).startsWith('$'));
            EXPECT_TRUE(s.Due().isEmpty());
            EXPECT_TRUE(s.program->window->isVisible());
            EXPECT_TRUE(s.program->Close());
            continue;
        }
        EXPECT_TRUE(answers.texts.constLast().startsWith(QStringLiteral("The download was stopped by the operator.")))
            << said.toStdString();
        EXPECT_TRUE(answers.texts.constLast().contains(s.Kept())) << said.toStdString();
        EXPECT_TRUE(ReadAll(s.Kept()).startsWith('$'));
        EXPECT_FALSE(platform::FileExists(DamagedStreamPath(s.Folder(), kHole, 1)));
        EXPECT_FALSE(platform::FileExists(s.DataFile()));
        EXPECT_EQ(s.Due().toStdString(), s.DataFile().toStdString());
        EXPECT_TRUE(s.Closed());
        EXPECT_TRUE(answers.texts.filter(kSurveyQuestion).isEmpty()) << said.toStdString();
    }
}

// Runs `action` with every question answered Yes and every notice OK; a
// close by the window manager comes while the question holding `question`
// shows, and `atSurveyQuestion` runs when the close asks whether to close
// during the survey. The close came and the program closed, asking that
// once. Returns what the boxes said.
QString CloseKeptThrough(SurveyOnTool &s, QAction *action, const QString &question,
                         const std::function<void()> &atSurveyQuestion)
{
    TCorvellMainForm &w = *s.program->window;
    testing_support::ProgramServicesOnX services;
    bool closeCame = false;
    testing_support::AnswerBoxes answers([&](const QString &text) {
        if (text.contains(question))
            closeCame = testing_support::CloseByWindowManager(&w);
        if (text.startsWith(kSurveyQuestion))
            atSurveyQuestion();
        return text.contains(QStringLiteral("?")) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    w.vUpdateActions();
    action->trigger();
    EXPECT_TRUE(closeCame);
    EXPECT_TRUE(s.Closed());
    const QString said = answers.texts.join(QStringLiteral(" | "));
    EXPECT_EQ(answers.texts.filter(kSurveyQuestion).size(), 1) << said.toStdString();
    return said;
}

// A close that came while the question of two shots at the same depth
// showed, answered Yes: the reading is taken to its end (its station
// written), then the close asks whether to close during the survey.
TEST_F(CorvellClosesOnX, ACloseKeptThroughTheSameDepthQuestionTakesTheShotFirst)
{
    SurveyOnTool s({});
    ASSERT_TRUE(s.Ready());
    TCorvellMainForm &w = *s.program->window;
    TSurveyActions &survey = *w.SurveyActions;
    // The survey's time: each pass of the reading's waits one second later.
    struct VirtualClock : TComputerClock {
        uint32_t now = 1772694500;
        uint32_t Now() const override { return now; }
    } clock;
    survey.SetClock(&clock, [&] {
        ++clock.now;
        survey.ClockTimerTimer();
        QCoreApplication::processEvents();
    });
    // A survey with one station at 10 m.
    survey.DepthFile.DepthFilePath = s.Folder() + kHole + QStringLiteral(".dth");
    ASSERT_FALSE(survey.DepthFile.bCreateDepthFile());
    survey.DepthFile.vCloseDepthFile();
    survey.Survey.ShotClockStarted = true;
    survey.Survey.FirstShotTime = int32_t(clock.now - 100);
    survey.Survey.CurrentSurveyName = kHole;
    survey.Survey.RecordedShotCount = 1;
    survey.Recorder.LastDepth = 10;
    survey.Recorder.DirectionAssigned = true;
    survey.ClockTimerTimer();
    survey.SyncTo(w.Survey);
    w.DepthEntryEdit->setText(QStringLiteral("10"));
    const auto stations = [&] { return ReadAll(survey.DepthFile.DepthFilePath).count("DG "); };

    int stationsAtQuestion = -1;
    const QString said = CloseKeptThrough(s, w.ActionRecord, QStringLiteral("two shots at the same depth"),
                                          [&] { stationsAtQuestion = int(stations()); });
    EXPECT_EQ(stationsAtQuestion, 1) << said.toStdString();
    EXPECT_EQ(stations(), 1);
    EXPECT_TRUE(LogLines(QStringLiteral("Reading abandoned")).isEmpty());
}

// A close that came while the survey start asked whether to overwrite the
// depth file, answered Yes: the start goes on to its end (the tool
// surveying), and only then the close asks whether to close during the
// survey; the program does not end in the middle of the start.
TEST_F(CorvellClosesOnX, ACloseKeptThroughTheStartsOverwriteQuestionAsksOnceTheSurveyRuns)
{
    SurveyOnTool s({});
    ASSERT_TRUE(s.Ready());
    TCorvellMainForm &w = *s.program->window;
    TSurveyActions &survey = *w.SurveyActions;
    survey.Survey.SurveyRunning = false;
    survey.SyncTo(w.Survey);
    s.program->setup->LowMemoryWarningThresholdEdit->setText(QStringLiteral("1")); // the tool holds more
    // A hole new to the tool, whose depth/time file an earlier survey left.
    const QString hole = QStringLiteral("H10");
    {
        QFile earlier(s.Folder() + hole + QStringLiteral(".dth"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("HN H10\r\n");
    }
    testing_support::ShowAnswerer<TStartForm> name([&hole](TStartForm *form) {
        form->HoleNameEdit->setText(hole);
        QTest::mouseClick(form->StartButton, Qt::LeftButton);
    });
    bool runningAtQuestion = false;
    const QString said = CloseKeptThrough(s, w.ActionStart, QStringLiteral("already exists. May I overwrite"),
                                          [&] { runningAtQuestion = survey.Survey.SurveyRunning; });
    EXPECT_TRUE(runningAtQuestion);
    const qsizetype running = LogIndex(QStringLiteral("Status changed to: Survey running"));
    const qsizetype closed = LogIndex(QStringLiteral("***** Program Close"));
    EXPECT_GE(running, 0) << said.toStdString();
    EXPECT_GT(closed, running);
}

} // namespace
