// The control program's windows in-process on the offscreen platform: the
// first showing and its settings, action enabling by state, the
// communication check and the terminal with the simulated tool on a
// pseudo-terminal, the about form, and a close that arrives during a wait.
#include "corvell/core/SurveyState.h"
#include "corvell/ui/ClockColour.h"
#include "corvell/ui/fAbout.h"
#include "corvell/ui/fDebug.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainHandOver.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fMainUpkeep.h"
#include "corvell/ui/fProgress.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fSight.h"
#include "corvell/ui/fStart.h"
#include "corvell/ui/fStopwatch.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "platform/Folders.h"
#include "platform/ui/Gauge.h"
#include "platform/ScriptedMessageService.h"
#include "platform/ui/FolderDialog.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/BorderIcons.h"
#include "tests/support/RawClient.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QTest>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QGuiApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testing_support::ReadAll;
using testing_support::SimulatedTool;
using testing_support::TempDir;
using testing_support::WaitUntil;

namespace {

constexpr int kGuardMs = 60000; // against a hang only

bool WaitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, kGuardMs); }

using corvell_test::Program;

// A shown program whose port is the simulated tool's, at 9600 baud.
struct ProgramWithTool {
    explicit ProgramWithTool(const QStringList &toolOptions) : tool(toolOptions)
    {
        program = std::make_unique<Program>(root);
        shown = program->Show();
        program->serial->PortDevice = tool.Path();
        program->serial->BaudRate = 9600;
        boxes.Clear();
    }
    bool Ready() const { return shown && !tool.Path().isEmpty(); }
    SimulatedTool tool;
    TempDir root;
    mutable platform::ScriptedMessageService boxes;
    std::unique_ptr<Program> program;
    bool shown = false;
};

// The file of a settings key in `root`.
QString KeyFile(const TempDir &root, const QString &key)
{
    const QByteArray previous = qgetenv("VORTREL_ROOT");
    qputenv("VORTREL_ROOT", root.path().toUtf8());
    const QString file = platform::Settings::RegistryKeyFile(key);
    qputenv("VORTREL_ROOT", previous);
    return file;
}

} // namespace

TEST(CorvellWindow, SettingsOfBothKeysAreReadAtStartAndWrittenAtClose)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    {
        Program program(root);
        ASSERT_TRUE(program.Show());
        EXPECT_EQ(program.window->Settings.ExecutionCount, 1);
        // Captions of windows and boxes are their own texts: nothing is
        // appended to them; the program's title is its task bar entry.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        EXPECT_EQ(program.window->windowIconText(), QStringLiteral("Vortrel®"));
        program.setup->DepthUnitCombo->setCurrentIndex(1);
        program.setup->HighSpeedCheck->setChecked(false);
        program.window->IncrementEdit->setText(QStringLiteral("2.5"));
        program.serial->PortDevice = QStringLiteral("/dev/pts/77");
        program.serial->BaudRate = 38400; // as the terminal's rate button leaves it
        EXPECT_TRUE(program.Close());
    }
    {
        Program program(root);
        ASSERT_TRUE(program.Show());
        EXPECT_EQ(program.window->DepthUnitText, QStringLiteral("ft"));
        EXPECT_DOUBLE_EQ(program.window->DepthFactor, 3.280839895013123);
        EXPECT_EQ(program.window->DepthUnitLabel->text(), QStringLiteral("ft"));
        EXPECT_FALSE(program.setup->HighSpeedCheck->isChecked());
        EXPECT_EQ(program.window->IncrementEdit->text(), QStringLiteral("2.5"));
        EXPECT_EQ(program.window->Settings.PortDevice, QStringLiteral("/dev/pts/77"));
        EXPECT_EQ(program.window->Settings.ExecutionCount, 2);
        // The next start talks to the tool at 9600 again, the rate it wakes at.
        EXPECT_EQ(program.serial->BaudRate, 9600);
        EXPECT_EQ(program.setup->BaudCombo->currentText(), QStringLiteral("9600"));
        EXPECT_EQ(program.setup->BaudCombo->itemText(1), QStringLiteral("38400 "));
        EXPECT_TRUE(ReadAll(KeyFile(root, SurveyGyroProgramKey())).contains("Baud=9600"));
        EXPECT_TRUE(program.Close());
    }
    EXPECT_TRUE(ReadAll(KeyFile(root, CommonGyroProgramKey())).contains("Depth=ft"));
    EXPECT_TRUE(ReadAll(KeyFile(root, SurveyGyroProgramKey())).contains("HighSpeed=0"));
}

// A settings file with a NUL byte in it is damaged, the shared key as much as
// the program's own: the program uses its defaults for its values, leaves the
// file as it was (nothing written into it, at start or at close), and says
// so, truly and once, in its log and without a box; the other key is read and
// written as usual.
TEST(CorvellWindow, ADamagedSettingsFileGivesDefaultsAndStaysAsItWas)
{
    static const char kDamaged[] = "[Setup]\nIncrement=7\n[Units]\nDepth=ft\n\0\0\xff\xfe[[[garbage";
    const QByteArray damaged(kDamaged, sizeof kDamaged - 1);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "the shared key" : "the program's own key");
        TempDir root;
        platform::ScriptedMessageService boxes;
        const QString own = KeyFile(root, shared ? CommonGyroProgramKey() : SurveyGyroProgramKey());
        const QString other = KeyFile(root, shared ? SurveyGyroProgramKey() : CommonGyroProgramKey());
        QDir().mkpath(QFileInfo(own).absolutePath());
        {
            QFile file(own);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QByteArray log;
        {
            Program program(root);
            ASSERT_TRUE(program.Show());
            EXPECT_EQ(program.window->IncrementEdit->text(), QStringLiteral("10"));
            EXPECT_EQ(program.window->DepthUnitText, QStringLiteral("m"));
            EXPECT_TRUE(program.Close());
            log = ReadAll(LogFilePath);
        }
        EXPECT_EQ(ReadAll(own), damaged);
        EXPECT_TRUE(ReadAll(other).contains(shared ? "INI_Corvell=" : "Depth=m")) << ReadAll(other).constData();
        EXPECT_EQ(log.count("The settings file " + QFile::encodeName(own)
                            + " cannot be used: it holds a NUL byte in line 5. The program uses its default settings "
                              "and leaves the file unchanged."),
                  1)
            << log.constData();
        for (const auto &box : boxes.Shown())
            EXPECT_FALSE(box.text.contains(own)) << box.text.toStdString();
    }
}

