// Editing the grid: function choices with their checks, names, the three
// time columns, numbers, row insertion and deletion, and what each edit
// writes into the file after a save and a new read.
#include "dellmoor/core/DepthGridEdits.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/TimeZone.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

constexpr int64_t kT = 1765702800; // 2025-12-14 09:00:00 UTC

class Edits : public ::testing::Test {
protected:
    void SetUp() override { SetDialogsBuild(DialogsBuild::Dellmoor); }

    // Reads `text` as H1.dth into `grid`.
    void Open(const QByteArray &text)
    {
        dir.write(QStringLiteral("H1.dth"), text);
        ASSERT_TRUE(ReadDepthFile(grid, path()).opened);
        boxes.Clear();
    }
    // Saves, then reads the file again; returns the lines written.
    QList<QByteArray> SaveAndReopen()
    {
        TBackupSave save;
        EXPECT_TRUE(SaveDepthGrid(grid, path(), save));
        EXPECT_FALSE(grid.Modified);
        const QByteArray text = ReadAll(path());
        TDepthGrid again;
        again.DepthFactor = grid.DepthFactor;
        again.AngleFactor = grid.AngleFactor;
        EXPECT_TRUE(ReadDepthFile(again, path()).opened);
        grid = std::move(again);
        QList<QByteArray> lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QString path() const { return dir.file(QStringLiteral("H1.dth")); }
    static TCellTime Utc(int64_t time) { return *TimeToDateTime(time, false); }

    platform::ScopedTimeZone zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
    platform::ScriptedMessageService boxes;
    TempDir dir;
    TDepthGrid grid;
};

} // namespace

TEST_F(Edits, FunctionChoicesCheckTheirCellsAndSetTheCode)
{
    const struct {
        int index;
        QStringList messages; // on an empty inserted row
        uint32_t code;
        QByteArray tag;
    } cases[] = {
        {2, {"You must provide a name!"}, TARGET_NEW_HOLE_NAME, "NN"},
        {3, {"You must provide a time!", "You must provide a depth!"}, TARGET_DEPTH_SHOT, "DG"},
        {4, {"You must provide a time!", "You must provide a depth!"}, TARGET_PAUSE_START, "PS"},
        {5, {"You must provide a time!", "You must provide a depth!"}, TARGET_PAUSE_STOP, "PE"},
        {6, {"You must provide a time!", "You must provide an angle!"}, TARGET_GYRO_AZIMUTH, "AG"},
        {9, {"You must provide a time!", "You must provide an angle!"}, TARGET_KNOWN_AZIMUTH, "AU"},
        {10,
         {"You must provide a coordinate (put it in the Depth column)!", "You must provide a time!"},
         TARGET_EASTING,
         "WX"},
        {13, {"You must provide an angle!", "You must provide a time!"}, TARGET_TOOLFACE_OFFSET_PRIMARY, "TV"},
        {17, {"You must provide an angle!", "You must provide a time!"}, TARGET_DECLINATION, "MD"},
    };
    for (const auto &c : cases) {
        grid.Rows.assign(1, TDepthRow {});
        boxes.Clear();
        EXPECT_TRUE(ChooseFunction(grid, 0, c.index));
        EXPECT_EQ(boxes.Texts(), c.messages) << c.index;
        EXPECT_EQ(grid.Rows[0].code, c.code);
        EXPECT_EQ(grid.Rows[0].codeText, c.tag);
        EXPECT_EQ(grid.Rows[0].function, c.index);
        EXPECT_TRUE(grid.Modified);
    }
    // A comment cannot be made; the row stays as it was.
    grid.Rows.assign(1, TDepthRow {});
    boxes.Clear();
    EXPECT_FALSE(ChooseFunction(grid, 0, 0));
    EXPECT_EQ(boxes.Texts(), QStringList {"Cannot create comments (used internally)."});
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
    EXPECT_EQ(grid.Rows[0].function, -1);
    // No choice does nothing.
    boxes.Clear();
    EXPECT_TRUE(ChooseFunction(grid, 0, -1));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Edits, FunctionChoicesEmptyTheCellsOfOtherKinds)
{
    Open("DG 1765702800     12.34567 (x)\r\nHN H1\r\n");
    ChooseFunction(grid, 0, 6); // a depth row becomes a gyro azimuth
    EXPECT_EQ(boxes.Texts(), QStringList {"You must provide an angle!"});
    EXPECT_FALSE(grid.Rows[0].depth());
    EXPECT_TRUE(grid.Rows[0].utcTime());
    ChooseFunction(grid, 0, 13); // a toolface reading keeps its time only in the record
    EXPECT_FALSE(grid.Rows[0].utcTime());
    EXPECT_EQ(grid.Rows[0].time(), kT);
    boxes.Clear();
    ChooseFunction(grid, 1, 1); // "Hole name" only warns and keeps the code
    EXPECT_EQ(boxes.Texts(), QStringList {"Do not create two master hole name entries!"});
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Info"));
    EXPECT_EQ(grid.Rows[1].code, TARGET_HOLE_NAME);

    const QList<QByteArray> lines = SaveAndReopen();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("TV 1765702800      0.00000 (2025-12-14 10:00:00) (UTC 2025-12-14 09:00:00)"))
        << lines[0].constData();
    EXPECT_EQ(lines[1], QByteArray("HN H1\r"));
}

