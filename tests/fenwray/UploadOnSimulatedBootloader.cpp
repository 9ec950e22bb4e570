// Uploads over a real serial line: the loader's dialogue on the serial link
// (its loader build) against `toolsim boot` on a pseudo-terminal, which
// compares every block with the firmware file byte for byte.
#include "UploadFakes.h"
#include "fenwray/core/SerialBootLine.h"
#include "support/SimulatedTool.h"

#include "platform/PortLock.h"
#include "support/ScopedEnvironment.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace fenwray_test;
using platform::MessageButton;
using testing_support::SimulatedTool;
using testing_support::TempDir;

constexpr int kBlocks = 12;

class OnSimulatedBootloader : public ::testing::Test {
protected:
    OnSimulatedBootloader()
    {
        SetDialogsBuild(DialogsBuild::Fenwray);
        link.SetBuild(SerialLinkBuild::Fenwray);
        link.SetReceiver([this](const QByteArray &chunk) { upload.ForwardReceived(chunk); });
        FollowLineLoss(link, upload);
        temp.write(QStringLiteral("fw.gbl"), Firmware(kBlocks, 149));
    }

    // Starts the bootloader expecting `expected` (default: the loader's own
    // file) and sends the loader's file to it.
    void Start(const QStringList &options, const QString &expected = QStringLiteral("fw.gbl"))
    {
        boot = std::make_unique<SimulatedTool>(QStringList{QStringLiteral("--firmware"), temp.file(expected)} + options,
                                               QStringLiteral("boot"));
        ASSERT_FALSE(boot->Path().isEmpty());
        upload.SendButtonClick(boot->Path(), temp.file(QStringLiteral("fw.gbl")));
        ASSERT_EQ(upload.UploadState, BL_WAIT_PROMPT);
    }
    bool Said(const QByteArray &text) { return boot->Output().contains(text); }
    bool Ended() const { return upload.Stopped; }

    TempDir temp;
    platform::ScriptedMessageService boxes;
    FakeDisplay display;
    std::vector<platform::SerialPortEntry> ports;
    TFormSerial link{nullptr, [this] { return ports; }};
    TSerialBootLine line{link};
    TBootloaderUpload upload{line, display};
    std::unique_ptr<SimulatedTool> boot;
};

TEST_F(OnSimulatedBootloader, MultiBlockUploadIsVerifiedBlockByBlock)
{
    struct Case {
        QStringList options;
        MessageButton answer; // to the pre-3.3 question, when asked
    };
    const Case cases[] = {
        {{}, MessageButton::Ok},
        {{QStringLiteral("--split-version"), QStringLiteral("--version"), QStringLiteral("3.2")}, MessageButton::Yes},
        {{QStringLiteral("--version"), QStringLiteral("none")}, MessageButton::Ok},
    };
    for (const Case &c : cases) {
        const std::string name = c.options.join(' ').toStdString();
        boxes.Clear();
        display = FakeDisplay();
        if (c.answer == MessageButton::Yes)
            boxes.Answer(MessageButton::Yes);
        upload.Stopped = false;
        Start(c.options);
        ASSERT_TRUE(WaitUntil([this] { return Ended(); })) << name;
        ASSERT_GE(boxes.Count(), 1u) << name;
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!")) << name;
        EXPECT_TRUE(display.completed) << name;
        EXPECT_EQ(upload.BlocksSent, kBlocks) << name;
        EXPECT_EQ(display.percent, 100) << name;
        EXPECT_EQ(display.progress, QStringLiteral("Progress: 12/12 (100%)")) << name;
        ASSERT_TRUE(WaitUntil([this] { return Said("complete: 12 blocks verified"); })) << boot->Output().constData();
        for (int k = 1; k <= kBlocks; ++k)
            EXPECT_TRUE(Said("block " + QByteArray::number(k) + " verified")) << name << " block " << k;
        link.CloseComm();
    }
}

