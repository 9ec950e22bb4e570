// The spreadsheet export: workbooks written by our BIFF8 writer read back
// with libfreexl (through platform::ReadXlsWorkbook).
#include "GridFixture.h"

#include "brantholm/core/results/Resultfiles.h"
#include "platform/ScriptedMessageService.h"
#include "platform/XlsWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace results_test;
using platform::XlsCell;
using platform::XlsSheet;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Scans every cell of the sheet in order and returns the first one at the given row and column, or
// nullptr when none is there; the tests rely on nullptr to prove that a cell was not written.
const XlsCell *CellAt(const XlsSheet &sheet, int row, int column)
{
    for (const XlsCell &cell : sheet.Cells)
        if (cell.Row == row && cell.Column == column)
            return &cell;
    return nullptr;
}

// Gives an empty string both when the cell is missing and when it holds a number, so a text check
// against a missing or numeric cell fails instead of crashing.
QString TextAt(const XlsSheet &sheet, int row, int column)
{
    const XlsCell *cell = CellAt(sheet, row, column);
    return cell && std::holds_alternative<QString>(cell->Value) ? std::get<QString>(cell->Value) : QString();
}

// Gives NaN when the cell is missing or holds text; NaN compares unequal to every number, so an
// EXPECT_EQ against a missing cell fails.
double NumberAt(const XlsSheet &sheet, int row, int column)
{
    const XlsCell *cell = CellAt(sheet, row, column);
    return cell && std::holds_alternative<double>(cell->Value) ? std::get<double>(cell->Value) : std::nan("");
}

// A read failure is recorded as a non-fatal failure with the reader's message, and the vector is
// returned as the reader left it, so callers check the sheet count before indexing.
std::vector<XlsSheet> ReadBack(const QString &path)
{
    std::vector<XlsSheet> sheets;
    QString error;
    EXPECT_TRUE(platform::ReadXlsWorkbook(path, sheets, &error)) << error.toStdString();
    return sheets;
}

} // namespace

TEST(XlsWriter, WorkbooksOfManyShapesReadBack)
{
    TempDir dir;
    // Small (in the mini stream), and large enough for several allocation-table sectors.
    for (int rows : {1, 40, 4000}) {
        XlsSheet numbers{QStringLiteral("Numbers"), {}};
        // A sheet name with non-ASCII characters, checking that names survive the round trip
        // exactly.
        XlsSheet texts{QStringLiteral("Tëxts ✓"), {}};
        for (int r = 0; r < rows; ++r) {
            numbers.Cells.push_back({r, 0, r * 0.5});
            numbers.Cells.push_back({r, 3, -1e10 + r});
            texts.Cells.push_back({r, 1, QStringLiteral("Zeile %1 – Ä").arg(r)});
        }
        const QByteArray bytes = platform::BuildXlsWorkbook({numbers, texts});
        ASSERT_FALSE(bytes.isEmpty());
        // The built workbook must be a whole number of 512-byte sectors.
        EXPECT_EQ(bytes.size() % 512, 0);
        dir.write("book.xls", bytes);
        const std::vector<XlsSheet> back = ReadBack(dir.file("book.xls"));
        ASSERT_EQ(back.size(), 2u) << rows;
        EXPECT_EQ(back[0].Name, "Numbers");
        EXPECT_EQ(back[1].Name, QStringLiteral("Tëxts ✓"));
        EXPECT_EQ(back[0].Cells.size(), numbers.Cells.size());
        // Only the last row is checked, e.g. with 40 rows, row 39 must read 19.5 in column 0 and
        // -1e10 + 39 in column 3.
        EXPECT_EQ(NumberAt(back[0], rows - 1, 0), (rows - 1) * 0.5);
        EXPECT_EQ(NumberAt(back[0], rows - 1, 3), -1e10 + rows - 1);
        EXPECT_EQ(TextAt(back[1], rows - 1, 1), QStringLiteral("Zeile %1 – Ä").arg(rows - 1));
    }
    QString error;
    // A sheet name with a slash, a row of 70000 and an empty sheet list must each make the build
    // fail and return no bytes.
    EXPECT_TRUE(platform::BuildXlsWorkbook({XlsSheet{QStringLiteral("a/b"), {}}}, &error).isEmpty());
    EXPECT_TRUE(platform::BuildXlsWorkbook({XlsSheet{QStringLiteral("S"), {{70000, 0, 1.0}}}}, &error).isEmpty());
    EXPECT_TRUE(platform::BuildXlsWorkbook({}, &error).isEmpty());
    const QString longText(400, QLatin1Char('x'));
    // Built without an error string and written unchecked: a 400-character text is not refused but
    // cut to XLS_MAX_TEXT characters.
    dir.write("long.xls", platform::BuildXlsWorkbook({XlsSheet{QStringLiteral("S"), {{0, 0, longText}}}}));
    EXPECT_EQ(TextAt(ReadBack(dir.file("long.xls"))[0], 0, 0), longText.left(platform::XLS_MAX_TEXT));
}