TEST_F(Edits, EveryColumnTypeRoundTripsThroughTheFile)
{
    grid.DepthFactor = FeetFactor;
    Open(":SW 1765699200 (z)\r\n"
         "HN H1\r\n"
         "DG 1765702800     12.34567 (a)\r\n"
         "PC 1765702805      1.00000 (b)\r\n"
         "CG 1765702810      1.23456 (c)\r\n"
         "WX 1765702800 7.00000 (d)\r\n"
         "NN H2\r\n"
         "DG 1751371200      2.00000 (e)\r\n");
    ASSERT_TRUE(ChangeNumber(grid, 2, ColDepth, 40.50));          // feet
    ASSERT_TRUE(ChangeTime(grid, 3, ColUtcTime, Utc(kT + 3600))); // PC becomes PE
    ASSERT_TRUE(ChangeNumber(grid, 4, ColAngle, 90.0));           // CG becomes AG
    ASSERT_TRUE(ChangeNumber(grid, 5, ColDepth, 0.0));            // a collar coordinate of 0
    ASSERT_TRUE(ChangeName(grid, 6, QStringLiteral("Nord-Ø")));
    // 2025-07-01 14:05:00 local summer time is 12:05:00 UTC.
    ASSERT_TRUE(ChangeTime(grid, 7, ColLocalTime, Utc(1751378700)));
    EXPECT_EQ(grid.Rows[7].time(), 1751371500);
    EXPECT_EQ(boxes.Texts(), QStringList {});

    const QList<QByteArray> lines = SaveAndReopen();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QByteArray(":SW 1765699200 (z)\r"));
    EXPECT_EQ(lines[2], QByteArray("DG 1765702800     12.34440 (2025-12-14 10:00:00) (UTC 2025-12-14 09:00:00)\r"));
    EXPECT_EQ(lines[3], QByteArray("PE 1765706400      1.00000 (2025-12-14 11:00:00) (UTC 2025-12-14 10:00:00)\r"));
    EXPECT_EQ(lines[4], QByteArray("AG 1765702810      1.57080 (2025-12-14 10:00:10) (UTC 2025-12-14 09:00:10)\r"));
    EXPECT_EQ(lines[5], QByteArray("WX 1765702800 0.00000 (2025-12-14 10:00:00) (UTC 2025-12-14 09:00:00)\r"));
    EXPECT_EQ(lines[6], QByteArray("NN Nord-\xc3\x98\r"));
    EXPECT_EQ(lines[7], QByteArray("DG 1751371500      2.00000 (2025-07-01 14:05:00) (UTC 2025-07-01 12:05:00)\r"));
    // The new read shows the edits.
    EXPECT_DOUBLE_EQ(*grid.Rows[2].depth(), 40.50);
    EXPECT_EQ(grid.Rows[3].code, TARGET_PAUSE_STOP);
    EXPECT_DOUBLE_EQ(*grid.Rows[4].angle(), 90.0);
    EXPECT_EQ(NameText(*grid.Name(grid.Rows[6])), QStringLiteral("Nord-Ø"));
    EXPECT_EQ(*grid.Rows[7].localTime() - *grid.Rows[7].utcTime(), 7200);
}

