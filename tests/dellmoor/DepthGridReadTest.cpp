// Reading depth/time files into the editor's grid: line kinds, cells, shown
// values in each unit, the stopwatch, and lines the grid cannot take apart.
#include "dellmoor/core/DepthGridReader.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/TimeZone.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

// Comment text appended to the first DG case. The reader keeps it as part of the row's line,
// because Line() must return the input unchanged, while the value still reads as 12.34567.
constexpr char kComment[] = " (2025-12-14 09:00:00) (GMT 2025-12-14 09:00:00)";

// Pairs the grid filled by one read with what ReadDepthFile returned, so a test can check both the
// rows and the result's flags and status text.
struct Reading {
    TDepthGrid grid;
    TReadResult result;
};

// Writes text to H1.dth in a fresh temporary directory and reads it into a new grid. The unit
// factors are set before the read because the shown depth and angle are derived during it. The
// directory is removed on return, so later Line() calls depend on the grid holding its own copy of
// the text.
Reading Read(const QByteArray &text, double depthFactor = MetreFactor, double angleFactor = DegreeFactor)
{
    TempDir dir;
    dir.write(QStringLiteral("H1.dth"), text);
    Reading out;
    out.grid.DepthFactor = depthFactor;
    out.grid.AngleFactor = angleFactor;
    out.result = ReadDepthFile(out.grid, dir.file(QStringLiteral("H1.dth")));
    return out;
}

// Each test gets a fresh fixture, so the message recorder starts empty and each count check sees
// only that test's messages.
class DepthGridRead : public ::testing::Test {
protected:
    void SetUp() override { SetDialogsBuild(DialogsBuild::Dellmoor); }
    // A zone with zero offset makes local time equal UTC; the timed cases and the stopwatch status
    // text below depend on that.
    platform::ScopedTimeZone zone {"UTC0"};
    platform::ScriptedMessageService boxes;
};

} // namespace