// A settings file that is a folder keeps every setting from being kept: said
// once, truly (the program runs on its defaults), in a box as well as in the
// log.
TEST(CorvellWindow, ASettingsFileThatIsAFolderIsSaidOnceInABox)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "the shared key" : "the program's own key");
        TempDir root;
        platform::ScriptedMessageService boxes;
        const QString own = KeyFile(root, shared ? CommonGyroProgramKey() : SurveyGyroProgramKey());
        ASSERT_TRUE(QDir().mkpath(own));
        const QString text = QStringLiteral("The settings file ") + own
                             + QStringLiteral(" cannot be used: it is a directory. The program uses its default "
                                              "settings and leaves the file unchanged.");
        QByteArray log;
        {
            Program program(root);
            ASSERT_TRUE(program.Show());
            EXPECT_EQ(program.window->IncrementEdit->text(), QStringLiteral("10"));
            EXPECT_TRUE(program.Close());
            log = ReadAll(LogFilePath);
        }
        EXPECT_EQ(log.count(text.toUtf8()), 1) << log.constData();
        int said = 0, other = 0;
        for (const auto &box : boxes.Shown()) {
            said += box.text == text ? 1 : 0;
            other += box.text != text && box.text.contains(own) ? 1 : 0;
        }
        EXPECT_EQ(said, 1);
        EXPECT_EQ(other, 0);
    }
}

// Names in another letter case are the same names: the shared key's
// "[UNITS]"/"depth" gives feet, and the close changes that line, adding no
// second section.
TEST(CorvellWindow, NamesInAnotherLetterCaseAreReadAndWrittenInTheirLines)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    const QString common = KeyFile(root, CommonGyroProgramKey());
    QDir().mkpath(QFileInfo(common).absolutePath());
    {
        QFile file(common);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[UNITS]\r\ndepth=FT\r\n");
    }
    {
        Program program(root);
        ASSERT_TRUE(program.Show());
        EXPECT_EQ(program.window->DepthUnitText, QStringLiteral("ft"));
        EXPECT_TRUE(program.Close());
    }
    const QByteArray after = ReadAll(common);
    EXPECT_TRUE(after.contains("\n[UNITS]\r\ndepth=ft\r\n")) << after.constData();
    EXPECT_EQ(after.toLower().count("[units]"), 1) << after.constData();
}

// A byte that is not UTF-8 anywhere in the shared key (a comment in another
// code page, a degree sign an older program wrote as one byte) leaves the
// rest of the file read, as written by hand, and its lines as they were.
TEST(CorvellWindow, ASettingsFileWithBytesThatAreNotUtf8IsRead)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    const QString common = KeyFile(root, CommonGyroProgramKey());
    QDir().mkpath(QFileInfo(common).absolutePath());
    const QByteArray written = "; Einheiten f\xfcr das B\xfcro\r\n[Units]\r\nDepth = ft\r\r\nTemperature=\xb0" "F\r\n"
                               "[Directories]\r\n  Data = /x \r\n";
    {
        QFile file(common);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    {
        Program program(root);
        ASSERT_TRUE(program.Show());
        EXPECT_EQ(program.window->DepthUnitText, QStringLiteral("ft"));
        EXPECT_EQ(program.window->Settings.TempUnitText(), QString::fromUtf8("°F"));
        EXPECT_EQ(program.window->Settings.DataDirectory, QStringLiteral("/x/"));
        EXPECT_TRUE(program.Close());
    }
    for (const auto &box : boxes.Shown())
        ADD_FAILURE() << box.text.toStdString();
    const QByteArray after = ReadAll(common);
    EXPECT_TRUE(after.contains("\n; Einheiten f\xfcr das B\xfcro\r\n[Units]\r\nDepth = ft\r\r\n")) << after.constData();
    EXPECT_TRUE(after.contains("\r\n  Data = /x/ \r\n")) << after.constData();
}

TEST(CorvellWindow, ActionsEnableThemselvesByState)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    struct Case {
        const char *name;
        bool running, paused, recording, commBusy;
        int recorded;
        // start, terminal, record, pause, download, toolface, setup, collar
        bool expected[8];
    } cases[] = {
        {"idle", false, false, false, false, 0, {true, true, false, false, false, true, true, false}},
        // One exchange at a time: nothing else that talks to the tool, and
        // no form that would hold the exchange's wait.
        {"exchange running", false, false, false, true, 0, {false, false, false, false, false, false, false, false}},
        {"exchange during a survey", true, false, false, true, 0, {false, false, false, false, false, false, false, false}},
        {"survey, no reading yet", true, false, false, false, 0, {false, false, true, false, true, true, true, true}},
        {"survey with readings", true, false, false, false, 3, {false, false, true, true, true, false, true, true}},
        {"reading under way", true, false, true, false, 3, {false, false, true, false, false, false, false, false}},
        {"paused", true, true, false, false, 3, {false, false, false, true, false, false, true, false}},
    };
    for (const Case &c : cases) {
        w.Survey.SurveyRunning = c.running;
        w.Survey.PauseInProcess = c.paused;
        w.Survey.RecordInProgress = c.recording;
        w.Survey.RecordedShotCount = c.recorded;
        w.CommBusy = c.commBusy;
        w.vUpdateActions();
        const QAction *actions[8] = {w.ActionStart, w.ActionTerminal, w.ActionRecord, w.ActionPause,
                                     w.ActionDownload, w.ActionSetToolface, w.ActionSetup, w.ActionCollar};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(actions[i]->isEnabled(), c.expected[i]) << c.name << " " << actions[i]->objectName().toStdString();
        EXPECT_EQ(program.setup->UnitsSetupSheet->isEnabled(), !c.running) << c.name;
        EXPECT_EQ(program.setup->CheckCommButton->isEnabled(), !c.running && !c.commBusy) << c.name;
        for (const QAction *a : {w.ActionDownloadRawData, w.ActionDownloadLog, w.Upkeep->ToolsEraseCal, w.HelpAboutItem})
            EXPECT_EQ(a->isEnabled(), !c.commBusy) << c.name << " " << a->objectName().toStdString();
    }
    w.Survey = TSurveyState{};
    w.CommBusy = false;
    EXPECT_TRUE(program.Close());
}

