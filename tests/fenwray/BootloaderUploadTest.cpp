// The bootloader dialogue, table by table, on a fake line in virtual time:
// time-outs are run by calling the timer's handler once the test has seen it armed.
#include "UploadFakes.h"

#include <gtest/gtest.h>

namespace {

using namespace fenwray_test;
using platform::MessageButton;
using platform::MessageIcon;
using testing_support::TempDir;

// The byte the upload sends in answer to the greeting prompt and to the '|' ready prompt, as the
// happy-path table expects.
constexpr char STX = 0x02;
// With three such blocks in fw.gbl, the tests expect the blocks on the line to be "AAAA\n",
// "BBBB\n" and "CCCC\n", in that order.
constexpr int kBlock = 5; // four characters and a line feed

// A dialogue of its own on its own fake line, for one case of a table.
struct Rig {
    // The constructor body runs after all three members are built, so the block size is set before
    // any case calls SendButtonClick.
    Rig() { upload.Settings.BlockSize = kBlock; }
    FakeLine line;
    FakeDisplay display;
    // Declared after line and display so that both exist before the upload is built on them;
    // moving this member above them would hand it unbuilt objects.
    TBootloaderUpload upload{line, display};
};

// Each test gets its own temp directory, box record, fake line, fake display and upload, so no
// state carries from one test to the next.
class Upload : public ::testing::Test {
protected:
    Upload()
    {
        SetDialogsBuild(DialogsBuild::Fenwray);
        upload.Settings.BlockSize = kBlock;
        // Every test starts with a valid three-block fw.gbl, which Send, Run and ToDataPhase use
        // unless told otherwise.
        temp.write(QStringLiteral("fw.gbl"), Firmware(3, kBlock));
    }

    void Send(const QString &file = QStringLiteral("fw.gbl"))
    {
        // The file is passed as a full path inside the temp directory; on success the upload's
        // first byte on the line is "H".
        upload.SendButtonClick(QStringLiteral("/dev/ttyUSB0"), temp.file(file));
    }
    // Hands the bytes to the upload as if they had just arrived on the line; a chunk may hold
    // several characters of the dialogue.
    void Feed(const QByteArray &chunk) { upload.ForwardReceived(chunk); }
    // Starts a case's dialogue with a clean record of boxes and feeds it `chunks`.
    void Run(Rig &rig, const QList<QByteArray> &chunks, const QString &file = QStringLiteral("fw.gbl"))
    {
        // The box record belongs to the fixture and is shared by every case, while each Rig has
        // its own line and display, so it is cleared here to keep each case's box count starting
        // from zero.
        boxes.Clear();
        rig.upload.SendButtonClick(QStringLiteral("/dev/ttyUSB0"), temp.file(file));
        for (const QByteArray &chunk : chunks)
            rig.upload.ForwardReceived(chunk);
    }
    // Runs the dialogue to the data phase: greeting, query, ready, baud.
    void ToDataPhase()
    {
        // Each chunk is one step: "V3.3>" passes the version check and gets STX, "?" gets "Y", "|"
        // gets STX, the second '.' gets "1", and the echoed "1" starts the data phase.
        Send();
        for (const char *chunk : {"V3.3>", "?", "|", "..", "1"})
            Feed(chunk);
        // An ASSERT in a helper returns only from the helper, so a test calling this goes on even
        // if the data phase was not reached.
        ASSERT_EQ(upload.UploadState, BL_SENDING);
    }
    bool ShownText(const QString &part) const
    {
        // Searches every box shown since the last Clear, not only the last one.
        for (const platform::MessageRequest &box : boxes.Shown())
            if (box.text.contains(part))
                return true;
        return false;
    }
    // The time-out runs out now.
    void Expire()
    {
        // The handler is only called once both the upload's flag and its timer agree that a
        // time-out is pending; this stands in for the time actually running out.
        ASSERT_TRUE(upload.TimeoutArmed);
        ASSERT_TRUE(upload.Timer().isActive());
        upload.TimerTimer();
    }

