// The field program's port events as a crew meets them: the simulated tool
// behind a worn line (`toolsim relay`) reached through a link of its own, as
// /dev/serial/by-id names an adapter, and the link taken away and made again
// as the adapter is pulled and put back. Another port of the machine stands
// in the port list (a pseudo-terminal whose other end the test reads), to
// see that no port but the chosen one is ever used unsaid. Every box the
// program shows is recorded and counted.
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainUpkeep.h"
#include "lib/common/Utils.h"
#include "platform/ScriptedMessageService.h"
#include "platform/SerialPort.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"
#include "PtyPeer.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using corvell_test::Program;
using platform::MessageButton;
using testing_support::SimulatedTool;
using testing_support::TempDir;
using testing_support::WaitUntil;

namespace {

const QString kHole = QStringLiteral("PORT-1");

// The error texts of a port event, as the operator reads them in its box.
QString PortFailedText(const QString &port)
{
    return QStringLiteral("Error on COM port! (%1: %2) Do not attempt communication with instrument until you have "
                          "run Options|Setup")
        .arg(port, QLatin1String(platform::kHungUp));
}
QString RemovedText(const QString &port) { return QStringLiteral("Com port ") + port + QStringLiteral(" removed from system!"); }
const QString kSelectedRemoved = QStringLiteral("Selected com port removed.");
const QString kActiveRemoved = QStringLiteral("Active and/or open COM port removed! Do not attempt communication with "
                                              "instrument until you have run Options Setup - ");
QString AddedText(const QString &port) { return QStringLiteral("Com port ") + port + QStringLiteral(" added to system!"); }

// The port's failure as every exchange says it.
QString SerialFailedText(const QString &port)
{
    return QStringLiteral("The serial port failed (%1: %2).").arg(port, QLatin1String(platform::kHungUp));
}

// A box as recorded: its text, and whether a wait of the serial link ran
// beneath it (an exchange that the box would hold until answered).
struct Box {
    QString text;
    bool overAWait = false;
};

// The program, its chosen port (a link to a relay in front of the simulated
// tool) and another port of the machine in the port list.
class PortEvents : public ::testing::Test {
protected:
    PortEvents()
    {
        boxes.OnShow = [this](const platform::MessageRequest &box) {
            shown.push_back({box.text, program && program->serial->Waiting()});
        };
    }

    // Starts the relay (striking the line with `faults`) and points the link at it.
    void PutPortBack(const QStringList &faults = {})
    {
        relay.emplace(testing_support::RelayOptions(tool, faults), QStringLiteral("relay"));
        ASSERT_FALSE(relay->Path().isEmpty());
        QFile::remove(link);
        ASSERT_EQ(::symlink(QFile::encodeName(relay->Path()).constData(), QFile::encodeName(link).constData()), 0);
    }
    void PullPort()
    {
        ASSERT_TRUE(QFile::remove(link));
        relay.reset();
    }
    void StartProgram()
    {
        program.emplace(root, [this] { return std::vector<platform::SerialPortEntry>{{other.device(), false}}; });
        ASSERT_TRUE(program->Show());
    }
    TCorvellMainForm &window() { return *program->window; }
    // Runs `action` as the operator does once the program is idle (its
    // enabling on idle run).
    void Run(QAction *action)
    {
        window().vUpdateActions();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    // Every box shown so far, one a line, for a failure's message.
    std::string ShownTexts() const
    {
        QStringList texts;
        for (const Box &box : shown)
            texts << box.text;
        return "boxes shown:\n" + texts.join(QLatin1Char('\n')).toStdString();
    }
    // The boxes shown whose text holds `part`.
    std::vector<Box> BoxesWith(const QString &part) const
    {
        std::vector<Box> found;
        for (const Box &box : shown)
            if (box.text.contains(part))
                found.push_back(box);
        return found;
    }
    size_t IndexOf(const QString &part) const
    {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].text.contains(part))
                return i;
        return shown.size();
    }
    // Nothing ever reached the other port, and it was never the chosen one.
    void OtherPortUntouched()
    {
        EXPECT_NE(program->serial->PortDevice, other.device());
        EXPECT_TRUE(other.received().isEmpty()) << other.received().toStdString();
    }
    // The adapter put back: told in one box, chosen again, and the tool
    // answers on it (its memory cleared); the other port untouched.
    void PutBackIsToldAndUsed()
    {
        shown.clear();
        PutPortBack();
        ASSERT_TRUE(WaitUntil([&] { return !BoxesWith(AddedText(link)).empty(); }));
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(program->serial->PortDevice, link);
        shown.clear();
        boxes.Answer(MessageButton::Yes);
        Run(window().ActionClearMemory);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].text, QStringLiteral("Tool memory cleared."));
        OtherPortUntouched();
    }

    TempDir root;
    platform::ScriptedMessageService boxes;
    std::vector<Box> shown;
    SimulatedTool tool{{QStringLiteral("--hole"), kHole}};
    std::optional<SimulatedTool> relay;
    const QString link = root.file(QStringLiteral("ttyAdapter"));
    testing_support::PtyPeer other;
    std::optional<Program> program;
};