TEST_F(DepthGridRead, EachLineKindFillsItsCells)
{
    // One expected outcome per line kind. function is the index used for the function choice (-1
    // for none), codeText is the tag as read, and timed says whether both time and station are
    // present. Some tags share a code: DG and DX both give a depth shot, and PC and PE both give a
    // pause stop.
    const struct {
        QByteArray line;
        uint32_t code;
        int function;
        QByteArray codeText;
        bool hidden;
        bool timed;
        std::optional<double> depth, angle;
    } cases[] = {
        {"DG 1765702800     12.34567" + QByteArray(kComment), TARGET_DEPTH_SHOT, 3, "DG", false, true, 12.35, {}},
        {"DX 1765702800 1.5", TARGET_DEPTH_SHOT, 3, "DX", false, true, 1.5, {}},
        {"PS 1765702800 2.0", TARGET_PAUSE_START, 4, "PS", false, true, 2.0, {}},
        {"PC 1765702800 2.0", TARGET_PAUSE_STOP, 5, "PC", false, true, 2.0, {}},
        {"PE 1765702800 2.0", TARGET_PAUSE_STOP, 5, "PE", false, true, 2.0, {}},
        {"CG 1765702800 1.23456", TARGET_GYRO_AZIMUTH, 6, "CG", false, true, {}, 70.74},
        {"SG 1765702800 0", TARGET_GYRO_AZIMUTH, 6, "SG", false, true, {}, 0.0},
        {"AM 1765702800 0", TARGET_MAGNETIC_AZIMUTH, 7, "AM", false, true, {}, 0.0},
        {"AS 1765702800 0", TARGET_SIGHTED_AZIMUTH, 8, "AS", false, true, {}, 0.0},
        {"CU 1765702800 0", TARGET_KNOWN_AZIMUTH, 9, "CU", false, true, {}, 0.0},
        {"WX 1765702800 0.00000 ", TARGET_EASTING, 10, "WX", false, true, 0.0, {}},
        {"WY 1765702800 -5.5 ", TARGET_NORTHING, 11, "WY", false, true, -5.5, {}},
        {"WZ 1765702800 100 ", TARGET_ELEVATION, 12, "WZ", false, true, 100.0, {}},
        {"TV 1765702800 1.5", TARGET_TOOLFACE_OFFSET_PRIMARY, 13, "TV", false, true, {}, 85.94},
        {"TW 1765702800 0", TARGET_TOOLFACE_OFFSET_SECONDARY, 14, "TW", false, true, {}, 0.0},
        {"TF 1765702800 0", TARGET_TOOLFACE_SIGHT_PRIMARY, 15, "TF", false, true, {}, 0.0},
        {"TS 1765702800 0", TARGET_TOOLFACE_SIGHT_SECONDARY, 16, "TS", false, true, {}, 0.0},
        {"TX 1765702800 0.5", TARGET_IGNORE, -1, "TX", false, true, {}, 28.65},
        {"MD 1765702800 0.1", TARGET_DECLINATION, 17, "MD", false, true, {}, 5.73},
        {"OS 1765702800 4294963696 ", TARGET_COMMENT, -1, "", true, false, {}, {}},
        {"; a note", TARGET_COMMENT, -1, "", true, false, {}, {}},
        {":SN QX700042", TARGET_HEADER, 0, ":SN", true, false, {}, {}},
    };
    for (const auto &c : cases) {
        // Each case is read as its own one-line file ending in CR LF, so exactly one row is
        // expected.
        const Reading r = Read(c.line + "\r\n");
        ASSERT_EQ(r.grid.Rows.size(), 1u) << c.line.constData();
        const TDepthRow &row = r.grid.Rows[0];
        EXPECT_EQ(row.code, c.code) << c.line.constData();
        EXPECT_EQ(row.function, c.function) << c.line.constData();
        EXPECT_EQ(row.codeText, c.codeText) << c.line.constData();
        EXPECT_EQ(row.hidden, c.hidden) << c.line.constData();
        EXPECT_EQ(row.time().has_value(), c.timed) << c.line.constData();
        EXPECT_EQ(row.station().has_value(), c.timed) << c.line.constData();
        EXPECT_EQ(row.depth(), c.depth) << c.line.constData();
        // With DegreeFactor the stored radians are shown in degrees, rounded to two places. CG
        // 1.23456 × 180/π = 70.735, shown as 70.74; TV 1.5 gives 85.94; MD 0.1 gives 5.73. The
        // depth 12.34567 m shows as 12.35.
        EXPECT_EQ(row.angle(), c.angle) << c.line.constData();
        // Line gives the row's text without its end and LineEnd gives the end alone, so together
        // they rebuild the input.
        EXPECT_EQ(r.grid.Line(row), c.line) << c.line.constData();
        EXPECT_EQ(r.grid.LineEnd(row), QByteArray("\r\n"));
        if (c.timed) {
            EXPECT_EQ(*row.time(), 1765702800);
            EXPECT_EQ(row.utcTime(), TCellTime(1765702800));
            EXPECT_EQ(row.localTime(), TCellTime(1765702800)); // the zone is UTC here
            EXPECT_FALSE(row.stopwatch()) << "no stopwatch zero in the file";
        }
    }
    // Every case is a line the grid can take apart, so no message appears.
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DepthGridRead, NamesHeadersAndCommentsKeepTheirText)
{
    // Four lines: two names, a :FW header, and an OS line with two numbers, which is read as a
    // comment rather than a timed row.
    const Reading r = Read("HN Bohrung-Süd\r\nNN H2\r\n:FW r7 V3.900\r\nOS 1 2 \r\n");
    ASSERT_EQ(r.grid.Rows.size(), 4u);
    EXPECT_EQ(r.grid.Rows[0].code, TARGET_HOLE_NAME);
    EXPECT_EQ(r.grid.Rows[0].function, 1);
    // NameText decodes the stored bytes; the source literal is UTF-8, so the ü must survive.
    EXPECT_EQ(NameText(*r.grid.Name(r.grid.Rows[0])), QStringLiteral("Bohrung-Süd"));
    EXPECT_EQ(r.grid.Rows[1].code, TARGET_NEW_HOLE_NAME);
    EXPECT_EQ(r.grid.Name(r.grid.Rows[1]), QByteArray("H2"));
    // Name rows count as stations even without a time: HN gets 1 and NN gets 2.
    EXPECT_EQ(r.grid.Rows[0].station(), 1);
    EXPECT_EQ(r.grid.Rows[1].station(), 2);
    EXPECT_EQ(r.grid.Rows[2].codeText, QByteArray(":FW"));
    // A header's Text is what follows its tag, leading space included; a comment's Text, next
    // line, is the whole line.
    EXPECT_EQ(r.grid.Text(r.grid.Rows[2]), QByteArray(" r7 V3.900"));
    EXPECT_EQ(r.grid.Text(r.grid.Rows[3]), QByteArray("OS 1 2 "));
    // A name that is no UTF-8 is shown in the 8-bit code page.
    EXPECT_EQ(NameText(QByteArray("S\xfc" "d")), QStringLiteral("Süd"));
}