    TempDir temp;
    BoxWithTraffic boxes;
    FakeLine line;
    FakeDisplay display;
    TBootloaderUpload upload{line, display};
};

TEST_F(Upload, HappyPathByteTraceProgressAndCompletion)
{
    // The happy path checks every byte the upload sends, each state change and each armed
    // time-out, from the first "H" to the final box.
    Send();
    EXPECT_EQ(line.sent, "H");
    EXPECT_EQ(upload.UploadState, BL_WAIT_PROMPT);
    EXPECT_FALSE(upload.SendAllowed());
    EXPECT_TRUE(upload.CancelAllowed());
    // The block count is known as soon as the file is read, before the instrument asks for any
    // block.
    EXPECT_EQ(upload.BlockCount, 3);

    struct Step {
        QByteArray tool;
        QByteArray pc; // what the loader sends in answer
        int32_t state;
        int interval; // the time-out armed for the next wait
    };
    // For each step the sent record is cleared first, so pc must match exactly what that one chunk
    // caused; the prompt waits arm 10000 and the baud phase arms 6000.
    const Step steps[] = {
        {"V3.3>", QByteArray(1, STX), BL_WAIT_QUERY, 10000},
        {"?", "Y", BL_WAIT_READY, 10000},
        {"|", QByteArray(1, STX), BL_WAIT_BAUD_PROMPT, 6000},
        {".", "", BL_WAIT_BAUD_PROMPT, 6000}, // the first dot is not answered
        {".", "1", BL_WAIT_BAUD_ECHO, 6000},
        {"1", "", BL_SENDING, 10000},
        {"&", "AAAA\n", BL_SENDING, 10000},
        {"&", "BBBB\n", BL_SENDING, 10000},
        {"&", "CCCC\n", BL_SENDING, 10000},
    };
    for (const Step &step : steps) {
        line.sent.clear();
        Feed(step.tool);
        EXPECT_EQ(line.sent, step.pc) << step.tool.constData();
        EXPECT_EQ(upload.UploadState, step.state) << step.tool.constData();
        EXPECT_TRUE(upload.TimeoutArmed && upload.Timer().isActive()) << step.tool.constData();
        EXPECT_EQ(upload.Timer().interval(), step.interval) << step.tool.constData();
    }
    // One block was sent for each of the three '&' requests.
    EXPECT_EQ(line.blocks.size(), 3);
    // 3 of 3 blocks gives 3 * 100 / 3 = 100 percent.
    EXPECT_EQ(display.percent, 100);
    EXPECT_EQ(display.progress, QStringLiteral("Progress: 3/3 (100%)"));
    // Sending the last block is not completion: no box is shown until the '*' end mark arrives.
    EXPECT_EQ(boxes.Count(), 0u);

    Feed("*");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!"));
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Bootload complete. Instrument has reset."));
    EXPECT_TRUE(display.completed);
    EXPECT_TRUE(upload.Stopped);
    EXPECT_EQ(upload.UploadState, BL_IDLE);
    // Even after a successful upload, Send stays disabled.
    EXPECT_FALSE(upload.SendAllowed()); // one upload per run
    EXPECT_FALSE(display.closed);
    // The display's echo holds every received character in arrival order, across all chunks.
    EXPECT_EQ(display.echo, "V3.3>?|..1&&&*");
    EXPECT_TRUE(display.debug.contains(QStringLiteral("Detected & character; In SendABlock; \r\n")));
}

TEST_F(Upload, CompletionClosesTheWindowWhenAsked)
{
    display.closeOnCompletion = true;
    ToDataPhase();
    // All three requests and the end mark come in a single chunk, which is handled character by
    // character.
    Feed("&&&*");
    EXPECT_TRUE(display.closed);
}

TEST_F(Upload, VersionTable)
{
    struct Case {
        QList<QByteArray> chunks;
        MessageButton answer;
        const char *box;   // part of the box shown, "" none
        bool goesOn;       // STX follows the prompt
    };
    // 3.0 and an unreadable version are refused outright, 3.1 and 3.2 ask a question whose answer
    // decides, 3.3 and later go on without a box, and a bare '>' skips the check.
    const Case cases[] = {
        {{"V3.0>"}, MessageButton::Ok, "does not support bootloading", false},
        {{"Vx.y>"}, MessageButton::Ok, "does not support bootloading", false},
        {{"V3.1>"}, MessageButton::No, "pre-3.3 firmware", false},
        {{"V3.2>"}, MessageButton::Yes, "pre-3.3 firmware", true},
        {{"V3.3>"}, MessageButton::Ok, "", true},
        {{"V4.0>"}, MessageButton::Ok, "", true},
        {{"V", "3", ".", "2", ">"}, MessageButton::Yes, "pre-3.3 firmware", true},
        {{"V3", ".0>"}, MessageButton::Ok, "does not support bootloading", false},
        {{">"}, MessageButton::Ok, "", true}, // no version: no check
    };
    for (const Case &c : cases) {
        // Joins the chunks with '|' only to name the case in failure messages.
        const QByteArray name = c.chunks.join('|');
        Rig rig;
        boxes.Clear();
        // Only the question cases set an answer; the other cases leave the box record's default.
        if (c.answer != MessageButton::Ok)
            boxes.Answer(c.answer);
        rig.upload.SendButtonClick(QStringLiteral("/dev/ttyUSB0"), temp.file(QStringLiteral("fw.gbl")));
        for (const QByteArray &chunk : c.chunks)
            rig.upload.ForwardReceived(chunk);
        TBootloaderUpload &caseUpload = rig.upload;
        // Going on means STX follows the "H"; a refused version or a No answer leaves only the
        // "H".
        EXPECT_EQ(rig.line.sent, c.goesOn ? QByteArray("H\x02") : QByteArray("H")) << name.constData();
        EXPECT_EQ(caseUpload.Stopped, !c.goesOn) << name.constData();
        EXPECT_EQ(caseUpload.UploadState, c.goesOn ? BL_WAIT_QUERY : BL_IDLE) << name.constData();
        // An empty box text means the case expects no box at all.
        if (*c.box) {
            ASSERT_EQ(boxes.Count(), 1u) << name.constData();
            EXPECT_TRUE(boxes.Last().text.contains(QLatin1String(c.box))) << name.constData();
        } else {
            EXPECT_EQ(boxes.Count(), 0u) << name.constData();
        }
    }
}

TEST_F(Upload, RefusedVersionDropsTheRestOfTheChunk)
{
    Send();
    // "?" and "|" come in the same chunk right after a refused version: no "Y" goes out and the
    // '>' is not logged as detected.
    Feed("V2.9>?|");
    EXPECT_EQ(line.sent, "H");
    EXPECT_FALSE(display.debug.contains(QStringLiteral("Detected >")));
    Feed(">");
    // Once the upload has ended, the '>' that follows is not even added to the echo.
    EXPECT_EQ(display.echo, "V2.9>?|"); // after the end nothing is even echoed
}

TEST_F(Upload, EdgeTransitions)
{
    // A block asked for before the baud echo is sent; ends wait for the echo.
    Send();
    for (const char *chunk : {">", "?", "|", ".."})
        Feed(chunk);
    line.sent.clear();
    // While waiting for the baud echo, a block request is answered at once with the first block,
    // but the state stays on the echo wait.
    Feed("&");
    EXPECT_EQ(line.sent, "AAAA\n");
    EXPECT_EQ(upload.UploadState, BL_WAIT_BAUD_ECHO);
    // In the echo wait, the end mark and the three error characters neither show a box nor stop
    // the upload.
    Feed("*!$_");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(upload.Stopped);
    // The echo is not compared with the "1" that was sent: a '2' also starts the data phase.
    Feed("2");
    EXPECT_EQ(upload.UploadState, BL_SENDING);
    // Characters of other states do nothing here.
    line.sent.clear();
    // In the data phase, the greeting, query, ready, baud and version characters send nothing and
    // leave the state alone.
    Feed(">?|.V");
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(upload.UploadState, BL_SENDING);
}

TEST_F(Upload, ProgressIsTheWholePercentOfBlocksSent)
{
    // An 80-block file, so that the percentage has to be rounded.
    temp.write(QStringLiteral("80.gbl"), Firmware(80, kBlock, "\n"));
    Send(QStringLiteral("80.gbl"));
    for (const char *chunk : {">", "?", "|", "..", "1"})
        Feed(chunk);
    for (int i = 0; i < 14; ++i)
        Feed("&");
    // 14 * 100 / 80 is 17.5, and the display shows 17, so the fraction is dropped rather than
    // rounded up.
    EXPECT_EQ(display.percent, 17);
    EXPECT_EQ(display.progress, QStringLiteral("Progress: 14/80 (17%)"));
    // The upload's own status text is the same string the display was given.
    EXPECT_EQ(upload.StatusText, display.progress);
}

TEST_F(Upload, ToolErrorsEndTheUpload)
{
    struct Case {
        char tool;
        const char *text;
        int32_t state;
    };
    // All three errors stop the upload with an ERROR box, but after a FLASH write error the state
    // stays BL_SENDING, while a time-out or checksum error returns it to BL_IDLE.
    const Case cases[] = {
        {'!', "FLASH write error.", BL_SENDING},
        {'$', "Timeout - no response or incorrect response from instrument.", BL_IDLE},
        {'_', "Checksum error. Firmware may be corrupt and instrument may need to be returned to manufacturer.",
         BL_IDLE},
    };
    for (const Case &c : cases) {
        Rig rig;
        // One block is sent, then the error character comes, followed by another block request in
        // the same chunk.
        Run(rig, {">", "?", "|", "..", "1", "&", QByteArray(1, c.tool) + "&"});
        const TBootloaderUpload &caseUpload = rig.upload;
        const FakeLine &caseLine = rig.line;
        const FakeDisplay &caseDisplay = rig.display;
        ASSERT_EQ(boxes.Count(), 1u) << c.tool;
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("ERROR"));
        EXPECT_EQ(boxes.Last().icon, MessageIcon::Error);
        EXPECT_EQ(boxes.Last().text, QLatin1String(c.text));
        EXPECT_TRUE(caseUpload.Stopped) << c.tool;
        EXPECT_EQ(caseUpload.UploadState, c.state) << c.tool;
        EXPECT_EQ(caseLine.blocks.size(), 1) << c.tool; // the '&' after the error is not answered
        EXPECT_FALSE(caseDisplay.completed);
        EXPECT_FALSE(caseUpload.SendAllowed());
    }
}