TEST_F(OnSimulatedBootloader, ToolErrorsAtABlockEndTheUploadWithTheirMessage)
{
    struct Case {
        const char *error;
        const char *text;
    };
    const Case cases[] = {
        {"!", "FLASH write error."},
        {"$", "Timeout - no response or incorrect response from instrument."},
        {"_", "Checksum error. Firmware may be corrupt and instrument may need to be returned to manufacturer."},
    };
    for (const Case &c : cases) {
        boxes.Clear();
        upload.Stopped = false;
        upload.UploadState = BL_IDLE;
        Start({QStringLiteral("--fail-at"), QStringLiteral("5"), QStringLiteral("--fail-with"),
               QString::fromLatin1(c.error)});
        ASSERT_TRUE(WaitUntil([this] { return Ended(); })) << c.error;
        ASSERT_EQ(boxes.Count(), 1u) << c.error;
        EXPECT_EQ(boxes.Last().text, QLatin1String(c.text));
        EXPECT_EQ(upload.BlocksSent, 5);
        EXPECT_EQ(display.progress, QStringLiteral("The instrument refused block 5 of 12 (33%). The instrument holds "
                                                   "an incomplete firmware."));
        EXPECT_EQ(display.percent, 33);
        EXPECT_FALSE(display.completed);
        EXPECT_TRUE(Said(QByteArray("reporting ") + c.error + " at block 5"));
        link.CloseComm();
    }
}

TEST_F(OnSimulatedBootloader, ABlockThatDiffersFromTheToolsExpectationIsAChecksumError)
{
    QByteArray other = Firmware(kBlocks, 149);
    other[3 * 150 + 7] = 'z'; // in block 4
    temp.write(QStringLiteral("other.gbl"), other);
    Start({}, QStringLiteral("other.gbl"));
    ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Checksum error.")));
    EXPECT_EQ(upload.BlocksSent, 4);
    EXPECT_TRUE(Said("block 4 differs from the firmware file"));
}

TEST_F(OnSimulatedBootloader, SilenceAtEveryStepGivesItsTimeOutMessage)
{
    struct Case {
        const char *step;
        const char *note; // what the bootloader says when it falls silent
        const char *status;
        const char *onAbort;
        const char *where; // what the box says was awaited
    };
    const Case cases[] = {
        {"hello", "silent at hello", "Waiting for bootloader prompt character '|' or '>'", "stay",
         "Waiting for bootloader prompt character '|' or '>'"},
        {"prompt", "silent at prompt", "Waiting for prompt character '?'", "restart", "Waiting for prompt character '?'"},
        {"query", "silent at query", "Waiting for prompt character '|'", "stay", "Waiting for prompt character '|'"},
        {"ready", "silent at ready", "Waiting for baud rate prompt character '.'", "restart",
         "Waiting for baud rate prompt character '.'"},
        {"baud", "silent at baud", "Waiting for baud rate confirmation echo", "stay",
         "Waiting for baud rate confirmation echo"},
        {"block:3", "silent after block 3", "Progress: 3/12 (25%)", "restart",
         "Waiting for data buffer prompt character '&' after block 3 of 12"},
        {"block:12", "silent after block 12", "Progress: 12/12 (100%)", "stay",
         "Waiting for bootload complete character '*' after block 12 of 12"},
    };
    for (const Case &c : cases) {
        boxes.Clear();
        upload.Stopped = false;
        upload.UploadState = BL_IDLE;
        Start({QStringLiteral("--silent-at"), QString::fromLatin1(c.step), QStringLiteral("--on-abort"),
               QString::fromLatin1(c.onAbort)});
        // The bootloader has heard the loader and will not answer; the wait
        // is armed. Its time-out runs out now rather than after seconds.
        ASSERT_TRUE(WaitUntil([&] { return Said(c.note) && upload.TimeoutArmed && upload.StatusText == c.status; }))
            << c.step << ": " << upload.StatusText.toStdString();
        ASSERT_TRUE(upload.Timer().isActive());
        upload.TimerTimer();
        ASSERT_EQ(boxes.Count(), 1u) << c.step;
        EXPECT_EQ(boxes.Last().text, TimeoutText(QLatin1String(c.where)));
        EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error) << c.step;
        if (c.step == std::string_view("hello")) // nothing answered: the upload ends, and nothing more is sent
            EXPECT_TRUE(upload.Stopped && upload.UploadState == BL_IDLE);
        else
            EXPECT_TRUE(WaitUntil([this] { return Said("abort from the loader"); })) << c.step;
        EXPECT_FALSE(display.completed) << c.step;
        EXPECT_FALSE(upload.SendAllowed()) << c.step; // no success, no second upload over a half-flashed tool
        if (upload.BlocksSent > 0) { // the window says where it stopped, never with a full bar
            EXPECT_TRUE(display.progress.startsWith(QStringLiteral("No answer after block %1 of 12; the instrument confirmed %2 of 12 blocks (")
                                                        .arg(upload.BlocksSent)
                                                        .arg(upload.BlocksSent - 1)))
                << display.progress.toStdString();
            EXPECT_TRUE(display.progress.endsWith(upload.BlocksSent == 12
                                                      ? QStringLiteral(" The instrument may hold an incomplete firmware.")
                                                      : QStringLiteral(" The instrument holds an incomplete firmware.")));
            EXPECT_LT(display.percent, 100) << c.step;
        }
        link.CloseComm();
    }
}

