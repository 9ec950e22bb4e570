// Waking and identifying the tool over a real pseudo-terminal: the test plays
// a tool that hears only at its own rate.
#include "LinkFixture.h"
#include "corvell/core/ToolIdentify.h"
#include "support/Guard.h"

#include <cstring>
#include <string>
#include <vector>

using testing_support::kGuardMs;
using testing_support::LinkFixture;

namespace {

const QByteArray kWake("!\x1b", 2);

// One command as the tool heard it, with the rate the line was set to.
struct Heard {
    int rate;
    QByteArray command;
    bool operator==(const Heard &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Heard &heard)
{
    return out << heard.rate << ":" << (heard.command == kWake ? std::string("wake") : heard.command.toStdString());
}

// The tool's side: it takes the link's bytes as commands ("!" + ESC, "R",
// "H"), hears them only while the line runs at `listensAt` (0: never), and
// answers the wake with '>' and "H" with `identity` ("" : no answer). A
// command it leaves unanswered is told to `unanswered`.
struct ScriptedTool {
    testing_support::PtyPeer &peer;
    int listensAt = 0;
    QByteArray identity;
    std::vector<Heard> heard;
    QByteArray partial;
    std::function<void()> unanswered;

    void Install()
    {
        peer.OnReceived([this](const QByteArray &piece) {
            for (const char byte : piece)
                Take(byte);
        });
    }

    void Take(char byte)
    {
        partial += byte;
        if (partial == "!")
            return;
        const int rate = peer.LineRate();
        heard.push_back({rate, partial});
        const QByteArray command = partial;
        partial.clear();
        if (rate == listensAt && command == kWake)
            peer.Send(">");
        else if (rate == listensAt && command == "H" && !identity.isEmpty())
            peer.Send(identity);
        else if (unanswered)
            unanswered();
    }
};

class ToolIdentify : public LinkFixture {
protected:
    ToolIdentify()
    {
        contact.CloseMainWindow = [this] { ++closeRequests; };
        // A wait for the tool's answer may take up to the harness's guard: it
        // ends on the answer, or as a time-out once the tool has heard the
        // command and left it unanswered; a pause after "R" ends once the
        // tool has heard it at the rate it went out at. The pause for a
        // second prompt after the wake stays short: none ever comes.
        contact.WakeTimes = {kGuardMs, 50, kGuardMs, kGuardMs};
        tool.unanswered = [this] { link.TimedOut = true; };
        Forget();
    }

    void OpenAt(int rate)
    {
        link.PortDevice = peer.device();
        link.BaudRate = rate;
    }

    // Identity values no reply gives, to see which fields a parse touched.
    void Forget()
    {
        std::strcpy(contact.ToolSerialNo.data(), "OLDSERIA");
        contact.FirmwareVersion = 1.5;
        contact.HardwareRevision = 99;
    }

    // The line goes away as the link sends `command` at a rate: the link's
    // echo of a send comes before its bytes go out, so what follows the send
    // finds the line gone whatever the link's pauses, however slowly the
    // line would have moved the bytes to the tool.
    void LineGoesAt(testing_support::PtyPeer &line, const Heard &at)
    {
        lineGone = false;
        host.debugVisible = true;
        host.onSentToDebug = [this, &line, at](const QString &text) {
            if (!lineGone && Heard{line.LineRate(), text.toLatin1()} == at) {
                lineGone = true;
                line.Vanish();
            }
        };
    }

    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const platform::MessageRequest &box : boxes.Shown())
            texts.push_back(box.caption + QStringLiteral(": ") + box.text);
        return texts;
    }
    // Takes the notice of `device`'s removal out of `texts`: true when it
    // was told (once, in one box).
    static bool TakeRemovalNotice(std::vector<QString> &texts, const QString &device)
    {
        const QString removal =
            "Info: Com port " + device + QStringLiteral(" removed from system!\nSelected com port removed.");
        const auto told = std::count(texts.begin(), texts.end(), removal);
        EXPECT_LE(told, 1);
        texts.erase(std::remove(texts.begin(), texts.end(), removal), texts.end());
        return told == 1;
    }

    TToolContact contact{link};
    ScriptedTool tool{peer};
    int closeRequests = 0;
    bool lineGone = false;
};

// "Error: " + text + " (ToolIdentify.cpp:" — the source line is left open.
QString ErrorFrom(const QString &text) { return QStringLiteral("Error: ") + text + QStringLiteral(" (ToolIdentify.cpp:"); }