TEST_F(Upload, BlockPastTheEndIsAnIncompleteUpdateNeverDone)
{
    ToDataPhase();
    // The three requests take all three blocks of the file.
    Feed("&&&");
    line.sent.clear();
    // A fourth request asks for a block the file does not have: nothing is sent, and no box is
    // shown yet.
    Feed("&");
    EXPECT_EQ(line.sent, "");
    // The bootloader's end mark may still say the request was doubled on the line; its silence says it was not.
    EXPECT_EQ(boxes.Count(), 0u);
    // Only the time-out after that unanswered request ends the upload, with a box saying the
    // update is incomplete.
    Expire();
    EXPECT_EQ(line.sent, "");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("The update is incomplete.")));
    EXPECT_NE(boxes.Last().caption, QStringLiteral("Done"));
    EXPECT_NE(boxes.Last().caption, QStringLiteral("DONE!"));
    EXPECT_TRUE(upload.Stopped);
    EXPECT_FALSE(display.completed);
    EXPECT_FALSE(upload.Timer().isActive());
    // The window shows where the update stopped, not the file's last block as its end.
    EXPECT_EQ(display.percent, 75);
    EXPECT_EQ(display.progress, QStringLiteral("Stopped after block 3 of at least 4 (75%). The instrument holds an "
                                               "incomplete firmware."));
}

