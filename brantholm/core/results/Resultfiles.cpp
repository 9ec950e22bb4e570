/*
 * Turns a result grid into the bytes of its two result files and its exports, and hands them to
 * the file layer. BuildResultText and BuildResultCsv walk every row and every exported column
 * through CellPieces, which formats a cell once for the fixed-width text and once for the
 * tab-separated file. SaveResultFiles first repairs a pair left by an interrupted save, asks
 * before overwriting, then commits both buffers together and keeps grid.Saved in step with the
 * outcome. ExportExcel gathers only the grid's visible rows and columns into one sheet, merging
 * into an existing workbook when there is one, and ExportGridImage lists each non-empty cell with
 * its row and column.
 */
#include "brantholm/core/results/Resultfiles.h"

#include "brantholm/core/data/Holefilenames.h"
#include "brantholm/core/results/Printformat.h"
#include "brantholm/core/results/Resultcolumns.h"
#include "brantholm/core/results/Resultgrid.h"
#include "lib/common/Dialogs.h"
#include "platform/InputFile.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const QString kExcelSheet = QStringLiteral("Gyro Data");

bool IsExported(int column)
{
    return !IsAlwaysHiddenColumn(column);
}

QByteArray Latin(const QString &format)
{
    return format.toLatin1();
}

// The precision digit of a print format ("%9.2lf " gives 2): the character
// before the first "lf"; 0 when there is none.
int FormulaDigits(const QString &format)
{
    const qsizetype lf = format.indexOf(QStringLiteral("lf"));
    if (lf < 1)
        return 0;
    return format[lf - 1].unicode() - '0';
}

QByteArray FormulaPiece(double x, int digits)
{
    static const char *const kFormulas[] = {"%.0lf\t", "=%.0lf/10\t", "=%.0lf/100\t", "=%.0lf/1000\t",
                                            "=%.0lf/10000\t"};
    // Writes the value scaled to an integer over a power of ten: 12.34 with 2 digits becomes
    // "=1234/100", and 0 digits writes the rounded integer with no formula. Digit counts outside 0
    // to 4 fall back to a divisor of 100000.
    if (digits >= 0 && digits <= 4)
        return PrintDouble(kFormulas[digits], digits == 0 ? x : x * std::pow(10.0, digits));
    return PrintDouble("=%.0lf/100000\t", x * 100000.0);
}

// The two pieces of one cell.
struct Pieces {
    QByteArray Text; // 8-bit
    QByteArray Csv;  // 8-bit, converted to UTF-16 with the line
};

Pieces CellPieces(const TResultCell &cell, int column, const QString &printFormat)
{
    // The cell text is converted to the 8-bit code page once, and the text branches below reuse
    // it.
    const QByteArray text = platform::ToCp1252(cell.Text);
    const QByteArray format = Latin(printFormat);
    // Branch order matters. An integral station number takes the integer path, for example 12 with
    // "%9lu " gives seven spaces, "12" and a space. A fractional or non-number station falls
    // through to the last branch as text. Time and method are always text, even when numeric. Any
    // other number uses its column's format and a CSV formula.
    if (column == COL_STATION && cell.IsNumber() && std::floor(cell.Value) == cell.Value)
        return {PrintInteger(format.constData(), static_cast<int64_t>(cell.Value)),
                PrintInteger("%i\t", static_cast<int64_t>(cell.Value))};
    if (column == COL_TIME || column == COL_METHOD)
        return {PrintText(format.constData(), text), text + '\t'};
    if (column != COL_STATION && cell.IsNumber())
        return {PrintDouble(format.constData(), cell.Value), FormulaPiece(cell.Value, FormulaDigits(printFormat))};
    // A non-number in a numeric column, such as an empty cell, becomes right-aligned text at least
    // nine wide.
    return {PrintText("%9s ", text), text + '\t'};
}

QByteArray Utf16Le(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        // Each UTF-16 code unit is written low byte first. Characters outside the basic plane pass
        // through as their two surrogate units.
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// 8-bit text of the code page as UTF-16LE.
QByteArray Utf16(const QByteArray &eightBit)
{
    return Utf16Le(platform::FromCp1252(eightBit));
}

} // namespace

void vSetResultFileNames(TResultGrid &grid, const QString &dataDirectory, const QString &holeName)
{
    grid.TxtFileName = ResultFilePath(dataDirectory, holeName, QStringLiteral(".txt"));
    grid.CsvFileName = ResultFilePath(dataDirectory, holeName, QStringLiteral(".csv"));
}

QByteArray BuildResultText(const TResultGrid &grid, const TResultColumns &columns)
{
    QByteArray out;
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
        if (IsExported(c))
            out += PrintText(c == COL_TIME ? "%19s " : "%9s ", platform::ToCp1252(columns.ColumnTitles[c]));
    out += "\r\n";
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
            if (IsExported(c))
                out += CellPieces(grid.Row(r).Cells[static_cast<size_t>(c)], c, columns.ColumnPrintFormats[c]).Text;
        out += "\r\n";
    }
    return out;
}