TEST_F(DepthGridRead, ShownValuesInEveryUnit)
{
    const QByteArray text = "DG 1765702800     12.34567 \r\nAG 1765702800      1.23456 \r\n";
    const struct {
        double depthFactor, angleFactor, depth, angle;
    } cases[] = {
        {MetreFactor, DegreeFactor, 12.35, 70.74},
        {FeetFactor, GonFactor, 40.50, 78.59},
    };
    // In feet, 12.34567 / 0.3048 = 40.504, shown as 40.50. In gon, 1.23456 × 200/π = 78.59.
    for (const auto &c : cases) {
        const Reading r = Read(text, c.depthFactor, c.angleFactor);
        EXPECT_DOUBLE_EQ(*r.grid.Rows[0].depth(), c.depth);
        EXPECT_DOUBLE_EQ(*r.grid.Rows[1].angle(), c.angle);
        // The file's own value is kept for the save.
        EXPECT_EQ(r.grid.Rows[0].exactColumn, ColDepth);
        EXPECT_DOUBLE_EQ(r.grid.Rows[0].exactValue, 12.34567);
    }
}

TEST_F(DepthGridRead, StopwatchTimesFollowTheZeroLine)
{
    // Rows above the ":SW" line have no stopwatch time; rows after it count from it.
    const Reading r = Read("DG 1765702800 1.0\r\n:SW 1765699200 (x)\r\nDG 1765702810 2.0\r\n");
    // The :SW line is itself a row.
    ASSERT_EQ(r.grid.Rows.size(), 3u);
    EXPECT_TRUE(r.grid.HasStopwatch);
    EXPECT_EQ(r.grid.StopwatchZero, 1765699200);
    EXPECT_FALSE(r.grid.Rows[0].stopwatch());
    // The zero is 1765699200 and the row is 1765702810, which is 3610 s later, so its stopwatch
    // cell is StopwatchBase plus 3610.
    EXPECT_EQ(r.grid.Rows[2].stopwatch(), TCellTime(StopwatchBase + 3610));
    // The :SW row takes no station, so the second DG is station 2, not 3.
    EXPECT_FALSE(r.grid.Rows[1].station());
    EXPECT_EQ(r.grid.Rows[2].station(), 2);
    // Under the UTC zone, the local and UTC parts of the status read the same.
    EXPECT_EQ(r.result.stopwatchStatus,
              QStringLiteral("Stopwatch zero time is: 2025-12-14 08:00:00 (2025-12-14 08:00:00 UTC)"));
}

TEST_F(DepthGridRead, LocalTimesFollowTheZoneRules)
{
    // Replaces the fixture's UTC zone for this test only. The zone is one hour ahead in winter and
    // two in summer, between the last Sundays of March and October.
    const platform::ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    const Reading r = Read("DG 1751360400 1.0\r\nDG 1765702800 1.0\r\n"); // 2025-07-01 09:00 and 2025-12-14 09:00 UTC
    // The July row is 7200 s ahead and the December row 3600 s.
    EXPECT_EQ(*r.grid.Rows[0].localTime() - *r.grid.Rows[0].utcTime(), 7200);
    EXPECT_EQ(*r.grid.Rows[1].localTime() - *r.grid.Rows[1].utcTime(), 3600);
}