// The line hangs up in the middle of a raw data download (the adapter
// pulled): the download ends at once and says that the port failed, the
// event is told in one box holding every text of it, shown over no
// running exchange; later actions say the port failed, never that the tool
// is silent, and open no other port; the port put back is told and used.
TEST_F(PortEvents, AHangUpIsToldOnceEndsTheDownloadAtOnceAndThePortPutBackIsUsedAgain)
{
    ASSERT_FALSE(tool.Path().isEmpty());
    PutPortBack({QStringLiteral("hangup@.#1+1000")});
    StartProgram();
    program->serial->PortDevice = link;
    program->serial->BaudRate = 9600;
    // The line's hang-up ends the capture; on a busy machine the relay may
    // fall silent for longer than a tool would, and that must not end it first.
    window().Upkeep->Upkeep().Times.SilenceMs = testing_support::kGuardMs;
    shown.clear();

    Run(window().ActionDownloadRawData);
    ASSERT_TRUE(WaitUntil([&] { return !BoxesWith(kActiveRemoved).empty(); })) << ShownTexts();
    const QString eventText = PortFailedText(link) + QLatin1Char('\n') + RemovedText(link) + QLatin1Char('\n')
                              + kSelectedRemoved + QLatin1Char('\n') + kActiveRemoved;
    std::vector<Box> told;
    for (const QString &part : {PortFailedText(link), RemovedText(link), kSelectedRemoved, kActiveRemoved})
        EXPECT_EQ(BoxesWith(part).size(), 1u) << "told once: " << part.toStdString();
    const std::vector<Box> event = BoxesWith(kActiveRemoved);
    ASSERT_EQ(event.size(), 1u);
    EXPECT_EQ(event.front().text, eventText);
    EXPECT_FALSE(event.front().overAWait) << "the box held the running exchange";
    const size_t downloadSaid = IndexOf(QStringLiteral("The raw data stopped after 1000 bytes."));
    ASSERT_LT(downloadSaid, shown.size());
    EXPECT_TRUE(shown[downloadSaid].text.startsWith(SerialFailedText(link))) << shown[downloadSaid].text.toStdString();
    EXPECT_LT(downloadSaid, IndexOf(kActiveRemoved)) << "the download ended only after the port's box";
    // The question, the notice to connect, the download's end and the port's event.
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_TRUE(program->serial->PortDevice.isEmpty());

    // The actions after it say what became of the port.
    struct After {
        const char *name;
        QAction *action;
        QString ending; // the action's own word after the port's
    };
    const After afterwards[] = {
        {"clear memory", window().ActionClearMemory, QStringLiteral("Memory not cleared")},
        {"erase cal", window().findChild<QAction *>(QStringLiteral("ToolsEraseCal")),
         QStringLiteral("Cannot clear calibration")},
    };
    for (const After &after : afterwards) {
        SCOPED_TRACE(after.name);
        ASSERT_NE(after.action, nullptr);
        shown.clear();
        boxes.Answer(MessageButton::Yes); // the action's own question
        Run(after.action);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_TRUE(shown[1].text.startsWith(SerialFailedText(link))) << shown[1].text.toStdString();
        EXPECT_EQ(shown[2].text, after.ending);
        for (const Box &box : shown)
            EXPECT_FALSE(box.text.contains(QStringLiteral("No response"))) << box.text.toStdString();
    }
    OtherPortUntouched();

    // The adapter is put back: told, chosen again, and the tool answers on it.
    ASSERT_NO_FATAL_FAILURE(PutBackIsToldAndUsed());
    EXPECT_TRUE(program->Close());
}