// The loader says what the bootloader said: its end mark completes the
// update after a request doubled on the line and after a Cancel question
// it came during; silence counts the block it follows as not taken, and
// after the last block the loader cannot know.
TEST_F(Upload, TheEndMarkDecidesAndSilenceCountsWhatTheInstrumentTook)
{
    // Four runs in all: Yes and No to the Cancel question, each with three requests or with a
    // fourth request for a block past the end.
    for (const MessageButton answer : {MessageButton::Yes, MessageButton::No}) {
        for (const bool doubled : {false, true}) {
            Rig rig;
            Run(rig, {">", "?", "|", "..", "1", "&&", doubled ? "&&" : "&"});
            // The fourth request in the doubled case sends nothing more, so three blocks are out
            // in every run.
            ASSERT_EQ(rig.upload.BlocksSent, 3);
            boxes.Answer(answer);
            // The end mark arrives while the Cancel question is open; with either answer it still
            // completes the update.
            boxes.during = [&](const platform::MessageRequest &) { rig.upload.ForwardReceived("*"); };
            rig.upload.CancelButtonClick();
            // Reset so that later boxes in this loop do not feed another '*'.
            boxes.during = nullptr;
            EXPECT_TRUE(rig.display.completed) << doubled;
            EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!")) << doubled;
            EXPECT_EQ(rig.display.progress, QStringLiteral("Progress: 3/3 (100%)"));
        }
    }
    // Each silence case runs the time-out after the given requests; the confirmed count is one
    // less than the blocks sent, since only a following request shows that a block was taken.
    const struct {
        QList<QByteArray> chunks;
        const char *progress;
        int percent;
    } silences[] = {
        {{">", "?", "|", "..", "1", "&&"},
         "No answer after block 2 of 3; the instrument confirmed 1 of 3 blocks (33%). The instrument holds an incomplete firmware.", 33},
        {{">", "?", "|", "..", "1", "&&&"},
         "No answer after block 3 of 3; the instrument confirmed 2 of 3 blocks (66%). The instrument may hold an incomplete firmware.",
         66},
    };
    for (const auto &c : silences) {
        Rig rig;
        Run(rig, c.chunks);
        // Called directly, because each case ends with a time-out armed after its last request.
        rig.upload.TimerTimer();
        EXPECT_EQ(rig.display.progress, QLatin1String(c.progress));
        EXPECT_EQ(rig.display.percent, c.percent);
    }
}