TEST_F(Edits, TimeColumnsConvertIntoEachOther)
{
    // Stopwatch zero 10:00:00 UTC; 01:30:00 on the stopwatch is 11:30:00 UTC that day.
    Open(":SW 1765706400 (z)\r\nDG 1765702800 1.0 (a)\r\nAU 1765702800 1.0 (b)\r\n");
    EXPECT_EQ(grid.Rows[1].stopwatch(), Utc(StopwatchBase - 3600)); // an hour before the zero: 23:00:00
    ASSERT_TRUE(ChangeTime(grid, 1, ColStopwatch, Utc(StopwatchBase + 5400)));
    EXPECT_EQ(grid.Rows[1].time(), 1765706400 + 5400);
    EXPECT_EQ(grid.Rows[1].utcTime(), Utc(1765706400 + 5400));
    EXPECT_EQ(grid.Rows[1].localTime(), Utc(1765706400 + 5400 + 3600));
    // 10 s before the zero shows 23:59:50.
    ASSERT_TRUE(ChangeTime(grid, 1, ColUtcTime, Utc(1765706390)));
    EXPECT_EQ(grid.Rows[1].stopwatch(), Utc(StopwatchBase - 10));
    EXPECT_EQ(grid.Rows[1].localTime(), Utc(1765706390 + 3600));

    // Readings keep to the 5-second clock; a known azimuth does not need to.
    boxes.Clear();
    const std::optional<int64_t> before = grid.Rows[1].time();
    EXPECT_FALSE(ChangeTime(grid, 1, ColLocalTime, Utc(kT + 3)));
    EXPECT_EQ(boxes.Texts(), QStringList {"Time must be a multiple of 5 seconds."});
    EXPECT_EQ(grid.Rows[1].time(), before);
    grid.Modified = false;
    EXPECT_TRUE(ChangeTime(grid, 2, ColLocalTime, Utc(kT + 3)));
    EXPECT_EQ(grid.Rows[2].time(), kT + 3 - 3600);
    EXPECT_TRUE(grid.Modified);
}

TEST_F(Edits, NamesCannotCarryLineBreaks)
{
    Open("HN H1\r\nNN H2\r\n");
    for (const QString &name : {QStringLiteral("H3\r\nDG 1 99"), QStringLiteral("H3\tx"), QStringLiteral("H3\x7f")}) {
        boxes.Clear();
        EXPECT_FALSE(ChangeName(grid, 1, name));
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
        EXPECT_EQ(grid.Name(grid.Rows[1]), QByteArray("H2"));
    }
    EXPECT_FALSE(grid.Modified);
    boxes.Clear();
    EXPECT_TRUE(ChangeName(grid, 0, QStringLiteral("H0")));
    EXPECT_EQ(boxes.Texts(),
              QStringList {"You should not change master hole name. This can create problems for processing software."});
    EXPECT_EQ(SaveAndReopen()[0], QByteArray("HN H0\r"));
}