TEST(CorvellWindow, CommunicationCheckWithTheSimulatedTool)
{
    const ProgramWithTool setUp({});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    platform::ScriptedMessageService &boxes = setUp.boxes;
    const TempDir &root = setUp.root;
    program.setup->CheckCommButtonClick();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Communications with tool OK."));
    EXPECT_FALSE(program.serial->PortOpen);
    EXPECT_FALSE(program.window->CommBusy);

    // No check while another exchange runs.
    boxes.Clear();
    program.window->CommBusy = true;
    program.setup->CheckCommButtonClick();
    EXPECT_EQ(boxes.Count(), 0u);
    program.window->CommBusy = false;

    // A port that cannot be opened.
    program.serial->PortDevice = root.file(QStringLiteral("no-such-port"));
    program.setup->CheckCommButtonClick();
    ASSERT_GE(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Could not open selected COM port.")));
    EXPECT_TRUE(program.Close());
}

// A close while the program waits for the tool asks first; Yes ends the wait
// (the operator's stop, no "No response" box) and closes once the action has
// returned, not inside it.
TEST(CorvellWindow, ACloseDuringAToolWaitAsksAndYesEndsTheWaitAndClosesAfterIt)
{
    const ProgramWithTool setUp({QStringLiteral("--silent")});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    platform::ScriptedMessageService &boxes = setUp.boxes;
    boxes.Answer(platform::MessageButton::Yes);
    bool closedInsideWait = false;
    // Runs inside the check's first wait for the silent tool.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!program.serial->Waiting() || program.serial->Target1 != '>')
            return;
        probe.stop();
        program.window->vOnCloseRequest();
        program.window->vOnCloseRequest(); // a second request changes nothing
        closedInsideWait = !program.window->isVisible();
    });
    probe.start(0);
    program.setup->CheckCommButtonClick();
    EXPECT_FALSE(closedInsideWait);
    ASSERT_EQ(boxes.Count(), 1u); // the question; no "No response" box for an ended wait
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("The program is still exchanging data with the tool.")));
    EXPECT_TRUE(WaitFor([&] { return !program.window->isVisible(); }));
}

TEST(CorvellWindow, TerminalTalksToTheToolAtEachLineRate)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    const struct {
        int rate;
        QPushButton *TTerminalForm::*button;
    } rates[] = {{1200, &TTerminalForm::Button1200}, {9600, &TTerminalForm::Button9600},
                 {38400, &TTerminalForm::Button38400}};
    for (const auto &r : rates) {
        // A tool that hears only this rate answers only once the terminal uses it.
        SimulatedTool tool({QStringLiteral("--listen-baud"), QString::number(r.rate)});
        ASSERT_FALSE(tool.Path().isEmpty());
        program.serial->PortDevice = tool.Path();
        program.serial->BaudRate = r.rate == 9600 ? 1200 : 9600;
        program.window->vUpdateActions(); // the idle handler, once the last close has settled
        program.window->ActionTerminal->trigger();
        ASSERT_TRUE(program.terminal->isVisible()) << r.rate;
        QTest::mouseClick(program.terminal->*r.button, Qt::LeftButton);
        EXPECT_EQ(program.terminal->TerminalStatusBar->currentMessage(),
                  tool.Path() + QStringLiteral(", ") + QString::number(r.rate));
        program.terminal->ClearButtonClick();
        QTest::keyClick(program.terminal->TerminalMemo, '!');
        EXPECT_TRUE(WaitFor([&] { return program.terminal->TerminalMemo->toPlainText().contains(QLatin1Char('>')); }))
            << r.rate;
        // A control code: Ctrl+E asks for the memory figures.
        QTest::keyClick(program.terminal->TerminalMemo, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(WaitFor([&] { return program.terminal->TerminalMemo->toPlainText().contains(QStringLiteral("M ")); }))
            << r.rate;
        // It opens wholly on the screen's work area, centred there.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(work.contains(program.terminal->frameGeometry().topLeft())) << r.rate;
        EXPECT_LE(std::abs(program.terminal->frameGeometry().center().x() - work.center().x()), 1) << r.rate;
        program.terminal->close();
        EXPECT_FALSE(program.serial->PortOpen);
        EXPECT_FALSE(program.window->TerminalShowing);
    }
    // The debug window opens on the screen too (it is wider than the
    // offscreen screen: its left edge stays on it).
    program.window->ActionDebugExecute();
    ASSERT_TRUE(program.debug->isVisible());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(work.contains(program.debug->frameGeometry().topLeft()));
    program.window->ActionDebugExecute();
    EXPECT_TRUE(program.Close());
}

// The terminal's status bar follows the port: once another exchange (the
// setup's communication check) has closed it, the bar says that the port is
// closed, not the port and rate it had.
TEST(CorvellWindow, TheTerminalSaysWhenItsPortIsClosed)
{
    const ProgramWithTool setUp({});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    program.window->vUpdateActions();
    program.window->ActionTerminal->trigger();
    ASSERT_TRUE(program.terminal->isVisible());
    const QStatusBar &bar = *program.terminal->TerminalStatusBar;
    EXPECT_EQ(bar.currentMessage(), setUp.tool.Path() + QStringLiteral(", 9600"));
    program.setup->CheckCommButtonClick();
    EXPECT_EQ(setUp.boxes.Last().text, QStringLiteral("Communications with tool OK."));
    ASSERT_FALSE(program.serial->PortOpen);
    program.window->vUpdateActions(); // the idle handler
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("The port ") + setUp.tool.Path() + QStringLiteral(" is closed."));
    program.terminal->close();
    EXPECT_TRUE(program.Close());
}

TEST(CorvellWindow, AboutFormAsSplashAndFromTheHelpMenu)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    // The splash closed itself: the first showing went on past it.
    ASSERT_TRUE(program.Show());
    EXPECT_TRUE(program.window->StatusVersion->text().startsWith(QLatin1Char('v')));
    EXPECT_EQ(program.window->StatusVersion->text(), QStringLiteral("v") + ProgramVersionText);

    bool timerArmed = true;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<TAboutForm *>(QApplication::activeModalWidget());
        shown = about != nullptr;
        if (about) {
            timerArmed = about->CloseTimer->isActive();
            about->close();
        }
    });
    program.window->HelpAboutItem->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(timerArmed);
    EXPECT_TRUE(program.Close());
}

namespace {
// Answers every box with `answer`; while it shows, a further close request arrives.
class CloseWhileAsking : public platform::MessageService {
public:
    CloseWhileAsking(TCorvellMainForm &window, platform::MessageButton answer)
        : window_(window), answer_(answer), scope_(this)
    {
    }
    platform::MessageReply Show(const platform::MessageRequest &request) override
    {
        texts.append(request.text);
        window_.vOnCloseRequest();
        return {answer_, false};
    }
    QStringList texts;

private:
    TCorvellMainForm &window_;
    platform::MessageButton answer_;
    platform::ScopedMessageService scope_;
};
} // namespace