TEST_F(Upload, ALineLostWhileABoxIsOpenIsToldAfterItAndAfterWhatCameBefore)
{
    ToDataPhase();
    Feed("&");
    boxes.Answer(MessageButton::No); // to the cancel question
    // While the Cancel question is open, a request arrives and the line is then lost; both are
    // held until the question closes.
    boxes.during = [this](const platform::MessageRequest &) {
        Feed("&"); // received before the line went
        upload.LineLost(QStringLiteral("Resource error"));
    };
    upload.CancelButtonClick();
    // Two boxes: the question, then the line-loss error. The held request was answered before the
    // loss was shown, so two blocks went out.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(line.blocks.size(), 2);
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes.Last().icon, MessageIcon::Error);
    // The error first gives the wait that was running, then the loss with its reason.
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Error: Waiting for data buffer prompt character '&' after block 2 of 3\n"
                                                "The serial line to the instrument was lost (Resource error). "
                                                "The update is incomplete."));
    EXPECT_TRUE(upload.Stopped);
    EXPECT_FALSE(upload.Timer().isActive());
    EXPECT_EQ(display.progress, QStringLiteral("Stopped after block 2 of 3 (66%). The instrument holds an "
                                               "incomplete firmware."));
    // Once the upload has ended, a second line loss shows no box.
    upload.LineLost(QStringLiteral("Resource error")); // an ended upload has nothing more to tell
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST_F(Upload, EveryWaitTimesOutWithItsStatusAndSendsTheAbort)
{
    struct Case {
        QList<QByteArray> chunks; // the tool falls silent after these
        const char *where; // what the box says was awaited
    };
    // One case for each wait of the dialogue, each with the status its time-out box names; after a
    // block, the status also gives the block reached and the total.
    const Case cases[] = {
        {{}, "Waiting for bootloader prompt character '|' or '>'"},
        {{">"}, "Waiting for prompt character '?'"},
        {{">", "x\r\n"}, "Waiting for prompt character '?'"}, // stray bytes restart the wait
        {{">", "?"}, "Waiting for prompt character '|'"},
        {{">", "?", "|"}, "Waiting for baud rate prompt character '.'"},
        {{">", "?", "|", "."}, "Waiting for baud rate prompt character '.'"},
        {{">", "?", "|", ".."}, "Waiting for baud rate confirmation echo"},
        {{">", "?", "|", "..", "1"}, "Waiting for data buffer prompt character '&'"},
        {{">", "?", "|", "..", "1", "&"}, "Waiting for data buffer prompt character '&' after block 1 of 3"},
        {{">", "?", "|", "..", "1", "&&&"}, "Waiting for bootload complete character '*' after block 3 of 3"},
    };
    for (const Case &c : cases) {
        Rig rig;
        Run(rig, c.chunks);
        TBootloaderUpload &caseUpload = rig.upload;
        FakeLine &caseLine = rig.line;
        const FakeDisplay &caseDisplay = rig.display;
        ASSERT_TRUE(caseUpload.TimeoutArmed && caseUpload.Timer().isActive()) << c.where;
        // Kept so the state after the time-out can be compared with the state before it.
        const int32_t state = caseUpload.UploadState;
        caseLine.sent.clear();
        caseUpload.TimerTimer();
        ASSERT_EQ(boxes.Count(), 1u) << c.where;
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.Last().icon, MessageIcon::Error) << c.where;
        EXPECT_EQ(boxes.Last().text, TimeoutText(QLatin1String(c.where)));
        // A greeting nothing answered ends the upload: nothing more is sent.
        const bool unheard = c.chunks.isEmpty();
        // In every other case the time-out sends the abort "!" and keeps the state, so a late
        // answer can still continue the dialogue.
        EXPECT_EQ(caseLine.sent, unheard ? "" : "!") << c.where;
        EXPECT_EQ(caseUpload.UploadState, unheard ? BL_IDLE : state) << c.where; // a late answer still goes on
        EXPECT_EQ(caseUpload.Stopped, unheard) << c.where;
        // In every case, nothing is left armed after the time-out.
        EXPECT_FALSE(caseUpload.Timer().isActive());
        EXPECT_FALSE(caseDisplay.completed);
    }
}