TEST_F(Edits, InsertedRowsAreWrittenOnlyOnceTheyHaveAFunction)
{
    Open("HN H1\r\n:SN X\r\nDG 1765702800 1.0 (a)\r\n");
    boxes.Clear();
    InsertAbove(grid, {});
    EXPECT_EQ(boxes.Texts(), QStringList {"Must select a cell or range of cells"});
    // Rows 0 to 2 selected, one of them hidden: two rows above, two below.
    InsertAbove(grid, {0, 1, 2});
    EXPECT_EQ(grid.Rows.size(), 5u);
    InsertBelow(grid, {3, 4}); // a selection reaching the last row adds one at the end
    EXPECT_EQ(grid.Rows.size(), 6u);
    InsertBelow(grid, {2, 3}); // elsewhere as many as it shows
    EXPECT_EQ(grid.Rows.size(), 7u);
    EXPECT_TRUE(grid.Modified);
    // Rows: new, new, HN, :SN, new, DG, new
    ASSERT_FALSE(grid.Rows[4].hasLine());
    boxes.Clear();
    ChooseFunction(grid, 4, 3);
    EXPECT_EQ(boxes.Texts(), (QStringList {"You must provide a time!", "You must provide a depth!"}));
    boxes.Clear();
    const QList<QByteArray> lines = SaveAndReopen();
    EXPECT_EQ(boxes.Texts(), QStringList(3, QStringLiteral("Found TARGET_IGNORE code?")));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QByteArray("DG          0      0.00000 (1970-01-01 01:00:00) (UTC 1970-01-01 00:00:00)\r"));
}

TEST_F(Edits, DeletionAsksAndSparesHiddenRows)
{
    Open("HN H1\r\n:SN X\r\nDG 1765702800 1.0 (a)\r\nDG 1765702805 2.0 (b)\r\n");
    boxes.Answer(platform::MessageButton::No);
    EXPECT_FALSE(DeleteSelected(grid, {0, 1, 2}));
    EXPECT_EQ(boxes.Last().text,
              QStringLiteral("Are you sure you want to delete these 2 rows (station 1, station 2)? Deletion "
                             "cannot be undone."));
    EXPECT_EQ(boxes.Last().defaultButton, platform::MessageButton::No);
    EXPECT_EQ(grid.Rows.size(), 4u);
    EXPECT_FALSE(grid.Modified);
    boxes.Answer(platform::MessageButton::Yes);
    EXPECT_TRUE(DeleteSelected(grid, {0, 1, 2}));
    ASSERT_EQ(grid.Rows.size(), 2u);
    EXPECT_EQ(grid.Rows[0].codeText, QByteArray(":SN"));
    EXPECT_TRUE(grid.Modified);
    boxes.Answer(platform::MessageButton::Yes);
    EXPECT_TRUE(DeleteSelected(grid, {1}));
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Are you sure you wnat to delete this row (station 3)? Deletion cannot be "
                                                   "undone."));
    EXPECT_EQ(SaveAndReopen(), QList<QByteArray> {":SN X\r"});
}

TEST_F(Edits, EmptiedCellsStayEmptyUntilSetAgain)
{
    Open("NN H2\r\nDG 1765702800     12.34567 (x)\r\n");
    // A name read from the file, emptied by a choice, is gone: the file's
    // line does not bring it back.
    ChooseFunction(grid, 0, 3);
    EXPECT_FALSE(grid.Name(grid.Rows[0]));
    boxes.Clear();
    ChooseFunction(grid, 0, 2);
    EXPECT_EQ(boxes.Texts(), QStringList {"You must provide a name!"});
    ASSERT_TRUE(ChangeName(grid, 0, QStringLiteral("H3")));
    EXPECT_EQ(grid.Name(grid.Rows[0]), QByteArray("H3"));
    // A depth emptied is empty, not 0; set again to 0 it holds 0, and the
    // value read from the file is not written in its place.
    ChooseFunction(grid, 1, 6);
    EXPECT_FALSE(grid.Rows[1].depth());
    ASSERT_TRUE(ChangeNumber(grid, 1, ColAngle, 0.0));
    EXPECT_EQ(grid.Rows[1].angle(), 0.0);
    boxes.Clear();
    ChooseFunction(grid, 1, 3);
    EXPECT_EQ(boxes.Texts(), QStringList {"You must provide a depth!"});
    EXPECT_FALSE(grid.Rows[1].angle());
    ASSERT_TRUE(ChangeNumber(grid, 1, ColDepth, 0.0));
    EXPECT_EQ(grid.Rows[1].depth(), 0.0);

    EXPECT_EQ(SaveAndReopen(),
              (QList<QByteArray> {"NN H3\r",
                                  "DG 1765702800      0.00000 (2025-12-14 10:00:00) (UTC 2025-12-14 09:00:00)\r"}));
}