// A depth file handed over by a later start while the survey's exchange
// with the tool runs: its box would hold the exchange's wait, so it comes
// once the exchange has ended; the later start, waiting on the message
// channel, is answered only once the box has been (not when it is put aside).
TEST(CorvellWindow, AHandOverDuringAnExchangeSaysItsBoxOnceTheExchangeHasEnded)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    w.ListenForMessages();
    w.Survey.SurveyRunning = true;
    w.CommBusy = true;
    boxes.Clear();
    std::atomic<bool> returned{false};
    std::atomic<platform::Delivery> delivery{platform::Delivery::NotTaken};
    std::thread later([&] {
        delivery = platform::InstanceChannel::Deliver(CorvellWindowClassName(),
                                                      {platform::kCopyDataMessage, "/data/A1.dth"}, 30000);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] {
        return returned || ReadAll(LogFilePath).contains("A depth file handed over waits for the exchange");
    }));
    w.vUpdateActions();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(returned); // put aside is not handled
    w.CommBusy = false;
    ASSERT_TRUE(WaitUntil([&] {
        w.vUpdateActions();
        return returned.load();
    }));
    later.join();
    EXPECT_EQ(delivery.load(), platform::Delivery::Handled);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Cannot edit depth file during the survey.")));
    w.Survey = TSurveyState{};
    EXPECT_TRUE(program.Close());
}

TEST(CorvellWindow, CloseDuringASurveyAsksOnceAndNoKeepsTheProgram)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    program.window->Survey.SurveyRunning = true;
    program.window->IncrementEdit->setText(QStringLiteral("4"));
    {
        CloseWhileAsking asking(*program.window, platform::MessageButton::No);
        program.window->vOnCloseRequest();
        ASSERT_EQ(asking.texts.size(), 1);
        EXPECT_EQ(asking.texts.first(),
                  QStringLiteral("There is a survey ongoing. Are you sure you want to close the program?"));
    }
    EXPECT_TRUE(program.window->isVisible());
    // Nothing was saved by the refused close.
    EXPECT_FALSE(ReadAll(KeyFile(root, SurveyGyroProgramKey())).contains("Increment=4"));
    {
        CloseWhileAsking asking(*program.window, platform::MessageButton::Yes);
        program.window->vOnCloseRequest();
        EXPECT_EQ(asking.texts.size(), 1);
    }
    EXPECT_FALSE(program.window->isVisible());
    EXPECT_TRUE(ReadAll(KeyFile(root, SurveyGyroProgramKey())).contains("Increment=4"));
}

// The first showing with a survey still running in the tool: the operator is
// asked to continue it; Yes brings it back into the window, No leaves it.
TEST(CorvellWindow, ARunningSurveyIsOfferedAtTheFirstShowing)
{
    const struct {
        const char *name;
        platform::MessageButton answer;
        bool paused;
    } cases[] = {
        {"continued", platform::MessageButton::Yes, false},
        {"continued while paused", platform::MessageButton::Yes, true},
        {"not continued", platform::MessageButton::No, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        platform::ScriptedMessageService boxes;
        {
            const QString depthFile = root.file(QStringLiteral("NORTH-1.dth"));
            QFile file(depthFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            TSurveyState s;
            s.ToolSerialNo = QStringLiteral("QX800017");
            s.MasterSurveyName = s.CurrentSurveyName = QStringLiteral("NORTH-1");
            s.DepthFilePath = depthFile;
            s.FirstShotTime = 1772694500;
            s.RecordedShotCount = 4;
            s.LastDepth = 40;
            s.PauseInProcess = c.paused;
            s.PauseDepth = 40;
            const QString key = KeyFile(root, SurveyGyroProgramKey());
            QDir().mkpath(QFileInfo(key).absolutePath());
            platform::Settings surveyIni(key);
            ASSERT_TRUE(WriteSurveyState(surveyIni, s, 45.0, 5.0, true));
        }
        boxes.Answer(c.answer);
        Program program(root);
        ASSERT_TRUE(program.Show());
        TCorvellMainForm &w = *program.window;
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Shown().back().text, QStringLiteral("Found active survey information. Continue with this survey?"));
        const bool continued = c.answer == platform::MessageButton::Yes;
        EXPECT_EQ(w.Survey.SurveyRunning, continued);
        EXPECT_EQ(w.CountLabel->text(), continued ? QStringLiteral("4") : QStringLiteral("0"));
        EXPECT_EQ(w.ActionStart->isEnabled(), !continued);
        EXPECT_EQ(w.ActionRecord->isEnabled(), continued && !c.paused);
        EXPECT_EQ(w.ActionPause->isEnabled(), continued);
        if (continued) {
            EXPECT_EQ(w.SerialNoEdit->text(), QStringLiteral("QX800017"));
            EXPECT_EQ(w.DepthEntryEdit->text(), QStringLiteral("45"));
            EXPECT_EQ(w.IncrementEdit->text(), QStringLiteral("5"));
        }
        w.Survey.SurveyRunning = false; // the close asks nothing
        EXPECT_TRUE(program.Close());
        const QByteArray stored = ReadAll(KeyFile(root, SurveyGyroProgramKey()));
        EXPECT_EQ(stored.contains("SurveyActive=1"), continued) << stored.constData();
        EXPECT_EQ(stored.contains("RecordedShotCount=4"), continued);
    }
}

// A survey stopped in the tool whose survey data file never came complete
// (the program ended during the download) is offered at the first showing;
// No asks whether to forget it, and only Yes to that forgets it.
TEST(CorvellWindow, AnUnfinishedDownloadIsOfferedAtTheFirstShowing)
{
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        TempDir root;
        platform::ScriptedMessageService boxes;
        const QString owed = root.file(QStringLiteral("NORTH-1.sry"));
        {
            const QString key = KeyFile(root, SurveyGyroProgramKey());
            QDir().mkpath(QFileInfo(key).absolutePath());
            platform::Settings surveyIni(key);
            ASSERT_TRUE(surveyIni.WriteString(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), owed));
        }
        boxes.Answer(platform::MessageButton::No);
        boxes.Answer(forget ? platform::MessageButton::Yes : platform::MessageButton::No);
        Program program(root);
        ASSERT_TRUE(program.Show());
        ASSERT_GE(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Shown()[boxes.Count() - 2].text,
                  QStringLiteral("The download of the survey data file ") + owed
                      + QStringLiteral(" did not complete. Download the survey from the tool now?"));
        EXPECT_TRUE(boxes.Shown().back().text.startsWith(QStringLiteral("Forget the download of the survey data file ")));
        EXPECT_FALSE(program.window->Survey.SurveyRunning);
        EXPECT_TRUE(program.Close());
        EXPECT_EQ(ReadAll(KeyFile(root, SurveyGyroProgramKey())).contains("NORTH-1.sry"), !forget);
    }
}