// Each case on a link of its own: the next pseudo-terminal may take the
// number of the one that went away, and a link that saw that device go would
// rightly tell it back.
struct LineGoesCase {
    const char *step;
    const char *where;
    const char *progress; // what the window shows afterwards
};

class LineGoesAway : public OnSimulatedBootloader, public ::testing::WithParamInterface<LineGoesCase> {};

TEST_P(LineGoesAway, EndsTheUploadWithAnErrorThatSaysWhere)
{
    const LineGoesCase &c = GetParam();
    Start({QStringLiteral("--vanish-at"), QString::fromLatin1(c.step)});
    ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
    std::string shown;
    for (const platform::MessageRequest &box : boxes.Shown())
        shown += "\n" + box.caption.toStdString() + ": " + box.text.toStdString();
    ASSERT_EQ(boxes.Count(), 1u) << shown;
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error);
    const QString text = boxes.Last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error: ") + QLatin1String(c.where)
                                + QStringLiteral("\nThe serial line to the instrument was lost (")))
        << text.toStdString();
    EXPECT_EQ(text.endsWith(QStringLiteral("The update is incomplete.")), upload.BlocksSent > 0);
    EXPECT_FALSE(link.PortOpen);
    EXPECT_FALSE(upload.Timer().isActive()); // no time-out box follows
    EXPECT_EQ(display.progress, QLatin1String(c.progress));
    EXPECT_FALSE(display.completed);
    EXPECT_FALSE(upload.SendAllowed());
}

INSTANTIATE_TEST_SUITE_P(
    OnSimulatedBootloader, LineGoesAway,
    ::testing::Values(LineGoesCase{"query", "Waiting for prompt character '|'", ""},
                      LineGoesCase{"block:3", "Waiting for data buffer prompt character '&' after block 3 of 12",
                                   "Stopped after block 3 of 12 (25%). The instrument holds an incomplete firmware."}),
    [](const ::testing::TestParamInfo<LineGoesCase> &param) { return param.index == 0 ? "Query" : "Block3"; });

// With no upload running, the line of an open port that goes away is no
// upload's error: the port's removal is said.
TEST_F(OnSimulatedBootloader, APortThatGoesAwayWithNoUploadRunningIsSaid)
{
    boot = std::make_unique<SimulatedTool>(QStringList{QStringLiteral("--firmware"), temp.file(QStringLiteral("fw.gbl"))},
                                           QStringLiteral("boot"));
    ASSERT_FALSE(boot->Path().isEmpty());
    const QString device = boot->Path();
    ports = {platform::SerialPortEntry{device}};
    link.Watcher().Poll();
    link.PortDevice = device;
    link.BaudRate = 115200;
    ASSERT_EQ(link.OpenPort(), 0);
    ASSERT_TRUE(link.PortOpen);
    boxes.Clear();
    // The line hangs up first; the port list sees the device go after.
    boot.reset();
    ASSERT_TRUE(WaitUntil([&] { return !link.PortOpen; }));
    ports.clear();
    ASSERT_TRUE(WaitUntil([&] {
        link.Watcher().Poll();
        return boxes.Count() > 0;
    }));
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("Com port ") + device + QStringLiteral(" removed from system!")))
        << boxes.Last().text.toStdString();
    EXPECT_FALSE(link.PortOpen);
}

} // namespace