TEST_F(DepthGridRead, TenLinesGiveTenRowsThreeHiddenSevenStations)
{
    // Ten lines, of which :SN, :PV and the ; comment are hidden.
    const Reading r = Read(":SN A\r\n:PV B\r\n; note\r\nHN H1\r\nWX 1 0 \r\nWY 1 0 \r\nWZ 1 0 \r\nMD 1 0 \r\n"
                           "DG 5 1 \r\nDG 10 2 \r\n");
    ASSERT_EQ(r.grid.Rows.size(), 10u);
    int hidden = 0;
    std::vector<int> stations;
    for (const TDepthRow &row : r.grid.Rows) {
        hidden += row.hidden;
        if (row.station())
            stations.push_back(*row.station());
    }
    EXPECT_EQ(hidden, 3);
    // Hidden rows take no number, so the other seven rows, names and coordinates included, are
    // numbered 1 to 7 in order.
    EXPECT_EQ(stations, (std::vector<int> {1, 2, 3, 4, 5, 6, 7}));
    // Reading alone leaves the grid unmodified.
    EXPECT_FALSE(r.grid.Modified);
}

TEST_F(DepthGridRead, OneLineTheGridCannotShowIsReportedWithTheFilesName)
{
    // A file of NUL bytes is one long line.
    const Reading r = Read(QByteArray(100000, '\0'));
    // Without any line end, all 100000 bytes form one row, far past the 199-character limit.
    ASSERT_EQ(r.grid.Rows.size(), 1u);
    ASSERT_EQ(boxes.Count(), 1u);
    const QString shown = boxes.Last().text;
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("Line 1 is longer than 199 characters; it is kept unchanged.\nFile: /")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/H1.dth"))) << shown.toStdString();
}

TEST_F(DepthGridRead, LinesTheGridCannotShowAreReportedWithTheirNumberAndKept)
{
    // 14 characters of prefix plus 190 digits make 204, past the 199 limit.
    const QByteArray longLine = "DG 1765702800 " + QByteArray(190, '1');
    const QByteArray text = "HN H1\n"             // 1
                            "\n"                  // 2: empty
                            "XY something\n"      // 3: unknown kind
                            "DG 17657O2800 1.0\n" // 4: the time is no number
                            "DG 1765702800 1,5\n" // 5: the value is no number
                            + longLine + "\n"     // 6: longer than the grid takes
                            + ":SW nonsense\n"    // 7: no stopwatch zero
                            + "DG 1765702805 2.0"; // 8: last line without its end
    const Reading r = Read(text);
    ASSERT_EQ(r.grid.Rows.size(), 8u);
    // One message after the read names them all.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
    const QStringList shown = boxes.Last().text.split(QLatin1Char('\n'));
    // Eight message lines: a heading, the range of bad line numbers, and one reason for each bad
    // line, 2 through 7.
    ASSERT_EQ(shown.size(), 8);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("6 lines of "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("H1.dth cannot be shown in the grid; they are kept unchanged.")));
    EXPECT_EQ(shown[1], QStringLiteral("Lines 2-7."));
    const char *expected[] = {"Unknown format  (line 2)", "Unknown format XY something (line 3)", "Line 4: ",
                              "Line 5: ", "Line 6 is longer than 199 characters", "Line 7: "};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(shown[i + 2].startsWith(QLatin1String(expected[i]))) << shown[i + 2].toStdString();
    // Row index is line number minus one, so rows 1 to 6 are the bad lines. They become
    // TARGET_IGNORE with no station or depth but keep their text.
    for (int i : {1, 2, 3, 4, 5, 6}) {
        const TDepthRow &row = r.grid.Rows[size_t(i)];
        EXPECT_EQ(row.code, TARGET_IGNORE) << i;
        EXPECT_FALSE(row.station()) << i;
        EXPECT_FALSE(row.depth()) << i;
        EXPECT_TRUE(row.hasLine()) << i;
    }
    EXPECT_EQ(r.grid.Line(r.grid.Rows[5]), longLine);
    // The failed :SW line is hidden and sets no stopwatch.
    EXPECT_TRUE(r.grid.Rows[6].hidden);
    EXPECT_FALSE(r.grid.HasStopwatch);
    // The last line had no end, so none is recorded. It is still station 2 after HN's 1, since the
    // bad lines take no number.
    EXPECT_EQ(r.grid.LineEnd(r.grid.Rows[7]), QByteArray());
    EXPECT_EQ(r.grid.Rows[7].station(), 2);
    EXPECT_EQ(r.grid.LineEnd(r.grid.Rows[0]), QByteArray("\n"));
}