// The capture a killed download left beside the survey data file owed is
// kept beside it at the next start, and the operator told before the offer.
TEST(CorvellWindow, TheCaptureOfAKilledDownloadIsKeptBesideAtTheNextStart)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    const QString owed = root.file(QStringLiteral("NORTH-1.sry"));
    const QByteArray came("$%48@\r\n@0102");
    {
        const QString key = KeyFile(root, SurveyGyroProgramKey());
        QDir().mkpath(QFileInfo(key).absolutePath());
        platform::Settings surveyIni(key);
        ASSERT_TRUE(surveyIni.WriteString(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), owed));
        QFile part(owed + QStringLiteral(".a1B2c3.part"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(came);
    }
    boxes.Answer(platform::MessageButton::Ok);
    boxes.Answer(platform::MessageButton::No);
    boxes.Answer(platform::MessageButton::No);
    Program program(root);
    ASSERT_TRUE(program.Show());
    const QString kept = root.file(QStringLiteral("NORTH-1-damaged-1.sry"));
    ASSERT_GE(boxes.Count(), 3u);
    EXPECT_EQ(boxes.Shown()[boxes.Count() - 3].text,
              QStringLiteral("A download of the survey \"NORTH-1\" ended with the program before its data came whole: "
                             "the 12 bytes that had arrived are kept in \"%1\"; the survey data file was not written "
                             "from them.\nThe survey is still in the tool: download it again (Tools|Operation|Download "
                             "Again).")
                  .arg(kept));
    EXPECT_TRUE(boxes.Shown()[boxes.Count() - 2].text.startsWith(QStringLiteral("The download of the survey data file ")));
    EXPECT_EQ(ReadAll(kept), came);
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    EXPECT_FALSE(QFileInfo::exists(owed));
    EXPECT_TRUE(program.Close());
}

// Download Again settles the survey's data folder and name for the program,
// with either answer to "Does this computer have the dth file ...": they are
// the window's data folder and master survey, the setup form shows the folder,
// the close keeps it, and at the next start the start form and Download
// Again begin there.
TEST(CorvellWindow, DownloadAgainKeepsTheChosenFolderAndSurveyName)
{
    const struct {
        const char *name;
        bool haveDepthFile;
        const char *chosen; // in the open dialog, in the folder
    } cases[] = {{"the dth file chosen", true, "HOLE7.dth"}, {"folder and survey name typed", false, "HOLE7"}};
    // Ctrl+G pressed and released on the active window, once the idle handler has enabled the actions.
    const auto PressCtrlG = [](TCorvellMainForm *window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, testing_support::kGuardMs))
            return false;
        window->vUpdateActions();
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWithTool p({QStringLiteral("--hole"), QStringLiteral("HOLE7")});
        ASSERT_TRUE(p.Ready());
        TCorvellMainForm *w = p.program->window.get();
        const QString earlier = w->Settings.DataDirectory;
        const QString folder = p.root.file(QStringLiteral("site 2/surveys/"));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.haveDepthFile)
            p.root.write(QStringLiteral("site 2/surveys/HOLE7.dth"), "HN HOLE7\r\n");
        p.boxes.Answer(c.haveDepthFile ? platform::MessageButton::Yes : platform::MessageButton::No);
        QString openedIn;
        {
            testing_support::ShowAnswerer<platform::FolderDialog> choose([&](platform::FolderDialog *dialog) {
                openedIn = dialog->Shown() + QLatin1Char('/');
                dialog->FolderEdit->setText(folder + QLatin1String(c.chosen));
                auto *buttons = dialog->findChild<QDialogButtonBox *>();
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            ASSERT_TRUE(PressCtrlG(w));
        }
        EXPECT_EQ(openedIn.toStdString(), earlier.toStdString());
        ASSERT_TRUE(p.boxes.Count() > 0);
        EXPECT_EQ(p.boxes.Last().text,
                  QStringLiteral("Data collected. Tool has been turned off and may be disconnected."));
        EXPECT_TRUE(ReadAll(folder + QStringLiteral("HOLE7.sry")).startsWith('$'));
        EXPECT_EQ(ReadAll(folder + QStringLiteral("HOLE7.dth")).endsWith("HN HOLE7\r\n"), true);
        EXPECT_EQ(w->Settings.DataDirectory.toStdString(), folder.toStdString());
        EXPECT_EQ(w->SurveyActions->MasterSurveyName.toStdString(), "HOLE7");
        EXPECT_EQ(w->Survey.MasterSurveyName.toStdString(), "HOLE7");
        EXPECT_EQ(p.program->setup->DataDirMemo->toPlainText().toStdString(), folder.toStdString());
        ASSERT_TRUE(p.program->Close());
        p.program.reset();
        platform::Settings common(KeyFile(p.root, CommonGyroProgramKey()));
        EXPECT_EQ(common.ReadString(QStringLiteral("Directories"), QStringLiteral("Data"), QString()).toStdString(),
                  folder.toStdString());

        // The next start: Download Again and the start form open in that folder.
        Program next(p.root);
        ASSERT_TRUE(next.Show());
        EXPECT_EQ(next.window->Settings.DataDirectory.toStdString(), folder.toStdString());
        openedIn.clear();
        p.boxes.Answer(platform::MessageButton::Yes);
        {
            testing_support::ShowAnswerer<platform::FolderDialog> cancel([&](platform::FolderDialog *dialog) {
                openedIn = dialog->Shown() + QLatin1Char('/');
                dialog->reject();
            });
            ASSERT_TRUE(PressCtrlG(next.window.get()));
        }
        EXPECT_EQ(openedIn.toStdString(), folder.toStdString());
        QString startFolder;
        {
            testing_support::ShowAnswerer<TStartForm> start([&](TStartForm *form) {
                startFolder = form->DataDirMemo->toPlainText();
                QTest::mouseClick(form->CancelButton, Qt::LeftButton);
            });
            next.window->vUpdateActions();
            QTest::mouseClick(next.window->findChild<QPushButton *>(QStringLiteral("StartSurveyButton")),
                              Qt::LeftButton);
        }
        EXPECT_EQ(startFolder.toStdString(), folder.toStdString());
        EXPECT_TRUE(next.Close());
    }
}

// ---- tool upkeep, progress and sight forms ------------------------------------