// A port another program holds (a survey running in the tool behind it):
// the loader says who holds it and sends nothing; the holder's lock, left
// when it ends, is taken over by the next claim and said.
TEST_F(OnSimulatedBootloader, APortAnotherProgramHoldsIsRefusedNamingItAndNothingIsSent)
{
    const testing_support::ScopedEnvironment lockFolder("VORTREL_LOCK_FOLDER", temp.path());
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString port = QString::fromLocal8Bit(ptsname(master));
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        char claimed = platform::ClaimPort(port).claimed ? 1 : 0;
        if (write(ready[1], &claimed, 1) != 1 || read(release[0], &claimed, 1) < 0)
            _exit(1);
        _exit(0); // leaves its lock behind, as a program killed would
    }
    char claimed = 0;
    ASSERT_EQ(read(ready[0], &claimed, 1), 1);
    ASSERT_EQ(claimed, 1);

    upload.SendButtonClick(port, temp.file(QStringLiteral("fw.gbl")));
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("Unable to open %1. Port in use by another program: %2 (process %3).")
                                         .arg(port, program)
                                         .arg(holder));
    EXPECT_EQ(boxes.Shown()[1].text, QStringLiteral("Cannot open selected serial port"));
    EXPECT_EQ(upload.UploadState, BL_IDLE);
    char byte = 0;
    EXPECT_EQ(read(master, &byte, 1), -1); // nothing reached the line
    EXPECT_EQ(errno, EAGAIN);

    ASSERT_EQ(write(release[1], &claimed, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    const platform::PortClaimResult taken = platform::ClaimPort(port);
    EXPECT_TRUE(taken.claimed);
    EXPECT_EQ(taken.stalePid, holder);
    platform::ReleasePort(port);
    for (const int fd : {ready[0], ready[1], release[0], release[1], master})
        close(fd);
}

// The loader says what the bootloader said, over a worn line: the request
// for the last block doubled still ends in the bootloader's end mark, the
// update complete; the end mark lost leaves the loader unable to know.
TEST_F(OnSimulatedBootloader, AWornLineAfterTheLastBlockIsToldAsTheBootloaderSaidIt)
{
    // What the bootloader sends after the loader's k-th block (each ends in a line feed).
    const auto afterBlock = [](const char *fault, int k) { return QStringLiteral("%1@0x0A#%2+0").arg(QLatin1String(fault)).arg(k); };
    for (const bool doubled : {true, false}) {
        boxes.Clear();
        display = FakeDisplay();
        upload.Stopped = false;
        upload.UploadState = BL_IDLE;
        boot = std::make_unique<SimulatedTool>(QStringList{QStringLiteral("--firmware"), temp.file(QStringLiteral("fw.gbl"))},
                                               QStringLiteral("boot"));
        ASSERT_FALSE(boot->Path().isEmpty());
        SimulatedTool relay(testing_support::RelayOptions(*boot, {doubled ? afterBlock("double", kBlocks - 1)
                                                                          : afterBlock("drop", kBlocks)}),
                            QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        upload.SendButtonClick(relay.Path(), temp.file(QStringLiteral("fw.gbl")));
        ASSERT_TRUE(WaitUntil([this] { return Said("complete: 12 blocks verified"); })) << boot->Output().constData();
        if (doubled) {
            ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!"));
            EXPECT_TRUE(display.completed);
            EXPECT_EQ(display.progress, QStringLiteral("Progress: 12/12 (100%)"));
        } else {
            ASSERT_TRUE(WaitUntil([this] { return upload.BlocksSent == kBlocks && upload.TimeoutArmed; }));
            upload.TimerTimer(); // the wait for the end mark runs out now
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().text,
                      TimeoutText(QStringLiteral("Waiting for bootload complete character '*' after block 12 of 12")));
            EXPECT_EQ(display.progress, QStringLiteral("No answer after block 12 of 12; the instrument confirmed 11 of 12 blocks (91%). "
                                                       "The instrument may hold an incomplete firmware."));
            EXPECT_FALSE(display.completed);
        }
        link.CloseComm();
    }
}
