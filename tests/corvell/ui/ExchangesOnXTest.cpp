// One conversation with the tool at a time, on a real X server with a window
// manager (run there by the "xserver" tests; elsewhere they skip), keys and
// clicks given through X, against the simulated tool on a pseudo-terminal:
//  - a terminal left open when a survey starts reaches nothing during the
//    survey: its rate button reopens no port, the keys typed into it go
//    nowhere, and its status bar says why; the tool records on until Stop &
//    Download, which gets every station;
//  - while a raw data download waits for the rest of the tool's dump, Start
//    Survey (Ctrl+U, the big button, the tool bar's button, and an action
//    pressed before the enabling caught up) opens no start form, and the
//    download then ends whole with its file.
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fMainUpkeep.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fStart.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "tests/corvell/ui/ProgramOnTool.h"
#include "tests/support/OnXTest.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/RawClient.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XInput.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using corvell_test::AnyNoResponse;
using corvell_test::Streaming;
using testing_support::ReadAll;
using testing_support::WaitUntil;

const QString kHole = QStringLiteral("H1");
const QString kCollected = QStringLiteral("Data collected. Tool has been turned off and may be disconnected.");
const QString kPortOpened = QStringLiteral("Success opening port ");

// The program's log lines that hold `text`.
int Logged(const QString &text) { return int(QString::fromUtf8(ReadAll(LogFilePath)).count(text)); }

// The control program shown on X, its port the simulated tool's, writing
// into a data folder of its own; the tool's memory is above the low-memory
// threshold.
struct ProgramWithOwnData : corvell_test::ProgramOnTool {
    explicit ProgramWithOwnData(const QStringList &toolOptions) : ProgramOnTool(toolOptions)
    {
        program->setup->LowMemoryWarningThresholdEdit->setText(QStringLiteral("1"));
        program->window->Settings.DataDirectory = root.path() + QStringLiteral("/data/");
        QDir().mkpath(program->window->Settings.DataDirectory);
    }
};

// The tool's event log, asked on its line as the field program asks it.
QStringList ToolEventLog(const QString &port)
{
    testing_support::RawClient client(port.toUtf8());
    if (!client.IsOpen())
        return {};
    client.SetSpeed(B9600);
    client.Send("!\x1b");
    client.ReadUntil('>');
    client.Send("\x0c");
    if (!client.ReadUntil('?').endsWith('?'))
        return {};
    client.Send("Y");
    return QString::fromLatin1(client.ReadUntil('>')).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The time of an event log line ("yy/mm/dd hh:mm:ss text", UTC).
uint32_t EventTime(const QString &line)
{
    QDateTime time = QDateTime::fromString(line.left(17), QStringLiteral("yy/MM/dd HH:mm:ss"));
    time.setTimeZone(QTimeZone::utc());
    return uint32_t(time.addYears(100).toSecsSinceEpoch()); // two-digit years are of this century
}

class CorvellExchangesOnX : public testing_support::OnXTest {};

} // namespace