TEST(CorvellProgressForm, CountsAndTurnsFromTheFirstRecord)
{
    QWidget owner;
    QPointer<TProgressForm> form = new TProgressForm(&owner);
    form->SetStatusText(QStringLiteral("Each count is one log event."));
    form->show();
    EXPECT_EQ(form->RecordCount->text(), QStringLiteral("Waiting for first record..."));
    EXPECT_FALSE(form->ProgressTimer->isActive());
    EXPECT_EQ(form->StatusBar->currentMessage(), QStringLiteral("Each count is one log event."));
    for (int i = 0; i < 3; ++i)
        form->CountRecord();
    EXPECT_EQ(form->RecordCounter, 3);
    EXPECT_TRUE(form->ProgressTimer->isActive());
    form->ProgressTimer->stop(); // the ticks below are the test's own
    const int32_t first = form->FrameIndex;
    for (int tick = 1; tick <= 8; ++tick) {
        form->ProgressTimerTimer();
        EXPECT_EQ(form->FrameIndex, (first + tick) % 8);
        EXPECT_EQ(form->RecordCount->text(), QStringLiteral("3"));
    }
    // Finished by its download, it closes and frees itself.
    form->Finish();
    EXPECT_TRUE(WaitFor([&] { return form.isNull(); }));
}

// Clear memory and the event log download from the menus: the tool logs the
// clear, the log file holds it, the progress window comes and goes.
TEST(CorvellWindow, UpkeepFromTheToolsMenu)
{
    const ProgramWithTool setUp({});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    platform::ScriptedMessageService &boxes = setUp.boxes;
    TCorvellMainForm &w = *program.window;
    ASSERT_NE(w.Upkeep, nullptr);
    ASSERT_NE(w.Upkeep->ToolsEraseCal, nullptr);
    EXPECT_EQ(w.Upkeep->ToolsEraseCal->statusTip(), QStringLiteral("Erase tool calibration"));

    boxes.Answer(platform::MessageButton::Yes);
    w.ActionClearMemory->trigger();
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Tool memory cleared."));

    QStringList progressTexts;
    testing_support::ShowWatcher<TProgressForm> watcher(
        [&](TProgressForm *form) { progressTexts << form->StatusBar->currentMessage(); });
    boxes.Clear();
    w.vUpdateActions(); // the idle handler, once the clear has ended
    w.ActionDownloadLog->trigger();
    EXPECT_EQ(boxes.Last().text,
              QStringLiteral("Event log collected. Tool has been turned off and may be disconnected."));
    EXPECT_EQ(progressTexts, QStringList{QStringLiteral("Each count is one log event.")});
    EXPECT_TRUE(WaitFor([&] { return w.Upkeep->Progress() == nullptr; }));
    const QString log = w.Upkeep->Upkeep().LastFile;
    EXPECT_TRUE(log.endsWith(QStringLiteral("_log.txt"))) << log.toStdString();
    EXPECT_TRUE(ReadAll(log).contains("Memory cleared"));
    EXPECT_FALSE(w.CommBusy);
    EXPECT_FALSE(program.serial->PortOpen);
    EXPECT_TRUE(program.Close());
}

// Erase cal and Raw Data Download from the menus while the window follows a
// survey the tool (the toolsim command) records: each asks first; No leaves
// the survey running in the program and in the tool; Yes ends it in the tool
// and in the program as Stop does: no longer running, Stop & Download
// disabled, Download Again enabled, "SurveyActive" false and its survey data
// file due.
TEST(CorvellWindow, UpkeepThatEndsTheToolsSurveyEndsItInTheProgram)
{
    const struct {
        const char *name;
        bool erase;
        platform::MessageButton answer;
    } cases[] = {
        {"erase cal, No", true, platform::MessageButton::No},
        {"erase cal, Yes", true, platform::MessageButton::Yes},
        {"raw data download, No", false, platform::MessageButton::No},
        {"raw data download, Yes", false, platform::MessageButton::Yes},
    };
    const QByteArray hole("NORTH-1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTool tool({});
        ASSERT_FALSE(tool.Path().isEmpty());
        {
            // The tool records the survey, started as the survey start starts it.
            testing_support::RawClient client(tool.Path().toUtf8());
            client.SetSpeed(B9600);
            client.Send("G" + hole.leftJustified(32, ' '));
            ASSERT_EQ(client.ReadUntil('.'), QByteArray(">."));
        }
        TempDir root;
        platform::ScriptedMessageService boxes;
        const QString key = KeyFile(root, SurveyGyroProgramKey());
        {
            const QString depthFile = root.file(QStringLiteral("NORTH-1.dth"));
            QFile file(depthFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            TSurveyState s;
            s.ToolSerialNo = QStringLiteral("QX800017");
            s.MasterSurveyName = s.CurrentSurveyName = QString::fromLatin1(hole);
            s.DepthFilePath = depthFile;
            s.FirstShotTime = 1772694500;
            QDir().mkpath(QFileInfo(key).absolutePath());
            platform::Settings surveyIni(key);
            ASSERT_TRUE(WriteSurveyState(surveyIni, s, 45.0, 5.0, true));
        }
        boxes.Answer(platform::MessageButton::Yes); // continue the survey
        Program program(root);
        ASSERT_TRUE(program.Show());
        TCorvellMainForm &w = *program.window;
        ASSERT_TRUE(w.Survey.SurveyRunning);
        program.serial->PortDevice = tool.Path();
        program.serial->BaudRate = 9600;
        boxes.Clear();

        boxes.Answer(c.answer);
        boxes.Answer(platform::MessageButton::Yes); // the action's own question
        (c.erase ? w.Upkeep->ToolsEraseCal : w.ActionDownloadRawData)->trigger();
        program.serial->CloseComm(); // erase cal leaves the port open
        w.vUpdateActions();

        const bool ended = c.answer == platform::MessageButton::Yes;
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Shown().front().text.startsWith(QStringLiteral("A survey is running. ")))
            << boxes.Shown().front().text.toStdString();
        EXPECT_EQ(boxes.Shown().front().defaultButton, platform::MessageButton::No);
        EXPECT_EQ(w.Survey.SurveyRunning, !ended);
        EXPECT_EQ(w.ActionDownload->isEnabled(), !ended);
        EXPECT_EQ(w.ActionDownloadAgain->isEnabled(), ended);
        EXPECT_EQ(w.ActionRecord->isEnabled(), !ended);
        platform::Settings surveyIni(key);
        EXPECT_EQ(surveyIni.ReadBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), false), !ended);
        const QString dataFolder = w.Settings.DataDirectory.endsWith(QLatin1Char('/'))
                                       ? w.Settings.DataDirectory
                                       : w.Settings.DataDirectory + QLatin1Char('/');
        EXPECT_EQ(surveyIni.ReadPath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString()),
                  ended ? dataFolder + QStringLiteral("NORTH-1.sry") : QString());

        // The tool's side: a stopped tool answers its event log at once; a
        // recording one hears only the stop.
        testing_support::RawClient client(tool.Path().toUtf8());
        client.SetSpeed(B9600);
        if (!ended) {
            client.Send("!");
            ASSERT_EQ(client.ReadUntil('>'), QByteArray(">"));
        }
        client.Send("\x0c");
        ASSERT_EQ(client.ReadUntil('?'), QByteArray("?"));
        client.Send("Y");
        const QByteArray log = client.ReadUntil('>');
        EXPECT_EQ(log.count("Survey stopped NORTH-1"), 1) << log.constData();
        EXPECT_EQ(log.contains("Calibration stored"), ended && c.erase) << log.constData();
        if (ended) {
            EXPECT_LT(log.indexOf("Survey stopped"), c.erase ? log.indexOf("Calibration stored") : log.size());
        }

        w.Survey.SurveyRunning = false; // the close asks nothing
        EXPECT_TRUE(program.Close());
    }
}