TEST_F(Edits, AnEditedRowIsWrittenAnewAndTheRowsAroundItAsRead)
{
    // LF and CR LF ends, odd spacing, a comment, no last line end.
    const QByteArray head = "HN  H1 \nDG 1765702800   1.5   (odd)\n";
    const QByteArray tail = "; note\nDG 1765702810 3.0";
    const QByteArray fresh = "DG 1765702805      4.50000 (2025-12-14 10:00:05) (UTC 2025-12-14 09:00:05)\r\n";
    const struct {
        int row;
        QByteArray expected;
    } cases[] = {
        {2, head + fresh + tail},
        // The last line, read without a line end, is written with one.
        {4, head + "DG 1765702805 2.0 (b)\r\n; note\n"
                + "DG 1765702810      4.50000 (2025-12-14 10:00:10) (UTC 2025-12-14 09:00:10)\r\n"},
    };
    for (const auto &c : cases) {
        Open(head + "DG 1765702805 2.0 (b)\r\n" + tail);
        ASSERT_TRUE(ChangeNumber(grid, c.row, ColDepth, 4.5));
        TBackupSave save;
        ASSERT_TRUE(SaveDepthGrid(grid, path(), save));
        EXPECT_EQ(ReadAll(path()), c.expected) << c.row;
    }
    // A row added after a last line without a line end starts a line of its own.
    Open(head + tail);
    InsertBelow(grid, {3});
    ChooseFunction(grid, 4, 3);
    ASSERT_TRUE(ChangeTime(grid, 4, ColUtcTime, Utc(kT + 5)));
    ASSERT_TRUE(ChangeNumber(grid, 4, ColDepth, 4.5));
    TBackupSave save;
    ASSERT_TRUE(SaveDepthGrid(grid, path(), save));
    EXPECT_EQ(ReadAll(path()), head + tail + "\r\n" + fresh);
}

TEST_F(Edits, AReadIntoTheSameGridShowsOnlyTheNewFile)
{
    const QByteArray first = ":SN QX1\r\nHN LONGHOLE-1\r\nDG 1765702800 1.0 (a)\r\n; a long note on the first file\r\n";
    const QByteArray second = "NN H2\nDG 1765702805 2.5";
    Open(first);
    ASSERT_TRUE(ChangeName(grid, 1, QStringLiteral("EDITED")));
    Open(second);
    ASSERT_EQ(grid.Rows.size(), 2u);
    EXPECT_FALSE(grid.Modified);
    EXPECT_EQ(grid.Name(grid.Rows[0]), QByteArray("H2"));
    EXPECT_EQ(grid.Line(grid.Rows[1]), QByteArray("DG 1765702805 2.5"));
    EXPECT_EQ(grid.Rows[1].depth(), 2.5);
    EXPECT_EQ(FormatDepthGrid(grid), second);
    Open(first);
    EXPECT_EQ(grid.Name(grid.Rows[1]), QByteArray("LONGHOLE-1"));
    EXPECT_EQ(grid.Text(grid.Rows[3]), QByteArray("; a long note on the first file"));
    EXPECT_EQ(FormatDepthGrid(grid), first);
}