TEST_F(ToolIdentify, WakeFindsTheToolAtItsRate)
{
    const Heard wake38{38400, kWake}, wake9{9600, kWake}, wake12{1200, kWake};
    const Heard reset38{38400, "R"}, reset9{9600, "R"};
    struct Case {
        const char *name;
        int portRate;
        int toolRate;
        std::vector<Heard> heard; // before the identify command
        int rateAfter;
    };
    const Case cases[] = {
        {"awake at the port's rate", 9600, 9600, {wake9}, 9600},
        {"awake at 38400", 38400, 38400, {wake38}, 38400},
        {"asleep at 1200, port at 9600", 9600, 1200, {wake9, reset38, reset9, wake12}, 1200},
        {"asleep at 1200, port at 38400", 38400, 1200, {wake38, reset38, reset9, wake12}, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tool.heard.clear();
        tool.listensAt = c.toolRate;
        tool.identity = "#TS000123 V3.911 r7\r\n>";
        tool.Install();
        OpenAt(c.portRate);
        Forget();

        ASSERT_TRUE(WakeAndIdentifyTool(contact, PortOpening::Reopen));
        std::vector<Heard> expected = c.heard;
        expected.push_back({c.rateAfter, "H"});
        EXPECT_EQ(tool.heard, expected);
        EXPECT_EQ(link.BaudRate, c.rateAfter);
        EXPECT_TRUE(link.PortOpen);
        EXPECT_STREQ(contact.ToolSerialNo.data(), "TS000123");
        EXPECT_DOUBLE_EQ(contact.FirmwareVersion, 3.911);
        EXPECT_EQ(contact.HardwareRevision, 7);
        EXPECT_STREQ(contact.ReplyBuffer.data(), "#TS000123 V3.911 r7\r\n>");
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(closeRequests, 0);
    }
    EXPECT_TRUE(Log().contains("Serial no:TS000123 firmware: 3.911 hardware revision 7"));
}

TEST_F(ToolIdentify, SilentToolIsSoughtTwiceThenReportedAsNotResponding)
{
    tool.listensAt = 0;
    tool.Install();
    OpenAt(9600);
    EXPECT_FALSE(WakeAndIdentifyTool(contact, PortOpening::Reopen));
    // Two attempts, each failed one followed by the steps through the rates;
    // the probe then lets the identify command go out, which times out.
    const std::vector<Heard> expected{{9600, kWake}, {38400, "R"}, {9600, "R"}, {1200, kWake},
                                      {38400, "R"}, {9600, "R"},  {1200, "H"}};
    EXPECT_EQ(tool.heard, expected);
    EXPECT_EQ(link.BaudRate, 1200) << "the port stays at the last rate tried";
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(BoxTexts()[0].startsWith(ErrorFrom(NoResponseText())));
    EXPECT_EQ(NoResponseText(),
              "No response from tool. Check that tool has batteries and that correct COM port was chosen.");
    EXPECT_STREQ(contact.ToolSerialNo.data(), "OLDSERIA");
    EXPECT_EQ(contact.HardwareRevision, 99);
    EXPECT_EQ(closeRequests, 0);
}

TEST_F(ToolIdentify, IdentifyRepliesAreParsedOrRefused)
{
    struct Case {
        const char *reply; // "" : the tool does not answer "H"
        bool identified;
        const char *serial;
        double firmware;
        uint16_t revision;
        const char *message; // the error box, "" none
    };
    const char *invalid = "Invalid reponse to serial number query.";
    const char *noResponse = "No response from tool. Check that tool has batteries and that correct COM port was chosen.";
    const Case cases[] = {
        // the revision mark may stand up to six characters before the version mark
        {"#12345678 r8 V3.945>", true, "12345678", 3.945, 8, ""},
        {"Tool #TS000123 V3.911 r7\r\n>", true, "TS000123", 3.911, 7, ""},
        {"#AB-_0123 r4 V3.803>", true, "AB-_0123", 3.803, 4, ""},
        {"#12V45678 r6 V3.805>", true, "12V45678", 45678, 6, ""}, // a 'V' in the serial is the version mark
        {"#12345678 V3.9 r65544>", true, "12345678", 3.9, 8, ""}, // kept to 16 bits
        // refused: the fields read before the failing one keep their new values
        {"#12345678 r8 abcdefV3.9>", false, "12345678", 3.9, 99, invalid}, // 'r' too far before 'V'
        {"V3.9 r8>", false, "OLDSERIA", 1.5, 99, invalid},                  // no '#'
        // the serial number names files: letters, digits, '-' and '_' only
        {"V3.803 r4 #123>", false, "OLDSERIA", 1.5, 99, invalid},           // the reply's end in it
        {"#../../x r8 V3.9>", false, "OLDSERIA", 1.5, 99, invalid},
        {"#QX 00017 r8 V3.9>", false, "OLDSERIA", 1.5, 99, invalid},
        {"#12345678 r8>", false, "12345678", 1.5, 99, invalid},             // no 'V'
        {"#12345678 Vx.1 r8>", false, "12345678", 1.5, 99, invalid},        // 'V' without a number
        {"#12345678 V 3.9 r8>", false, "12345678", 1.5, 99, invalid},       // the number must follow at once
        {"#12345678 Vnan r8>", false, "12345678", 1.5, 99, invalid},        // not a decimal number
        {"#12345678 V3.9 rx>", false, "12345678", 3.9, 99, invalid},        // 'r' without a number
        {"#12345678 V3.9 r-1>", false, "12345678", 3.9, 99, invalid},       // a revision has no sign
        {"", false, "OLDSERIA", 1.5, 99, noResponse},                       // no reply to "H"
    };
    tool.listensAt = 38400;
    tool.Install();
    OpenOnPeer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        tool.identity = c.reply;
        Forget();
        boxes.Clear();
        EXPECT_EQ(WakeAndIdentifyTool(contact, PortOpening::UseOpen), c.identified);
        EXPECT_STREQ(contact.ToolSerialNo.data(), c.serial);
        EXPECT_DOUBLE_EQ(contact.FirmwareVersion, c.firmware);
        EXPECT_EQ(contact.HardwareRevision, c.revision);
        if (*c.message == 0) {
            EXPECT_EQ(boxes.Count(), 0u);
            continue;
        }
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(BoxTexts()[0].startsWith(ErrorFrom(QString::fromLatin1(c.message))))
            << BoxTexts()[0].toStdString();
    }
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(Log().contains("#12345678 r8 V3.945>")) << "the whole reply is logged";
    EXPECT_TRUE(Log().contains("Serial no:12345678 firmware: 3.945 hardware revision 8"));
}