// The operator closes the progress window while the raw dump still counts
// into it: the dump goes on to its end and nothing counts into the freed
// window. Another download asked for meanwhile does not start.
TEST(CorvellWindow, AProgressWindowClosedDuringTheDumpIsLeftAlone)
{
    const ProgramWithTool setUp({QStringLiteral("--hole"), QStringLiteral("NORTH-1")});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    platform::ScriptedMessageService &boxes = setUp.boxes;
    TCorvellMainForm &w = *program.window;
    int closed = 0;
    testing_support::ShowAnswerer<TProgressForm> closer([&](TProgressForm *form) {
        ++closed;
        w.ActionDownloadLog->trigger(); // no second exchange while the dump runs
        form->close();
    });
    w.ActionDownloadRawData->trigger();
    EXPECT_EQ(closed, 1);
    for (const platform::MessageRequest &box : boxes.Shown())
        EXPECT_FALSE(box.text.contains(QStringLiteral("vent log"))) << box.text.toStdString();
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Raw data download complete."))) << boxes.Last().text.toStdString();
    EXPECT_GT(w.Upkeep->Upkeep().RecordCount, 1);
    EXPECT_EQ(w.Upkeep->Progress(), nullptr);
    EXPECT_TRUE(ReadAll(w.Upkeep->Upkeep().LastFile).endsWith('>'));
    EXPECT_TRUE(program.Close());
}

// Escape and a close on the progress window while the raw dump counts into
// it keep the window: a download never runs on unseen. It closes once the
// dump has ended.
TEST(CorvellWindow, TheProgressWindowStaysUntilItsDownloadEnds)
{
    const ProgramWithTool setUp({QStringLiteral("--hole"), QStringLiteral("NORTH-1")});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    platform::ScriptedMessageService &boxes = setUp.boxes;
    TCorvellMainForm &w = *program.window;
    bool stayed = false;
    testing_support::ShowAnswerer<TProgressForm> closer([&](TProgressForm *form) {
        QTest::keyClick(form, Qt::Key_Escape);
        form->close();
        stayed = form->isVisible();
    });
    w.ActionDownloadRawData->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Raw data download complete."))) << boxes.Last().text.toStdString();
    EXPECT_TRUE(WaitFor([&] { return w.Upkeep->Progress() == nullptr; }));
    EXPECT_TRUE(program.Close());
}

// The sight form: nothing before an alignment is chosen; the first direction
// taken disables the others and runs the measurement (here without a
// calibration file, so it fails), then "Done" and the form closes. The
// measurement steps the main window's progress bar with the form's: from 10,
// one step each up to the calibration file, back to its minimum at the end,
// and the closing sequence's last step.
TEST(CorvellWindow, SightFormTakesOneDirectionAfterAnAlignment)
{
    const ProgramWithTool setUp({});
    ASSERT_TRUE(setUp.Ready());
    Program &program = *setUp.program;
    platform::ScriptedMessageService &boxes = setUp.boxes;
    TCorvellMainForm &w = *program.window;
    bool enabledBefore = true;
    bool othersDisabled = false;
    std::vector<int> mainBar, sightBar;
    QObject::connect(w.StartProgressBar, &QProgressBar::valueChanged, &w, [&](int v) { mainBar.push_back(v); });
    testing_support::ShowAnswerer<TSightForm> answer([&](TSightForm *form) {
        QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, form, [&](int v) { sightBar.push_back(v); });
        enabledBefore = form->ActionLeft->isEnabled();
        form->ActionLeft->trigger(); // no alignment yet: nothing
        EXPECT_FALSE(form->Busy);
        form->SecondaryRadio->click();
        QObject::connect(form->ActionUp, &QAction::changed, form,
                         [&, form] { othersDisabled = !form->ActionUp->isEnabled() && form->ActionLeft->isEnabled(); });
        form->ActionLeft->trigger();
    });
    boxes.Answer(platform::MessageButton::Yes); // the cable question
    w.ActionSetToolface->trigger();
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(othersDisabled);
    ASSERT_NE(w.Upkeep->Sight(), nullptr);
    EXPECT_FALSE(w.Upkeep->Sight()->isVisible());
    EXPECT_EQ(w.Upkeep->Sight()->SightAngle, 4.71238898038469);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Done"));
    EXPECT_EQ(w.Upkeep->Sight()->SightStatusBar->currentMessage(), QStringLiteral("Error collecting data"));
    EXPECT_TRUE(program.serial->PortOpen == false);
    EXPECT_EQ(mainBar, (std::vector<int>{10, 15, 20, 25, 0, 5}));
    EXPECT_EQ(sightBar, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_TRUE(program.Close());
}