TEST_F(Upload, LateAnswerAfterATimeOutContinues)
{
    Send();
    Feed(">");
    Expire();
    // Cleared after the time-out so that its "!" is not part of the check.
    line.sent.clear();
    Feed("?");
    // The late "?" is answered as if no time-out had happened.
    EXPECT_EQ(line.sent, QByteArray("Y"));
    EXPECT_EQ(upload.UploadState, BL_WAIT_READY);
}

// A tool at work on the line hears the greeting and says nothing; its own
// prompt would answer an abort. Once the silence is reported, nothing more
// goes to it, whatever comes later.
TEST_F(Upload, AGreetingNothingAnswersEndsTheUploadAndNothingMoreIsSent)
{
    Send();
    Expire();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, TimeoutText(QStringLiteral("Waiting for bootloader prompt character '|' or '>'")));
    // After an unanswered greeting times out, no abort is sent; only the "H" is on the line.
    EXPECT_EQ(line.sent, "H");
    Feed(">");
    // The whole dialogue arriving later gets no answer, and the upload stays idle.
    Feed("V3.3>?|..1&");
    EXPECT_EQ(line.sent, "H");
    EXPECT_EQ(upload.UploadState, BL_IDLE);
    EXPECT_FALSE(upload.SendAllowed());
}

TEST_F(Upload, CancelStopsWithoutSendingAndSilencesTheDialogue)
{
    ToDataPhase();
    Feed("&");
    boxes.Answer(MessageButton::No);
    // Answering No to the Cancel question leaves the upload running.
    upload.CancelButtonClick();
    EXPECT_FALSE(upload.Stopped);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Are you sure you want to cancel?")));

    boxes.Answer(MessageButton::Yes);
    line.sent.clear();
    upload.CancelButtonClick();
    EXPECT_TRUE(upload.Stopped);
    // A confirmed Cancel sends nothing, not even an abort, and leaves the state where it was.
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(upload.UploadState, BL_SENDING);
    EXPECT_FALSE(upload.SendAllowed());
    EXPECT_FALSE(upload.CancelAllowed());

    // Snapshots taken so that it can be checked that the stopped upload reacts to nothing.
    const QByteArray echoed = display.echo;
    const size_t shown = boxes.Count();
    // After Cancel, a block request, the end mark and a time-out call cause no echo, no box and
    // nothing sent.
    Feed("&*");
    upload.TimerTimer();
    EXPECT_EQ(display.echo, echoed);
    EXPECT_EQ(boxes.Count(), shown);
    EXPECT_EQ(line.sent, "");
}