TEST(ExcelExport, VisibleGridGoesIntoGyroDataFirst)
{
    TempDir dir;
    GridSetup g;
    std::vector<ResultType> stations = {Station(0, 1.5, Tangent(0.1, 0.2)), Station(1, 5, Tangent(0.1, 0.2), TARGET_PAUSE_START),
                                        Station(2, 10.25, Tangent(0.1, 0.2))};
    const int hole = g.Data.AddHole("Hole/7", stations);
    TResultGrid grid = g.Build(hole);
    grid.vSetColumnDisplay(GROUP_BASIC | GROUP_TIME | GROUP_MAGNETIC, 3.8); // pause rows hidden
    // The slash in the hole name becomes an underscore: "Hole/7" gives Hole_7.xls in the given
    // folder.
    const QString file = DefaultExcelFileName(dir.path(), "Hole/7");
    EXPECT_EQ(file, dir.file("Hole_7.xls"));
    EXPECT_EQ(ExportExcel(grid, file, true), 0);
    const std::vector<XlsSheet> back = ReadBack(file);
    ASSERT_EQ(back.size(), 1u);
    const XlsSheet &sheet = back[0];
    EXPECT_EQ(sheet.Name, "Gyro Data");
    // Twelve header texts in this order; the check after the loop proves no thirteenth column was
    // written.
    const std::vector<QString> header = {"Station", "Time stamp UTC", "Depth", "Dip", "Gyro Az", "Mag Az", "East",
                                         "North", "Elev.", "Mag-TF", "Field", "Mag Dip"};
    for (size_t c = 0; c < header.size(); ++c)
        EXPECT_EQ(TextAt(sheet, 0, static_cast<int>(c)), header[c]) << c;
    EXPECT_EQ(CellAt(sheet, 0, static_cast<int>(header.size())), nullptr);
    EXPECT_EQ(NumberAt(sheet, 1, 0), 1);
    EXPECT_EQ(TextAt(sheet, 1, 1), Cell(grid, 0, COL_TIME));
    EXPECT_EQ(NumberAt(sheet, 1, 2), 1.5);
    // Station numbers start at 1, so after the hidden pause row the second data row holds station
    // 3, not 2.
    EXPECT_EQ(NumberAt(sheet, 2, 0), 3); // the pause row is not exported
    EXPECT_EQ(NumberAt(sheet, 2, 2), 10.25);
    // Row 2 column 10 must hold 51234 exactly.
    EXPECT_EQ(NumberAt(sheet, 2, 10), 51234);
    // Only two data rows follow the header.
    EXPECT_EQ(CellAt(sheet, 3, 0), nullptr);
}

TEST(ExcelExport, ExistingWorkbookKeepsItsOtherSheets)
{
    TempDir dir;
    const QString file = dir.file("book.xls");
    XlsSheet notes{QStringLiteral("Notes"), {{0, 0, QStringLiteral("Client")}, {0, 1, 42.5}, {3, 2, QStringLiteral("x")}}};
    XlsSheet old{QStringLiteral("Gyro Data"), {}};
    // The old "Gyro Data" sheet holds 500 cells in column 5, far more rows than the new export
    // writes.
    for (int r = 0; r < 500; ++r)
        old.Cells.push_back({r, 5, 1.0});
    XlsSheet last{QStringLiteral("Plan"), {{1, 1, -7.0}}};
    // The sheet order Notes, Gyro Data, Plan must survive the export, with the new data at index
    // 1.
    dir.write("book.xls", platform::BuildXlsWorkbook({notes, old, last}));

    GridSetup g;
    const TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 2, Tangent(0, 0))}));
    EXPECT_EQ(ExportExcel(grid, file, true), 0);
    const std::vector<XlsSheet> back = ReadBack(file);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Name, "Notes");
    EXPECT_EQ(TextAt(back[0], 0, 0), "Client");
    EXPECT_EQ(NumberAt(back[0], 0, 1), 42.5);
    EXPECT_EQ(TextAt(back[0], 3, 2), "x");
    EXPECT_EQ(back[1].Name, "Gyro Data");
    EXPECT_EQ(TextAt(back[1], 0, 0), "Station");
    // Row 100 would still hold 1.0 if the old sheet were overwritten cell by cell.
    EXPECT_EQ(CellAt(back[1], 100, 5), nullptr); // cleared before filling
    EXPECT_EQ(back[2].Name, "Plan");
    EXPECT_EQ(NumberAt(back[2], 1, 1), -7.0);
}

TEST(ExcelExport, UnreadableExistingFileIsLeftAlone)
{
    TempDir dir;
    dir.write("book.xls", "not a workbook");
    GridSetup g;
    const TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 2, Tangent(0, 0))}));
    platform::ScriptedMessageService boxes;
    // With the third argument false, an unreadable existing file gives 2, one message box and
    // unchanged bytes.
    EXPECT_EQ(ExportExcel(grid, dir.file("book.xls"), false), 2);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(dir.read("book.xls"), "not a workbook");
    // A path in a folder that does not exist gives 3.
    EXPECT_EQ(ExportExcel(grid, dir.file("no folder/book.xls"), true), 3);
}

TEST(GridImage, CellListLandsInTheDataFolder)
{
    TempDir dir;
    GridSetup g;
    const TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 2, Tangent(0, 0))}));
    EXPECT_EQ(ExportGridImage(grid, dir.path(), true), 0);
    const QByteArray bytes = ReadAll(dir.file("_GridImage"));
    // The file begins with a UTF-16 byte-order mark; the remaining bytes are read as UTF-16 code
    // units, so their count is half the bytes after the mark.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    // Each line is row, tab, column, tab, cell text, CRLF, with the header row's cells first.
    EXPECT_TRUE(text.startsWith("0\t0\tStation\r\n0\t1\tTime stamp UTC\r\n"));
    // Row 1 column 0 holds the station number 1, followed by row 1 column 1.
    EXPECT_TRUE(text.contains("\r\n1\t0\t1\r\n1\t1\t"));
}