TEST_F(CorvellExchangesOnX, ATerminalLeftOpenReachesNothingDuringTheSurvey)
{
    ProgramWithOwnData p({});
    ASSERT_TRUE(p.Ready());
    TCorvellMainForm &w = p.Window();
    TTerminalForm &terminal = *p.program->terminal;
    testing_support::ProgramServicesOnX services;
    testing_support::AnswerBoxes answers(
        [](const QString &text) { return text.contains(QStringLiteral("?")) ? QMessageBox::Yes : QMessageBox::Ok; });
    testing_support::InputSeen seen;

    // The terminal, opened with Ctrl+T, talks to the tool: a click on its
    // 9600 button reopens the port, a '!' typed into it wakes the tool.
    ASSERT_TRUE(testing_support::ActivateOnX(&w));
    ASSERT_TRUE(testing_support::KeysOnX({QStringLiteral("ctrl+t")}));
    ASSERT_TRUE(WaitUntil([&] { return terminal.isVisible() && seen.Keys(Qt::Key_T) == 1; }));
    ASSERT_TRUE(testing_support::ActivateOnX(&terminal));
    const int opened = Logged(kPortOpened);
    ASSERT_TRUE(testing_support::ClickOnX(terminal.Button9600));
    ASSERT_TRUE(WaitUntil([&] { return seen.Clicks(terminal.Button9600) == 1; }));
    EXPECT_EQ(Logged(kPortOpened), opened + 1);
    terminal.ClearButtonClick();
    ASSERT_TRUE(testing_support::KeysOnX({QStringLiteral("exclam")}));
    ASSERT_TRUE(WaitUntil([&] { return terminal.TerminalMemo->toPlainText().contains(QLatin1Char('>')); }));

    // Start Survey (Ctrl+U) with the terminal left open.
    testing_support::ShowAnswerer<TStartForm> name([](TStartForm *form) {
        form->HoleNameEdit->setText(kHole);
        QTest::mouseClick(form->StartButton, Qt::LeftButton);
    });
    ASSERT_TRUE(testing_support::ActivateOnX(&w));
    ASSERT_TRUE(testing_support::KeysOnX({QStringLiteral("ctrl+u")}));
    ASSERT_TRUE(WaitUntil([&] { return seen.Keys(Qt::Key_U) == 1 && w.Survey.SurveyRunning && !w.CommBusy && !p.program->serial->Waiting(); }))
        << answers.texts.join(QStringLiteral(" | ")).toStdString();
    const int openedBySurvey = Logged(kPortOpened);

    // The terminal is still there, off, saying why; its 9600 button and
    // Escape and '!' typed into it reach nothing.
    ASSERT_TRUE(terminal.isVisible());
    w.vUpdateActions(); // the idle handler
    EXPECT_TRUE(terminal.TerminalStatusBar->currentMessage().startsWith(QStringLiteral("A survey is running")))
        << terminal.TerminalStatusBar->currentMessage().toStdString();
    ASSERT_TRUE(testing_support::ActivateOnX(&terminal));
    ASSERT_TRUE(testing_support::ClickOnX(terminal.Button9600));
    ASSERT_TRUE(WaitUntil([&] { return seen.Clicks(terminal.Button9600) == 2; }));
    ASSERT_TRUE(testing_support::KeysOnX({QStringLiteral("Escape"), QStringLiteral("exclam")}));
    ASSERT_TRUE(WaitUntil([&] { return seen.Keys(Qt::Key_Escape) == 1 && seen.Keys(Qt::Key_Exclam) == 2; }));
    EXPECT_EQ(Logged(kPortOpened), openedBySurvey);
    EXPECT_FALSE(p.program->serial->PortOpen);

    // A station after that, then Stop & Download.
    TSurveyActions &survey = *w.SurveyActions;
    w.DepthEntryEdit->setText(QStringLiteral("10"));
    w.vUpdateActions();
    w.ActionRecord->trigger();
    ASSERT_EQ(survey.Survey.RecordedShotCount, 1) << answers.texts.join(QStringLiteral(" | ")).toStdString();
    const uint32_t station = uint32_t(survey.Survey.LastShotTime);
    w.vUpdateActions();
    w.ActionDownload->trigger();
    const QString said = answers.texts.join(QStringLiteral(" | "));
    EXPECT_EQ(answers.texts.constLast().toStdString(), kCollected.toStdString()) << said.toStdString();
    EXPECT_FALSE(AnyNoResponse(answers.texts)) << said.toStdString();
    EXPECT_TRUE(ReadAll(w.Settings.DataDirectory + kHole + QStringLiteral(".sry")).startsWith('$'));

    // The tool recorded until the download stopped it, after the station.
    const QStringList events = ToolEventLog(p.tool.Path());
    const QStringList stops = events.filter(QStringLiteral("Survey stopped"));
    ASSERT_EQ(stops.size(), 1) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(EventTime(stops.first()), station) << stops.first().toStdString() << " station at " << station;

    // The survey over and the port closed, the terminal is back and says so.
    w.vUpdateActions();
    EXPECT_TRUE(terminal.Button9600->isEnabled());
    EXPECT_EQ(terminal.TerminalStatusBar->currentMessage(),
              QStringLiteral("The port ") + p.tool.Path() + QStringLiteral(" is closed."));
    terminal.close();
    EXPECT_TRUE(p.program->Close());
}

