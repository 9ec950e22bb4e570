// Exchanges over a real pseudo-terminal: the test plays the tool.
#include "LinkFixture.h"
#include "support/Waits.h"

#include <QTimer>
#include <array>

using testing_support::LinkFixture;
using testing_support::WaitUntil;

namespace {

class SerialExchange : public LinkFixture {};

TEST_F(SerialExchange, WaitForCharEndsOnTheAwaitedCharacterWhereverItStands)
{
    struct Case {
        const char *reply;
        char target1;
        char target2;
        int32_t result;
    };
    const Case cases[] = {
        {"Tool ready>", '>', 0, 1},
        {"ab?cd", '>', '?', 2},
        {"x>y?z", '?', '>', 1}, // both arrive: target 1 wins
        {"\x80", static_cast<char>(0x80), 0, 1},
    };
    OpenOnPeer();
    for (const Case &c : cases) {
        peer.Answer("V", c.reply);
        EXPECT_EQ(link.iWaitForChar("V", c.target1, c.target2, 5000), c.result) << c.reply;
        EXPECT_EQ(link.WaitMode, -1);
        EXPECT_EQ(link.Target1, 0);
    }
    EXPECT_EQ(peer.received(), QByteArray("VVVV"));
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("iWaitForChar to \">\" or \"[x00]\"; Command: V (delay 5000)"));
    EXPECT_TRUE(log.contains("iWaitForChar to \"[xFFFFFF80]\" or \"[x00]\""));
    EXPECT_TRUE(log.contains("Command sent"));
    EXPECT_TRUE(log.contains("Target 1 found (in WaitForChar)"));
    EXPECT_TRUE(log.contains("Target 2 found (in WaitForChar)"));
}

TEST_F(SerialExchange, WaitsWithoutAnswerTimeOut)
{
    OpenOnPeer();
    EXPECT_EQ(link.iWaitForChar("", 0, 0, 50), -1); // a pause
    EXPECT_EQ(link.iWaitForChar("Q", '>', 0, 50), -1);
    std::array<char, 16> buffer{};
    EXPECT_EQ(link.iCaptureNCharsToBufferUntilTermination("H", '>', 50, buffer, 10), 1);
    EXPECT_EQ(buffer[0], 0) << "nothing arrived, nothing written";
    EXPECT_EQ(link.CaptureBetween("N", '%', 0, 50, buffer, 10), 1);
    // The line hands the last command over a moment after it was written.
    EXPECT_TRUE(WaitUntil([&] { return peer.received().size() >= 3; }));
    EXPECT_EQ(peer.received(), QByteArray("QHN"));
    EXPECT_TRUE(Log().contains("Timeout in WaitForChar"));
    EXPECT_TRUE(link.TimedOut);
}

TEST_F(SerialExchange, ClosedPortWritesNothingAndTimesOut)
{
    link.PortDevice = peer.device();
    host.debugVisible = true;
    EXPECT_EQ(link.WriteByte('X'), 1);
    EXPECT_EQ(link.iWaitForChar("V", '>', 0, 30), -1);
    EXPECT_EQ(host.sentEcho, QStringLiteral("XV")); // echoed though not sent
    EXPECT_TRUE(peer.received().isEmpty());
}

TEST_F(SerialExchange, LeftoverPromptSatisfiesWaitButNotBufferCapture)
{
    OpenOnPeer();
    peer.SendSettled(">");
    EXPECT_EQ(link.iWaitForChar("", '>', 0, 5000), 1);

    peer.SendSettled("old>");
    peer.Answer("H", "new>");
    std::array<char, 64> buffer{};
    EXPECT_EQ(link.iCaptureNCharsToBufferUntilTermination("H", '>', 5000, buffer, 60), 0);
    EXPECT_STREQ(buffer.data(), "new>");
}