// Hints: shown after 750 ms of rest, for 10 s, on yellow; none at all while
// Help, Show Hints is cleared.
TEST(CorvellWindow, HintsFollowTheirTimingAndTheShowHintsItem)
{
    TempDir root;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 750);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFF, 0xFF, 0x00));
    const auto hint = [&] {
        QToolTip::hideText(); // a tip fades out: wait until it is gone
        if (!WaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("<a tip stays>");
        QWidget *button = w.KeyboardButton;
        const QPoint at = button->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    ASSERT_TRUE(w.HelpShowHintsItem->isChecked());
    EXPECT_EQ(hint(), QStringLiteral("Show the on-screen keyboard (useful for tablet PC's)."));
    EXPECT_EQ(w.KeyboardButton->toolTipDuration(), 10000);
    w.HelpShowHintsItem->trigger();
    EXPECT_FALSE(w.HelpShowHintsItem->isChecked());
    EXPECT_EQ(hint(), QString());
    QToolTip::hideText();
    EXPECT_TRUE(program.Close());
}

// The shot clock's tick in the window: the memory gauge against the setup's
// threshold as the user typed it (a decimal comma in a German locale), the
// panel behind the since-label coloured by the age of the last reading, and
// the status bar blinking while the status asks for it.
TEST(CorvellWindow, TheShotClockColoursTheGaugeThePanelAndTheStatusBar)
{
    const testing_support::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    struct VirtualClock : TComputerClock {
        uint32_t now = 1772694500;
        uint32_t Now() const override { return now; }
    } clock;
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    TSurveyActions &a = *w.SurveyActions;
    a.SetClock(&clock, {});
    const auto tick = [&] {
        ++clock.now;
        a.ClockTimerTimer();
    };
    const auto colour = [&](TClockColour c) { return ClockQColor(c, w.palette()); };
    // A survey with 1.6 hours of memory left and one reading.
    TShotClockState &s = a.Survey;
    s.SurveyRunning = true;
    s.ShotClockStarted = true;
    s.FirstShotTime = int32_t(clock.now);
    s.MemPageMax = 4096;
    s.ShotsPerPage = 0.282051282;
    s.SecondsPerPage = 1.41025641;
    s.RecordedShotCount = 1;
    s.CurrentSurveyName = QStringLiteral("NORTH-1");

    QLineEdit *threshold = program.setup->LowMemoryWarningThresholdEdit;
    for (const char *typed : {"2,5", "1,5"}) {
        SCOPED_TRACE(typed);
        threshold->clear();
        QTest::keyClicks(threshold, QLatin1String(typed));
        EXPECT_EQ(threshold->text(), QLatin1String(typed)) << boxes.Count();
        tick();
        const bool low = QByteArray(typed) == "2,5";
        EXPECT_EQ(w.ToolMemoryGauge->ForeColour(), colour(low ? TClockColour::Red : TClockColour::Lime));
        EXPECT_EQ(w.ToolMemoryGauge->BackColour(), colour(low ? TClockColour::Maroon : TClockColour::Green));
    }

    const struct {
        int age;
        bool paused;
        const char *panel;
    } ages[] = {{10, false, "lime"}, {200, false, "yellow"}, {400, false, "red"}, {200, true, "#f0f0f0"},
                {90000, false, "#f0f0f0"}};
    for (const auto &c : ages) {
        SCOPED_TRACE(c.age);
        s.PauseInProcess = c.paused;
        s.LastShotTime = int32_t(clock.now + 1 - c.age);
        tick();
        EXPECT_TRUE(a.TimeSincePanel->styleSheet().contains(QLatin1String(c.panel))) << a.TimeSincePanel->styleSheet().toStdString();
        EXPECT_TRUE(a.TimeSinceLabel->parentWidget() == a.TimeSincePanel);
    }

    const auto statusBarColour = [&] { return w.statusBar()->styleSheet(); };
    w.vSetStatus(QStringLiteral("Contact probe"), true);
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        tick();
        seen << statusBarColour();
    }
    EXPECT_TRUE(seen[0].contains(QStringLiteral("yellow"))) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(seen[1].contains(QStringLiteral("#f0f0f0")));
    EXPECT_TRUE(seen[2].contains(QStringLiteral("yellow")));
    EXPECT_TRUE(seen[3].contains(QStringLiteral("#f0f0f0")));
    w.vSetStatus(QString(), false);
    tick();
    tick();
    EXPECT_TRUE(statusBarColour().contains(QStringLiteral("#f0f0f0")));

    s.SurveyRunning = false; // the close asks nothing
    w.Survey.SurveyRunning = false;
    EXPECT_TRUE(program.Close());
}

// The keypad opens by itself on entering a depth box only when the setup
// asks for it and the computer is used by touch (a touch screen among its
// input devices). Last in this file: the touch screen is the process's.
TEST(CorvellWindow, TheKeypadOpensByItselfOnlyOnATouchScreen)
{
    TempDir root;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, testing_support::kGuardMs));
    program.setup->AutoNumericalKeyboardCheck->setChecked(true);
    program.setup->AutoNumericalKeyboardCheckClick();
    EXPECT_FALSE(w.AutoKeypad); // the offscreen platform has no touch screen
    w.DepthEntryEdit->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(w.SurveyActions->KeypadForm->isVisible());

    QPointingDevice *touch = QTest::createTouchDevice();
    program.setup->AutoNumericalKeyboardCheckClick();
    EXPECT_TRUE(w.AutoKeypad);
    program.setup->AutoNumericalKeyboardCheck->setChecked(false);
    program.setup->AutoNumericalKeyboardCheckClick();
    EXPECT_FALSE(w.AutoKeypad); // the setup's choice
    program.setup->AutoNumericalKeyboardCheck->setChecked(true);
    program.setup->AutoNumericalKeyboardCheckClick();
    ASSERT_TRUE(w.AutoKeypad);

    w.IncrementEdit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return w.SurveyActions->KeypadForm->isVisible(); }));
    EXPECT_TRUE(w.KeyboardButton->isChecked());
    EXPECT_EQ(w.SurveyActions->KeypadHost.CurrentEdit, w.IncrementEdit);
    QTest::mouseClick(w.SurveyActions->KeypadForm->Calc[7], Qt::LeftButton);
    EXPECT_EQ(w.IncrementEdit->text(), QStringLiteral("7"));

    delete touch;
    program.setup->AutoNumericalKeyboardCheckClick();
    EXPECT_FALSE(w.AutoKeypad);
    EXPECT_TRUE(program.Close());
}

TEST(CorvellWindow, ItsSmallFormsHaveTheSystemMenuAndTheCloseBoxOnly)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    // The forms made when they are used, owned by the main window as then.
    TCorvellMainForm *window = program.window.get();
    new TAboutForm(window);
    new TSightForm(window);
    new TProgressForm(window);
    static const bool alive = true; // outlives the form
    new TStopwatchForm(window->SurveyActions->Survey, alive, window);
    const QSet<QString> captions = testing_support::ExpectDialogsWithSystemMenuOnly(*window);
    for (const char *caption :
         {"System Setup", "Start Survey", "Site Location", "Azimuth Information", "Keypad",
          "End pause mode - Resume survey...", "About the program...", "Toolface sight alignment",
          "Download Progress", "Stopwatch synchronization"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
    // The main window: a fixed single border, the system menu and the
    // minimise button only.
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->statusBar()->isSizeGripEnabled()); // nothing to drag
}

// The Start Survey form's hint on changing the port names the main window's
// button that opens the setup, as that button is captioned.
TEST(CorvellWindow, TheStartFormNamesTheButtonThatOpensTheSetup)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    const auto *button = w.findChild<QAbstractButton *>(QStringLiteral("SetupButton"));
    ASSERT_NE(button, nullptr);
    const QString caption = QString(button->text()).remove(QLatin1Char('&'));
    ASSERT_FALSE(caption.isEmpty());
    const auto *hint = w.SurveyActions->StartForm->findChild<QLabel *>(QStringLiteral("PortChangeHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("(to change, select \"Cancel\" and press \"%1\")").arg(caption));
    EXPECT_TRUE(program.Close());
}