TEST_F(CorvellExchangesOnX, NoSurveyStartsWhileAnExchangeWaits)
{
    // The tool holds the second half of its raw dump (its fifth answer:
    // wake, identify, the dump's question, the unlock's, the dump) until the
    // test lets it go; the download waits for it as long as the test does.
    ProgramWithOwnData p({QStringLiteral("--hole"), kHole, QStringLiteral("--fault"), QStringLiteral("hold@5")});
    ASSERT_TRUE(p.Ready());
    TCorvellMainForm &w = p.Window();
    w.Upkeep->Upkeep().Times.SilenceMs = testing_support::kGuardMs;
    testing_support::ProgramServicesOnX services;
    testing_support::AnswerBoxes answers(
        [](const QString &text) { return text.contains(QStringLiteral("?")) ? QMessageBox::Yes : QMessageBox::Ok; });
    int startForms = 0;
    testing_support::ShowAnswerer<TStartForm> cancel([&](TStartForm *form) {
        ++startForms;
        form->reject();
    });
    testing_support::InputSeen seen;
    QWidget *toolBarStart = w.ToolBar2->widgetForAction(w.ActionStart);
    ASSERT_NE(toolBarStart, nullptr);
    QPushButton *bigStart = w.findChild<QPushButton *>(QStringLiteral("StartSurveyButton"));
    ASSERT_NE(bigStart, nullptr);

    bool tried = false;
    bool startOffMeanwhile = false;
    QTimer held;
    QObject::connect(&held, &QTimer::timeout, [&] {
        // The dump's capture runs, and its first half has come.
        if (p.program->serial->WaitMode != 0 || !Streaming(TempFilesPath))
            return;
        held.stop();
        tried = testing_support::ActivateOnX(&w) && testing_support::KeysOnX({QStringLiteral("ctrl+u")})
                && testing_support::ClickOnX(bigStart) && testing_support::ClickOnX(toolBarStart)
                && WaitUntil([&] {
                       return seen.Keys(Qt::Key_U) == 1 && seen.Clicks(bigStart) == 1 && seen.Clicks(toolBarStart) == 1;
                   });
        w.vUpdateActions();
        startOffMeanwhile = !w.ActionStart->isEnabled();
        // Pressed before the idle handler had caught up with the exchange.
        w.ActionStart->setEnabled(true);
        w.ActionStart->trigger();
        p.tool.Tell({}); // the rest of the dump comes
    });
    held.start(10);
    w.vUpdateActions();
    w.ActionDownloadRawData->trigger();

    EXPECT_TRUE(tried);
    EXPECT_TRUE(startOffMeanwhile);
    EXPECT_EQ(startForms, 0);
    const QString said = answers.texts.join(QStringLiteral(" | "));
    EXPECT_FALSE(AnyNoResponse(answers.texts)) << said.toStdString();
    ASSERT_TRUE(answers.texts.constLast().startsWith(QStringLiteral("Raw data download complete. The data is in ")))
        << said.toStdString();
    const QByteArray dump = ReadAll(w.Upkeep->Upkeep().LastFile);
    EXPECT_TRUE(dump.startsWith(":0000\r\n")) << dump.left(40).toStdString();
    EXPECT_TRUE(dump.endsWith(">")) << dump.right(40).toStdString();
    EXPECT_FALSE(w.CommBusy);
    w.vUpdateActions();
    EXPECT_TRUE(w.ActionStart->isEnabled());
    EXPECT_TRUE(p.program->Close());
}