QByteArray BuildResultCsv(const TResultGrid &grid, const TResultColumns &columns)
{
    QByteArray line;
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
        if (IsExported(c))
            line += platform::ToCp1252(QString(columns.ColumnTitles[c]).replace(QLatin1Char(' '), QLatin1Char('_'))) +
                    '\t';
    // The byte-order mark is added raw, once, before the lines. Each line is then converted from
    // the code page to UTF-16LE on its own.
    QByteArray out("\xFF\xFE", 2);
    out += Utf16(line + '\n');
    for (int r = 0; r < grid.RowCount(); ++r) {
        line.clear();
        for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
            if (IsExported(c))
                line += CellPieces(grid.Row(r).Cells[static_cast<size_t>(c)], c, columns.ColumnPrintFormats[c]).Csv;
        out += Utf16(line + '\n');
    }
    return out;
}

int SaveResultFiles(TResultGrid &grid, const TResultColumns &columns, bool quiet)
{
    try {
        // A batch run waits for another save in the folder; a window does
        // not (it would stop answering) and says so instead.
        const bool wait = quiet;
        QStringList setAside;
        // Reports each file that RepairResultPair or CommitResultPair set aside, then empties the
        // list so that the second call reports only its own files.
        const auto tellSetAside = [&] {
            for (const QString &aside : setAside)
                ShowWarning(QStringLiteral("The earlier result data file ") + grid.CsvFileName +
                                QStringLiteral(" left by an interrupted save is kept as ") + aside,
                            quiet);
            setAside.clear();
        };
        // The repair runs before the overwrite question, so a half-finished earlier save is
        // settled even when the user then declines.
        RepairResultPair(grid.TxtFileName, grid.CsvFileName, &setAside, wait);
        tellSetAside();
        // Only the text file's existence is checked. A CSV that exists on its own is replaced
        // without asking.
        if (platform::FileExists(grid.TxtFileName) &&
            !ConfirmYesNo(QStringLiteral("Output data file ") + grid.TxtFileName +
                              QStringLiteral(" already exists. OK to overwrite?"),
                          nullptr, QString(), quiet, quiet)) {
            ShowInformation(QStringLiteral("Data not saved!"), nullptr, QString(), quiet);
            return SAVE_DECLINED;
        }
        // Saved is cleared before writing, so any failure, including the exception path, leaves
        // the grid marked unsaved.
        grid.Saved = false;
        QString failedPath;
        QString reason;
        // Both buffers are built completely before the commit starts, so an exception while
        // formatting writes nothing.
        const int committed = CommitResultPair(grid.TxtFileName, BuildResultText(grid, columns), grid.CsvFileName,
                                               BuildResultCsv(grid, columns), &failedPath, &reason, {}, wait,
                                               &setAside);
        tellSetAside();
        // An open failure names the single file in failedPath. Other failures name both files,
        // because the pair is committed together.
        if (committed == SAVE_OPEN_FAILED) {
            ShowErrorAt(QStringLiteral("Could not open result data file ") + failedPath + QStringLiteral(": ") +
                            reason,
                        QStringLiteral(__FILE_NAME__), __LINE__, quiet);
            return SAVE_OPEN_FAILED;
        }
        if (committed != SAVE_OK) {
            ShowErrorAt(QStringLiteral("Error writing to result data file ") + grid.TxtFileName +
                            QStringLiteral(" or ") + grid.CsvFileName + QStringLiteral(": ") + reason,
                        QStringLiteral(__FILE_NAME__), __LINE__, quiet);
            return SAVE_WRITE_FAILED;
        }
        grid.Saved = true;
        return SAVE_OK;
    }
    // On an exception the grid stays unsaved and -1 is returned.
    VORTREL_CATCH("TGridForm", grid.Saved = false; return -1)
}

int SaveAllResultFiles(std::span<TResultGrid *const> grids, const TResultColumns &columns, bool quiet)
{
    // A declined overwrite is not counted as a failure. One failing hole sets the exit code, but
    // the loop still saves the remaining grids.
    int status = 0;
    for (TResultGrid *grid : grids) {
        const int result = SaveResultFiles(*grid, columns, quiet);
        if (result != SAVE_OK && result != SAVE_DECLINED)
            status = EXIT_RESULTS_NOT_SAVED;
    }
    return status;
}

QString DefaultExcelFileName(const QString &dataDirectory, const QString &holeName)
{
    return ResultFilePath(dataDirectory, holeName, QStringLiteral(".xls"));
}

