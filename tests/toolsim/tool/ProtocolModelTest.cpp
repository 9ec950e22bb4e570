// The simulated tool's protocol model through the in-process line: what it
// answers to each command, and the life of a survey in its memory.
#include "toolsim/tool/CalibrationDump.h"
#include "toolsim/tool/InProcessLine.h"

#include <gtest/gtest.h>

#include <vector>

using toolsim::InProcessLine;
using toolsim::ToolState;

namespace {

constexpr int64_t kStart = 1772694488; // 2026-03-05 07:08:08 UTC

QByteArray Block(const QByteArray &name)
{
    return name.leftJustified(32, ' ', true);
}

QByteArray Record()
{
    QByteArray record(3280, '\0');
    for (int i = 0; i < record.size(); ++i)
        record[i] = char(i * 7 + 3); // holds '!', ESC and '>' among its bytes
    return record;
}

ToolState Tool()
{
    ToolState state;
    state.serial = "QX800017";
    state.firmware = 3.945;
    state.revision = 8;
    state.batteryVolts = 11.5;
    state.memPageMax = 0x1000;
    state.memPageSize = 0x210;
    state.memPagesUsedBefore = 0x10;
    state.calibration = Record();
    return state;
}

// The survey data a stopped survey leaves: its name and times, as a stream.
QByteArray Data(const QByteArray &name, int64_t start, int64_t stop)
{
    return "%HEADER@\r\n@" + name + ' ' + QByteArray::number(start) + ' ' + QByteArray::number(stop) + "\r\n>";
}

struct Step {
    QByteArray sent;
    QByteArray reply;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
    void (*tune)(ToolState &) = nullptr;
    int baud = 9600;
};

} // namespace