TEST_F(SerialExchange, BufferCaptureKeepsToItsMaximumAndItsBuffer)
{
    OpenOnPeer();
    const QByteArray body(500, 'a');
    peer.Answer("H", body + ">tail");
    std::array<char, 400> buffer{};
    buffer.fill('#');
    EXPECT_EQ(link.iCaptureNCharsToBufferUntilTermination("H", '>', 5000, buffer, 300), 0);
    EXPECT_EQ(QByteArray(buffer.data()), QByteArray(300, 'a'));
    EXPECT_EQ(buffer[301], '#');

    // A maximum beyond the caller's buffer stores what fits, with its NUL.
    std::array<char, 20> guarded{};
    guarded.fill('#');
    peer.Answer("H", "0123456789abcdef>");
    EXPECT_EQ(link.iCaptureNCharsToBufferUntilTermination("H", '>', 5000, std::span(guarded).first(8), 300), 0);
    EXPECT_STREQ(guarded.data(), "0123456");
    EXPECT_EQ(guarded[8], '#');
    EXPECT_TRUE(Log().contains("iCaptureNCharsToBufferUntilTermination 300 chars to \">\"; Command: H (delay 5000)"));
}

TEST_F(SerialExchange, CaptureBetweenStoresFromTheStartCharacter)
{
    OpenOnPeer();
    const QByteArray dump = QByteArray(60, 'd');
    peer.Answer("T", "noise%" + dump + "beyond");
    std::array<char, 80> buffer{};
    buffer.fill('#');
    EXPECT_EQ(link.CaptureBetween("T", '%', 0, 5000, buffer, 61), 0);
    EXPECT_EQ(QByteArray(buffer.data()), "%" + dump);
    EXPECT_TRUE(Log().contains("iWaitForChar to \"% or [x00]\"; Command: T (delay 5000)"));

    // An end character stops the storing; the wait then ends by time-out
    // (long enough for the reply to arrive on a busy machine).
    peer.Answer("T", "%abc!def");
    buffer.fill('#');
    EXPECT_EQ(link.CaptureBetween("T", '%', '!', 2000, buffer, 61), 1);
    EXPECT_STREQ(buffer.data(), "%abc");
    EXPECT_TRUE(Log().contains("iWaitForChar to \"%!\"; Command: T (delay 2000)"));
}