int ExportExcel(const TResultGrid &grid, const QString &fileName, bool quiet, QString *refusal)
{
    try {
        QString error;
        QByteArray existing;
        // merge is decided once here and governs both the load below and the choice between
        // merging and building a new workbook.
        const bool merge = platform::FileExists(fileName);
        if (merge) {
            // A named pipe or a device chosen as the workbook is never read.
            QFile file(fileName);
            QString reason;
            bool loaded = false;
            if (OpenInputFile(file, WORKBOOK_FILE, &reason))
                loaded = platform::LoadXlsWorkbook(file, fileName, existing, &error);
            else
                error = QStringLiteral("Not a readable workbook: ") + fileName + QStringLiteral(": ") + reason;
            // An unopenable file and an unparsable workbook both end here with SAVE_OPEN_FAILED,
            // before any cell is gathered and without touching the file.
            if (!loaded) {
                ShowErrorAt(error, QStringLiteral(__FILE_NAME__), __LINE__, quiet);
                return SAVE_OPEN_FAILED;
            }
        }
        platform::XlsSheet sheet{kExcelSheet, {}};
        int sheetColumn = 0;
        for (int c = 0; c < RESULT_COLUMN_COUNT; ++c) {
            // Hidden columns are skipped without a gap: sheetColumn advances only for shown
            // columns, so the third visible column lands in sheet column 2.
            if (grid.ColumnHidden(c))
                continue;
            sheet.Cells.push_back({0, sheetColumn, grid.HeaderText(c)});
            int sheetRow = 1;
            for (int r = 0; r < grid.RowCount(); ++r) {
                if (grid.RowHidden(r))
                    continue;
                const TResultCell &cell = grid.Row(r).Cells[static_cast<size_t>(c)];
                if (cell.IsNumber())
                    sheet.Cells.push_back({sheetRow, sheetColumn, cell.Value});
                else if (!cell.Text.isEmpty())
                    sheet.Cells.push_back({sheetRow, sheetColumn, cell.Text});
                // Advances for every visible row, even when the cell was empty and nothing was
                // pushed, so a grid row keeps the same sheet row in every column.
                ++sheetRow;
            }
            ++sheetColumn;
        }
        QByteArray bytes;
        if (merge) {
            QString reason;
            bytes = platform::MergeXlsSheet(existing, sheet, &reason);
            // An empty result means the merge was refused. Nothing has been written to the file at
            // this point.
            if (bytes.isEmpty()) {
                // The workbook stays as it is; the caller may offer a new file.
                const QString text = QStringLiteral("The results were not written into ") + fileName +
                                     QStringLiteral(": its other sheets could not be kept exactly, since ") + reason +
                                     QStringLiteral(".");
                if (refusal)
                    *refusal = text;
                else
                    ShowErrorAt(text, QStringLiteral(__FILE_NAME__), __LINE__, quiet);
                return SAVE_MERGE_REFUSED;
            }
        } else {
            bytes = platform::BuildXlsWorkbook({sheet}, &error);
        }
        // The whole workbook is handed to ReplaceFile at once. A failed build shows up here as
        // empty bytes, with the error set by BuildXlsWorkbook.
        if (bytes.isEmpty() || !platform::ReplaceFile(fileName, bytes, &error)) {
            ShowErrorAt(QStringLiteral("Could not export to ") + fileName + QStringLiteral(": ") + error,
                        QStringLiteral(__FILE_NAME__), __LINE__, quiet);
            return SAVE_WRITE_FAILED;
        }
        return SAVE_OK;
    }
    VORTREL_CATCH("TGridForm", return -1)
}

int ExportGridImage(const TResultGrid &grid, const QString &dataDirectory, bool quiet)
{
    try {
        QString text;
        // Empty cells are left out. Row 0 is the header, and grid row r is listed as r + 1.
        auto add = [&text](int row, int column, const QString &cell) {
            if (!cell.isEmpty())
                text += QStringLiteral("%1\t%2\t%3\r\n").arg(row).arg(column).arg(cell);
        };
        // Unlike the result files, every column is listed, hidden and debug columns included,
        // under the grid's own column numbers.
        for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
            add(0, c, grid.HeaderText(c));
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
                add(r + 1, c, grid.Row(r).Cells[static_cast<size_t>(c)].Text);
        const QByteArray bytes = QByteArray("\xFF\xFE", 2) + Utf16Le(text);
        const QString path = ResultFilePath(dataDirectory, QStringLiteral("_GridImage"), QString());
        QString error;
        // An empty path from ResultFilePath is reported as a write failure, without attempting a
        // write.
        if (path.isEmpty() || !platform::ReplaceFile(path, bytes, &error)) {
            ShowErrorAt(QStringLiteral("Could not write ") + path + QStringLiteral(" ") + error,
                        QStringLiteral(__FILE_NAME__), __LINE__, quiet);
            return SAVE_WRITE_FAILED;
        }
        return SAVE_OK;
    }
    VORTREL_CATCH("TGridForm", return -1)
}