TEST_F(Upload, AnswerArrivingWhileABoxIsOpenIsHandledAfterIt)
{
    // The tool answers late, while the time-out box is open: the abort goes
    // first, then the answer continues the dialogue.
    Send();
    Feed(">");
    // The "?" arrives while the time-out box is open; it is held, so only "H" and the STX for '>'
    // are on the line.
    boxes.during = [this](const platform::MessageRequest &) {
        Feed("?");
        EXPECT_TRUE(upload.BoxOpen());
        EXPECT_EQ(line.sent, "H\x02"); // held
    };
    Expire();
    // After the box closes, the abort goes out first and then the held "?" gets its "Y".
    EXPECT_EQ(line.sent, QByteArray("H\x02!Y"));
    EXPECT_EQ(upload.UploadState, BL_WAIT_READY);

    // A question is open while the rest of the greeting comes.
    Rig rig;
    boxes.Answer(MessageButton::Yes);
    // The "?" arrives while the pre-3.3 question for "V3.1>" is open; Yes lets the STX go out, and
    // then the held "?" is answered.
    boxes.during = [&](const platform::MessageRequest &) { rig.upload.ForwardReceived("?"); };
    rig.upload.SendButtonClick(QStringLiteral("/dev/ttyUSB0"), temp.file(QStringLiteral("fw.gbl")));
    rig.upload.ForwardReceived("V3.1>");
    EXPECT_EQ(rig.line.sent, QByteArray("H\x02Y"));
    EXPECT_EQ(rig.upload.UploadState, BL_WAIT_READY);
}

TEST_F(Upload, BlockRequestDuringTheCancelQuestionIsDroppedOnYesAndAnsweredOnNo)
{
    for (const MessageButton answer : {MessageButton::Yes, MessageButton::No}) {
        Rig rig;
        Run(rig, {">", "?", "|", "..", "1", "&"});
        boxes.Answer(answer);
        // The request comes while the Cancel question is open: Yes drops it and stops the upload,
        // No answers it after the box with the second block.
        boxes.during = [&](const platform::MessageRequest &) { rig.upload.ForwardReceived("&"); };
        rig.line.sent.clear();
        rig.upload.CancelButtonClick();
        EXPECT_EQ(rig.line.sent, answer == MessageButton::Yes ? QByteArray() : QByteArray("BBBB\n"));
        EXPECT_EQ(rig.upload.Stopped, answer == MessageButton::Yes);
    }
}

TEST_F(Upload, TimeOutDuringTheCancelQuestionWaitsForIt)
{
    ToDataPhase();
    Feed("&");
    boxes.Answer(MessageButton::No);
    // The time-out fires while the question is open; its box is shown only after the question
    // closes.
    boxes.during = [this](const platform::MessageRequest &) { upload.TimerTimer(); };
    line.sent.clear();
    upload.CancelButtonClick();
    ASSERT_EQ(boxes.Count(), 2u); // the question, then the time-out box
    EXPECT_TRUE(boxes.Shown()[0].text.startsWith(QStringLiteral("Are you sure")));
    EXPECT_EQ(boxes.Shown()[1].text,
              TimeoutText(QStringLiteral("Waiting for data buffer prompt character '&' after block 1 of 3")));
    // The abort still goes out for the time-out that came during the question.
    EXPECT_EQ(line.sent, "!");
}