TEST_F(SerialExchange, FileCaptureWritesChunksAndStepsProgressPerMode)
{
    struct Case {
        int32_t mode;
        QByteArray stream;
        int records;
    };
    const Case cases[] = {
        {CAPTURE_SURVEY_DATA, "@1@2@3>", 3},
        {CAPTURE_EVENT_LOG, "l1\nl2\nl3\nl4\nl5\n>", 1}, // one chunk holding line feeds
        {CAPTURE_RAW_DATA, "00:11:22>", 1},
        {CAPTURE_RAW_DATA, "0011>", 0},
        {7, "@@@>", 0}, // no capture file of that mode
    };
    OpenOnPeer();
    for (const Case &c : cases) {
        QFile file(temp.file(QStringLiteral("capture%1.txt").arg(c.mode)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        host.mode = c.mode;
        host.file = &file;
        host.records = 0;
        // Settled first, so the whole stream is one chunk.
        peer.SendSettled(c.stream);
        EXPECT_EQ(link.iCaptureDataToFileUntilTermination("", '>', 5000), 0);
        file.close();
        EXPECT_EQ(host.records, c.records) << c.mode;
        EXPECT_EQ(testing_support::ReadAll(file.fileName()), c.mode == 7 ? QByteArray() : c.stream);
    }
}

TEST_F(SerialExchange, FileCaptureTimesOutOnSilenceNotOnLength)
{
    OpenOnPeer();
    QFile file(temp.file(QStringLiteral("survey.sry")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    host.mode = CAPTURE_SURVEY_DATA;
    host.file = &file;
    // The tool streams for longer than the time-out (150 chunks 20 ms apart
    // against 2 s), without gaps anywhere near that long.
    QByteArray expected;
    int sent = 0;
    QTimer pacer;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        if (sent == 150) {
            pacer.stop();
            return;
        }
        const QByteArray chunk = QByteArray::number(sent++) + "@\r\n";
        expected += chunk;
        peer.Send(chunk);
    });
    peer.OnReceived([&](const QByteArray &) { pacer.start(20); });
    EXPECT_EQ(link.iCaptureDataToFileUntilTermination("D", '>', 2000), 1);
    file.close();
    EXPECT_EQ(sent, 150);
    EXPECT_EQ(testing_support::ReadAll(file.fileName()), expected);
    EXPECT_EQ(host.records, 150);
}

TEST_F(SerialExchange, LargeStreamPassesInBoundedChunks)
{
    OpenOnPeer();
    host.pumpOnCount = true; // bytes arriving meanwhile are not announced again
    QFile file(temp.file(QStringLiteral("big.sry")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    host.mode = CAPTURE_SURVEY_DATA;
    host.file = &file;
    QByteArray stream(300000, 'r');
    for (qsizetype i = 0; i < stream.size(); i += 1000)
        stream[i] = '@';
    stream += '>';
    peer.Answer("D", stream);
    EXPECT_EQ(link.iCaptureDataToFileUntilTermination("D", '>', 5000), 0);
    file.close();
    EXPECT_EQ(testing_support::ReadAll(file.fileName()), stream);
    EXPECT_EQ(host.records, 300);
}

// The peer goes while a wait runs (an adapter pulled, the line closed): the
// port hangs up, is closed once, and the wait ends on it at once (its
// time-out only guards the test), with the port's name and the real reason.
TEST_F(SerialExchange, VanishedPeerClosesThePortOnceAndEndsTheWait)
{
    OpenOnPeer();
    int failures = 0;
    QString reason;
    QObject::connect(&link, &TFormSerial::PortFailed, [&](const QString &why) {
        ++failures;
        reason = why;
        link.FailureTold();
    });
    peer.Vanish();
    EXPECT_EQ(link.iWaitForChar("", '>', 0, testing_support::kGuardMs), -1);
    EXPECT_EQ(failures, 1);
    const QString told = peer.device() + QStringLiteral(": ") + QLatin1String(platform::kHungUp);
    EXPECT_EQ(reason, told);
    EXPECT_EQ(link.LineFailure(), told);
    EXPECT_FALSE(link.PortOpen);
    EXPECT_TRUE(Log().contains(("Serial port error, port closed: " + told).toUtf8()));
    // Later exchanges write nothing and end at once, quietly.
    EXPECT_EQ(link.WriteString("V"), 1);
    EXPECT_EQ(link.iWaitForChar("V", '>', 0, testing_support::kGuardMs), -1);
    EXPECT_EQ(link.iCaptureDataToFileUntilTermination("V", '>', testing_support::kGuardMs), 1);
    EXPECT_EQ(failures, 1);
    // The port's device went with it: seen with the failure, part of the
    // event that the failure's receiver tells, so no box of its own.
    EXPECT_TRUE(link.PortDevice.isEmpty());
    link.Watcher().Poll();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(Log().contains(("Port event (told before): Com port " + peer.device() + " removed from system!").toUtf8()));
}

// A write that finds the line hung up ends the exchange's step with its
// failure; the port's notice shows only once the exchange has returned to
// the events, never inside the write.
TEST_F(SerialExchange, AWriteOnALineThatHungUpShowsNoBoxInsideTheExchange)
{
    OpenOnPeer();
    peer.Vanish();
    boxes.Clear();
    EXPECT_NE(link.WriteString("VVVV"), 0);
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        link.Watcher().Poll();
        return boxes.Count() > 0;
    }));
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(SerialExchange, ReceivedBytesAreEchoedWithControlPictures)
{
    OpenOnPeer();
    host.debugVisible = true;
    host.terminal = true;
    peer.Answer("T", "\x1b\r\nok>");
    EXPECT_EQ(link.iWaitForChar("T", '>', 0, 5000), 1);
    const QString shown = QString(QChar(0x241B)) + QStringLiteral("\r\nok>");
    EXPECT_EQ(host.terminalEcho, shown);
    EXPECT_EQ(host.receivedEcho, shown);
    EXPECT_EQ(host.sentEcho, QStringLiteral("T"));
}

} // namespace