TEST_F(Edits, AValueTheProcessingWouldRefuseIsRefusedWithItsReasonAndTheEdgesAreWrittenAsTyped)
{
    // Rows of each kind of value; what is typed (display units) and, when the
    // processing would refuse the line, the box said and the cell kept.
    Open("HN H1\r\n"
         "DG 1765702800     12.00000 (a)\r\n"
         "AS 1765702805      1.00000 (b)\r\n"
         "MD 1765702800      0.10000 (c)\r\n"
         "WX 1765702800 7.00000 (d)\r\n"
         "WZ 1765702800 7.00000 (e)\r\n"
         "TV 1765702800      0.50000 (f)\r\n");
    const struct {
        int row, column;
        double typed;
        double angleFactor, depthFactor;
        QString refusal; // empty: taken
        QByteArray written; // the value as the line then holds it
    } cases[] = {
        {1, ColDepth, 25000, DegreeFactor, 1, "Depth 25000 refused: depth of 20000 m or more.", "12.00000"},
        {1, ColDepth, 65616.8, DegreeFactor, FeetFactor, "Depth 65616.8 refused: depth of 20000 m or more.",
         "12.00000"},
        {1, ColDepth, 19999.999, DegreeFactor, 1, {}, "19999.99900"},
        {1, ColDepth, 65616.79, DegreeFactor, FeetFactor, {}, "19999.99759"},
        {2, ColAngle, 360, DegreeFactor, 1, {}, "6.28319"},
        {2, ColAngle, 400, GonFactor, 1, {}, "6.28319"},
        {2, ColAngle, 359.99999, DegreeFactor, 1, {}, "6.28319"},
        {2, ColAngle, -180, DegreeFactor, 1, {}, "-3.14159"},
        {2, ColAngle, 361, DegreeFactor, 1,
         "Angle 361 refused: azimuth beyond one turn either way (6.28319 rad).", "-3.14159"},
        {3, ColAngle, 400.01, GonFactor, 1,
         "Angle 400.01 refused: declination beyond one turn either way (6.28319 rad).", "0.10000"},
        {3, ColAngle, -360, DegreeFactor, 1, {}, "-6.28319"},
        {4, ColDepth, 1e8, DegreeFactor, 1, {}, "100000000.00000"},
        {4, ColDepth, -1.0000001e8, DegreeFactor, 1,
         "Depth -100000010 refused: easting beyond 100000 km either way.", "100000000.00000"},
        {5, ColDepth, -100000, DegreeFactor, 1, {}, "-100000.00000"},
        {6, ColAngle, -450, DegreeFactor, 1, {}, "-7.85398"},
        {6, ColAngle, 721, DegreeFactor, 1,
         "Angle 721 refused: toolface offset beyond two turns either way (12.56637 rad).", "-7.85398"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.typed));
        grid.AngleFactor = c.angleFactor;
        grid.DepthFactor = c.depthFactor;
        boxes.Clear();
        EXPECT_EQ(ChangeNumber(grid, c.row, c.column, c.typed), c.refusal.isEmpty());
        EXPECT_EQ(boxes.Texts(), c.refusal.isEmpty() ? QStringList {} : QStringList {c.refusal});
        const QByteArray line = FormatGridRow(grid, grid.Rows[size_t(c.row)]);
        EXPECT_EQ(line.simplified().split(' ').value(2), c.written) << line.constData();
    }

    // A kind of record chosen for a row whose value it cannot carry is
    // refused the same way: the row stays an easting.
    grid.AngleFactor = DegreeFactor;
    grid.DepthFactor = 1;
    ASSERT_TRUE(ChangeNumber(grid, 4, ColDepth, 25000));
    boxes.Clear();
    EXPECT_FALSE(ChooseFunction(grid, 4, 3));
    EXPECT_EQ(boxes.Texts(), QStringList {"Depth 25000 refused: depth of 20000 m or more."});
    EXPECT_EQ(grid.Rows[4].code, TARGET_EASTING);
    EXPECT_EQ(*grid.Rows[4].depth(), 25000);
}