// The line goes away as the link sends a command at a rate: the rate change
// after it fails.
TEST_F(ToolIdentify, FailedRateChangeAbortsAndAsksTheMainWindowToClose)
{
    struct Case {
        const char *name;
        Heard lineGoesAt;
        int32_t result;
        int rate; // the rate that could not be set
    };
    const Case cases[] = {
        {"change to 38400", {9600, kWake}, 1, 38400},
        {"change to 9600", {38400, "R"}, 2, 9600},
        {"change to 1200", {9600, "R"}, 3, 1200},
    };
    // No tool is on these lines: every wait runs out, however short.
    contact.WakeTimes.answerMs = 50;
    contact.WakeTimes.rateStepMs = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::PtyPeer line;
        link.PortDevice = line.device();
        link.BaudRate = 9600;
        ASSERT_EQ(link.OpenPort(), 0);
        closeRequests = 0;
        boxes.Clear();
        LineGoesAt(line, c.lineGoesAt);

        EXPECT_EQ(iContactProbe(contact), c.result);
        host.onSentToDebug = nullptr;
        EXPECT_TRUE(lineGone);
        EXPECT_EQ(closeRequests, 1);
        EXPECT_EQ(link.BaudRate, c.rate);
        std::vector<QString> texts = BoxTexts();
        // The port list sees the port's device go with the line (at once when
        // the open port hangs up, else at a poll in the wake's pauses): its
        // removal is told once, in one box, and the reopen finds the port
        // gone, or none chosen when it began: since it failed, said so.
        const QString unable = QStringLiteral("Error: Unable to open ") + line.device();
        const QString failed = QStringLiteral("Error: The serial port failed (") + line.device() + QStringLiteral(": ");
        const bool removalTold = TakeRemovalNotice(texts, line.device());
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_TRUE(texts[0].startsWith(unable) || texts[0].startsWith(failed)
                    || (removalTold && texts[0].startsWith(QStringLiteral("Error: Invalid COM port. Please run Setup."))))
            << "the reopen's own message: " << texts[0].toStdString();
        EXPECT_TRUE(texts[1].startsWith(ErrorFrom(QStringLiteral("Error adjusting baud rate. Abort."))));
    }
}

TEST_F(ToolIdentify, FailedWakeIsFollowedByTheNoResponseMessage)
{
    LineGoesAt(peer, {9600, kWake});
    OpenAt(9600);

    EXPECT_FALSE(WakeAndIdentifyTool(contact, PortOpening::Reopen));
    EXPECT_EQ(closeRequests, 1);
    std::vector<QString> texts = BoxTexts();
    TakeRemovalNotice(texts, peer.device());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[1].startsWith(ErrorFrom(QStringLiteral("Error adjusting baud rate. Abort."))));
    EXPECT_TRUE(texts[2].startsWith(ErrorFrom(NoResponseText())));
    EXPECT_STREQ(contact.ToolSerialNo.data(), "OLDSERIA");
}

} // namespace