TEST(SimulatedToolProtocol, AnswersEachCommand)
{
    const QByteArray dump = toolsim::CalibrationDumpReply(Record());
    const std::vector<Case> cases = {
        {"wake", {{"!\x1b", ">"}, {"\x1b!", ">"}}},
        {"identify", {{"H", "#QX800017 r8 V3.945\r\n>"}}},
        {"battery", {{"B", "\r\n11.50V\r\n>"}}},
        {"memory", {{"\x05", "M 10/1000/210\r\n>"}}},
        {"calibration dump", {{"N", dump}}},
        {"tool without calibration", {{"N", toolsim::CalibrationDumpReply(QByteArray(3280, '\xFF'))}},
         [](ToolState &s) { s.calibration.clear(); }},
        {"name check, new name", {{"V", ">"}, {Block("HOLE-7"), ">"}}},
        {"name block cancelled by the wake", {{"V", ">"}, {"HO!", ">"}, {"H", "#QX800017 r8 V3.945\r\n>"}}},
        {"clock", {{"S", ">"}, {"26/03/05 07:08:09", ">"}}},
        {"clock text of no date", {{"S", ">"}, {"26/13/05 07:08:09", "?"}}},
        {"synthetic data", {{"Y", ":"}}},
        {"sampling rate", {{"\x18", "?"}, {"Y", ":"}, {"9", ">"}}},
        {"sampling rate declined", {{"\x18", "?"}, {"N", ">"}}},
        {"no sampling rate before revision 7", {{"\x18", ">"}}, [](ToolState &s) { s.revision = 6; }},
        {"start", {{"G", ">"}, {Block("HOLE-7"), "."}, {"H", ""}, {"B", ""}}},
        {"clear memory", {{"\x03", "?"}, {"Y", ">"}, {"\x05", "M 0/1000/210\r\n>"}}},
        {"clear memory refused", {{"\x03", "?"}, {"N", ">"}, {"\x05", "M 10/1000/210\r\n>"}}},
        {"store calibration refused", {{"\x16", "?"}, {"!", ">"}}},
        {"wireline", {{"W", ">"}, {"7", ">"}, {"R", "%WIRELINE= 800000 800000 800000 001000 001000 001000 000800\r\n"},
                      {"\x1b!", ">"}, {"R", ""}, {"P", ""}}},
        {"high speed", {{"\x10", ""}, {"X0", ""}, {"!", ">"}}},
        {"unknown commands", {{"\r\nZq", ""}}},
        {"event log", {{"\x0c", "?"}, {"Y", ">"}}},
        {"raw dump, extended memory asked", {{"\x04", "?"}, {"F", "?"}, {".", ">"}}},
        {"raw dump, older firmware", {{"\x04", ">"}}, [](ToolState &s) { s.firmware = 3.924; }},
        {"older memory command",
         {{"\x05", "Invalid command\r\n>"}, {"D.", "D: 0010\r\n>"}},
         [](ToolState &s) { s.faults.oldMemoryCommand = true; }},
        {"silent", {{"!\x1b", ""}, {"H", ""}}, [](ToolState &s) { s.faults.silent = true; }},
        {"garbled identify", {{"H", "#QX800017 r V\r\n>"}}, [](ToolState &s) { s.faults.garbledIdentify = true; }},
        {"listening at 1200 baud, line at 9600", {{"!\x1b", ""}}, [](ToolState &s) { s.faults.listenBaud = 1200; }},
        {"listening at 1200 baud, line at 1200", {{"!\x1b", ">"}}, [](ToolState &s) { s.faults.listenBaud = 1200; },
         1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolState state = Tool();
        if (c.tune)
            c.tune(state);
        InProcessLine line(state, kStart);
        line.SetBaud(c.baud);
        for (const Step &step : c.steps)
            EXPECT_EQ(line.Exchange(step.sent), step.reply) << "sent " << step.sent.toHex().constData();
    }
}

// The clock takes the time it is sent at its next tick: the field computer
// sends the second that is about to begin.
TEST(SimulatedToolProtocol, SetClockRunsTheToolOnThatTime)
{
    InProcessLine line(Tool(), kStart);
    line.Exchange("S");
    ASSERT_EQ(line.Exchange("26/03/05 09:00:00"), ">");
    line.Clock().Advance(1);
    EXPECT_EQ(line.Model().ToolTime(), 1772701200);
    line.Clock().Advance(65);
    EXPECT_EQ(line.Model().ToolTime(), 1772701265);
    EXPECT_EQ(line.Model().State().eventLog.value(0), "26/03/05 08:59:59 Clock set");
}

TEST(SimulatedToolProtocol, SurveyIsRecordedByNameAndDownloaded)
{
    InProcessLine line(Tool(), kStart, Data);
    // Start: name check, clock, rate, start.
    EXPECT_EQ(line.Exchange("V"), ">");
    EXPECT_EQ(line.Exchange(Block("HOLE-7")), ">");
    EXPECT_EQ(line.Exchange(QByteArray("S") + "26/03/05 07:08:09"), ">>");
    EXPECT_EQ(line.Exchange("\x18Y3"), "?:>");
    line.Clock().Advance(10);
    EXPECT_EQ(line.Exchange("G"), ">");
    line.Clock().Advance(1); // the survey runs from the second of "G", not of the name
    EXPECT_EQ(line.Exchange(Block("HOLE-7")), ".");
    EXPECT_TRUE(line.Model().State().surveyRunning);
    EXPECT_EQ(line.Model().State().rateDigit, 3);

    // Down the hole for an hour; then stop and download.
    line.Clock().Advance(3600);
    EXPECT_EQ(line.Exchange("!"), ">");
    EXPECT_FALSE(line.Model().State().surveyRunning);
    const QByteArray data = Data("HOLE-7", 1772694498, 1772698099);
    EXPECT_EQ(line.Exchange("V"), ">");
    EXPECT_EQ(line.Exchange(Block("HOLE-7")), '$' + data);
    // 16 pages before, and the survey's 3601 s at 39 pages per 11 blocks of 5 s.
    EXPECT_EQ(line.Exchange("\x05"), "M A0A/1000/210\r\n>");

    // The name is now taken: the start's name check sees '$' and stops the stream.
    EXPECT_EQ(line.Exchange("V"), ">");
    EXPECT_TRUE(line.Exchange(Block("HOLE-7")).startsWith('$'));
    EXPECT_EQ(line.Exchange("!"), ">");
    // Another name is still new.
    EXPECT_EQ(line.Exchange(QByteArray("V") + Block("HOLE-8")), ">>");

    // The raw dump holds the memory as hex, a ':' line per page.
    const QByteArray dump = line.Exchange(QByteArray("\x04") + ".");
    EXPECT_TRUE(dump.startsWith("?:0000\r\n")) << dump.constData();
    EXPECT_TRUE(dump.contains(data.left(32).toHex().toUpper()));
    EXPECT_TRUE(dump.endsWith('>'));

    // The event log tells the survey's story in tool time.
    const QByteArray log = line.Exchange(QByteArray("\x0c") + "Y");
    EXPECT_EQ(log, "?26/03/05 07:08:08 Clock set\r\n26/03/05 07:08:19 Survey started HOLE-7\r\n"
                   "26/03/05 08:08:19 Survey stopped HOLE-7\r\n>");

    // Clearing the memory forgets the survey.
    EXPECT_EQ(line.Exchange(QByteArray("\x03") + "Y"), "?>");
    EXPECT_EQ(line.Exchange(QByteArray("V") + Block("HOLE-7")), ">>");
}

// The tool keeps the record without a word: only the closing "!" draws its prompt.
TEST(SimulatedToolProtocol, StoredCalibrationIsTakenWholeAndPromptsOnlyAfterTheClosingStop)
{
    InProcessLine line(Tool(), kStart);
    QByteArray record(3280, '\xFF');
    record[0] = '!';
    record[1] = '\x1b';
    record[2] = '>';
    EXPECT_EQ(line.Exchange("!"), ">");
    EXPECT_EQ(line.Exchange("\x16"), "?");
    EXPECT_EQ(line.Exchange("Y"), "");
    EXPECT_EQ(line.Exchange(record.left(1000)), "");
    EXPECT_EQ(line.Exchange(record.mid(1000)), "");
    EXPECT_EQ(line.Exchange("!"), ">");
    EXPECT_EQ(line.Model().State().calibration, record);
    EXPECT_EQ(line.Exchange("N"), toolsim::CalibrationDumpReply(record));
}

TEST(SimulatedToolProtocol, MemoryPagesGrowWithSurveyTime)
{
    const struct {
        int revision;
        uint32_t pageSize;
        int64_t seconds;
        uint32_t pages;
    } cases[] = {
        {4, 528, 0, 0},     {4, 528, 5, 1},      {4, 528, 10, 1},    {4, 528, 11, 2}, // two 5-s records a page
        {6, 1056, 20, 1},   {6, 128, 5, 2},      {7, 528, 55, 39},   {8, 512, 3600, 2553},
        {9, 1056, 15, 23},  {8, 2048, 16, 25},   {8, 0, 60, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolsim::SurveyPages(c.revision, c.pageSize, c.seconds), c.pages)
            << c.revision << ' ' << c.pageSize << ' ' << c.seconds;
}

TEST(SimulatedToolProtocol, HighSpeedMovesTheListeningRate)
{
    ToolState state = Tool();
    state.faults.listenBaud = 9600;
    InProcessLine line(state, kStart);
    EXPECT_EQ(line.Exchange("\x10"), "");
    EXPECT_EQ(line.Exchange("!"), ""); // still at 9600 on the line, the tool at 38400
    line.SetBaud(38400);
    EXPECT_EQ(line.Exchange("!"), ">");
}

TEST(SimulatedToolProtocol, ClockText)
{
    const struct {
        const char *text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"26/03/05 07:08:09", true, 1772694489}, {"00/01/01 00:00:00", true, 946684800},
        {"26/03/05 24:00:00", false, 0},         {"26/03/05 07:08:9 ", false, 0},
        {"26-03-05 07:08:09", false, 0},         {"26/03/05 07:08:09 ", false, 0},
    };
    for (const auto &c : cases) {
        int64_t seconds = 0;
        EXPECT_EQ(toolsim::ParseClockText(c.text, &seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}