// The chosen port goes while closed (the adapter pulled between surveys):
// told in one box, and no other port is taken for it, so an action that
// needs the port says that none is chosen instead of talking to another
// port; put back, it is told and used again.
TEST_F(PortEvents, TheChosenPortPulledWhileClosedIsNeverStoodInForAndIsUsedAgainWhenBack)
{
    ASSERT_FALSE(tool.Path().isEmpty());
    PutPortBack();
    StartProgram();
    program->serial->PortDevice = link;
    program->serial->BaudRate = 9600;
    program->serial->Watcher().Poll(); // followed from here on
    shown.clear();

    PullPort();
    ASSERT_TRUE(WaitUntil([&] { return !BoxesWith(RemovedText(link)).empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().text, RemovedText(link) + QLatin1Char('\n') + kSelectedRemoved + QLatin1Char('\n')
                                      + kActiveRemoved);
    EXPECT_TRUE(program->serial->PortDevice.isEmpty());

    shown.clear();
    boxes.Answer(MessageButton::Yes);
    Run(window().ActionClearMemory);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("Invalid COM port. Please run Setup.")))
        << shown[1].text.toStdString();
    OtherPortUntouched();

    ASSERT_NO_FATAL_FAILURE(PutBackIsToldAndUsed());

    // Pulled again and the program closed meanwhile: the settings keep the
    // operator's port, and the next start uses it once it is back.
    shown.clear();
    PullPort();
    ASSERT_TRUE(WaitUntil([&] { return !BoxesWith(RemovedText(link)).empty(); }));
    OtherPortUntouched();
    ASSERT_TRUE(program->Close());
    program.reset();
    PutPortBack();
    shown.clear();
    StartProgram();
    EXPECT_EQ(program->serial->PortDevice, link);
    EXPECT_TRUE(shown.empty()) << shown.front().text.toStdString();
    OtherPortUntouched();
    EXPECT_TRUE(program->Close());
}

// The port stored in the settings is followed from the program's first
// moment: pulled right after the start (while the start's first notice
// shows, before any poll of the port list), its removal is told.
TEST_F(PortEvents, APortPulledRightAfterTheStartIsTold)
{
    ASSERT_FALSE(tool.Path().isEmpty());
    PutPortBack();
    StartProgram();
    program->serial->PortDevice = link; // chosen, and kept in the settings at the close
    ASSERT_TRUE(program->Close());
    program.reset();
    ASSERT_FALSE(TempFilesPath.isEmpty());
    // A download that ended with the program: the next start tells it at once after reading the settings.
    {
        QFile part(TempFilesPath + QStringLiteral("2026-03-03 09_05_log.txt.a1B2c3.part"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("event\r\n");
    }
    shown.clear();
    bool pulled = false;
    boxes.OnShow = [&](const platform::MessageRequest &box) {
        shown.push_back({box.text, false});
        if (!pulled && box.text.contains(QStringLiteral("ended with the program"))) {
            pulled = true;
            PullPort();
        }
    };
    StartProgram();
    ASSERT_TRUE(pulled);
    ASSERT_TRUE(WaitUntil([&] { return !BoxesWith(RemovedText(link)).empty(); }));
    EXPECT_EQ(BoxesWith(RemovedText(link)).size(), 1u);
    EXPECT_TRUE(program->serial->PortDevice.isEmpty());
    OtherPortUntouched();
    EXPECT_TRUE(program->Close());
}

} // namespace