TEST_F(DepthGridRead, ManyBadLinesGiveOneMessageAndTheLogKeepsEach)
{
    TempDir logs;
    const QString logBefore = LogFilePath;
    LogFilePath = logs.file(QStringLiteral("DellmoorLog.txt"));
    QByteArray text = "HN H1\r\n";
    for (int i = 0; i < 300; ++i)
        text += "XY bad " + QByteArray::number(i) + "\r\n";
    text += "DG 1765702800 1.0\r\n";
    const Reading r = Read(text);
    const QByteArray log = testing_support::ReadAll(LogFilePath);
    // Restored before any ASSERT can return early, so the global path is not left pointing into
    // the removed log directory.
    LogFilePath = logBefore;
    EXPECT_EQ(r.grid.Rows.size(), 302u);
    ASSERT_EQ(boxes.Count(), 1u);
    const QStringList shown = boxes.Last().text.split(QLatin1Char('\n'));
    // The message lists only the first ten reasons. The heading, the range, ten reasons and the
    // summary of the other 290 make 13 lines.
    ASSERT_EQ(shown.size(), 13);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("300 lines of ")));
    EXPECT_EQ(shown[1], QStringLiteral("Lines 2-301."));
    EXPECT_EQ(shown[2], QStringLiteral("Unknown format XY bad 0 (line 2)"));
    EXPECT_EQ(shown[12], QStringLiteral("... and 290 more; the log lists every one."));
    // The log holds all 300 lines, each with its line number i + 2.
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(log.contains("Unknown format XY bad " + QByteArray::number(i) + " (line " + QByteArray::number(i + 2)
                                 + ")"))
            << i;
}

TEST_F(DepthGridRead, WhatIsNotAReadableFileIsRefusedWithItsNameAndReason)
{
    TempDir dir;
    struct Case {
        QString path;
        QString reason;
    };
    std::vector<Case> cases{{dir.file(QStringLiteral("missing.dth")), QStringLiteral("no such file")}};
    // A named pipe without a writer would block the open for ever, /dev/zero
    // fill the memory.
    int n = 0;
    // SpecialFiles gives each special kind with a description and the reason expected in the
    // message; each kind gets its own numbered path.
    for (const SpecialFile &special : testing_support::SpecialFiles(DEPTH_TIME_FILE)) {
        const QString path = dir.file(QStringLiteral("special%1.dth").arg(++n));
        ASSERT_TRUE(MakeSpecialFile(special, DEPTH_TIME_FILE, path)) << special.What;
        cases.push_back({path, special.Reason});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared for each case, so the count checks exactly one message per path.
        boxes.Clear();
        TDepthGrid grid;
        // The grid already holds two rows, and a refused open must leave them as they are.
        grid.Rows.resize(2);
        EXPECT_FALSE(ReadDepthFile(grid, c.path).opened);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Could not open depth file ") + c.path + QStringLiteral(": ")
                                         + c.reason);
        EXPECT_EQ(grid.Rows.size(), 2u);
    }
}