TEST_F(Upload, NothingIsSentWhenThePortOrTheFileFails)
{
    struct Case {
        int32_t openResult;
        QByteArray file;     // written as the firmware file; "-" none
        const char *text;    // part of the box
    };
    // An open result of 1 makes the port fail; "-" leaves no file; the other files fail the line
    // checks, which are reported with a line number.
    const Case cases[] = {
        {1, Firmware(3, kBlock), "Cannot open selected serial port"},
        {0, "-", "Cannot open source file."},
        {0, "", "it holds no data."},
        {0, "ABC\r\n", "line 1 holds 3 characters; every line must hold 4."},
        {0, "ABCD\r\nABCDE\r\n", "line 2 holds 5 characters"},
        {0, "ABCD\r\nABCD", "line 2 has no line end"},
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.line.openResult = c.openResult;
        const QString name = QStringLiteral("case.gbl");
        // Removes any file left by the previous case; for the "-" case nothing is written after
        // this, so the file is missing.
        QFile::remove(temp.file(name));
        if (c.file != "-")
            temp.write(name, c.file);
        // No chunks are fed: the failure has to show before anything is sent.
        Run(rig, {}, name);
        const TBootloaderUpload &caseUpload = rig.upload;
        const FakeLine &caseLine = rig.line;
        EXPECT_EQ(caseLine.sent, "") << c.text;
        ASSERT_EQ(boxes.Count(), 1u) << c.text;
        EXPECT_TRUE(boxes.Last().text.contains(QLatin1String(c.text))) << boxes.Last().text.toStdString();
        EXPECT_EQ(caseUpload.UploadState, BL_IDLE);
        EXPECT_TRUE(caseUpload.SendAllowed()) << c.text; // the user may correct and send again
    }
}

TEST_F(Upload, LineFeedAndCrLfFilesSendTheSameBlocks)
{
    for (const char *end : {"\n", "\r\n"}) {
        // fw.gbl is overwritten on each pass before the Rig is built, and Run reads it when
        // SendButtonClick is called.
        temp.write(QStringLiteral("fw.gbl"), Firmware(2, 149, end));
        Rig rig;
        // 149 is 148 characters plus the line feed, matching the Firmware lines written above.
        rig.upload.Settings.BlockSize = 149;
        Run(rig, {">", "?", "|", "..", "1", "&", "&"});
        const FakeLine &caseLine = rig.line;
        ASSERT_EQ(caseLine.blocks.size(), 2);
        // CR LF lines are sent with the line feed alone, the same as lines that already end in a
        // line feed.
        EXPECT_EQ(caseLine.blocks[0], QByteArray(148, 'A') + '\n');
        EXPECT_EQ(caseLine.blocks[1], QByteArray(148, 'B') + '\n');
    }
}

TEST_F(Upload, PacedBlocksGoOneCharacterATimeInOrder)
{
    // With pacing set, block requests start the pacer instead of writing blocks at once.
    upload.Settings.PaceMs = 5;
    ToDataPhase();
    line.sent.clear();
    Feed("&&");
    EXPECT_EQ(line.sent, "");
    EXPECT_TRUE(upload.Pacer().isActive());
    EXPECT_EQ(upload.Pacer().interval(), 5);
    // Runs the pacer's handler until the pacer stops; the result has to be both blocks whole and
    // in request order.
    while (upload.Pacer().isActive())
        upload.PacerTimer();
    EXPECT_EQ(line.sent, "AAAA\nBBBB\n");
}

TEST_F(Upload, WithoutEchoEveryBlockGoesAtOnceAndOnlyTheToolEndsIt)
{
    // Without waiting for the echo, there is no baud phase and no block requests.
    upload.Settings.WaitForEcho = false;
    Send();
    for (const char *chunk : {">", "?"})
        Feed(chunk);
    line.sent.clear();
    // The '|' ready prompt sends all three blocks in one go, with no box and no stop.
    Feed("|");
    EXPECT_EQ(line.sent, "AAAA\nBBBB\nCCCC\n");
    EXPECT_EQ(upload.UploadState, BL_SENDING);
    EXPECT_FALSE(upload.Stopped);
    EXPECT_EQ(boxes.Count(), 0u);
    // A time-out stays armed after the blocks, so only the tool's '*' or a time-out ends the
    // upload.
    EXPECT_TRUE(upload.TimeoutArmed);
    Feed("*");
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!"));
}

} // namespace
