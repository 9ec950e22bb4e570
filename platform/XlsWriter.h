#pragma once
// Spreadsheet workbooks in the Excel 97-2003 format (BIFF8 in a compound
// document), the stand-in for the grid component's spreadsheet export: a
// small writer of cell values (numbers and texts, no formatting), the merge of
// a sheet into an existing workbook, and a reader of the cell values of an
// existing workbook (through libfreexl, for checking what was written).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <variant>
#include <vector>

namespace platform {

struct XlsCell {
    int Row = 0;
    int Column = 0;
    std::variant<double, QString> Value;
};

struct XlsSheet {
    QString Name;            // at most 31 characters, no []:*?/\ characters
    std::vector<XlsCell> Cells;
};

// Limits of the format.
inline constexpr int XLS_MAX_ROWS = 65536;
inline constexpr int XLS_MAX_COLUMNS = 256;
inline constexpr int XLS_MAX_TEXT = 255; // longer cell texts are cut

// The bytes of a workbook holding `sheets` in order (the first one active).
// Empty, with `error` set, when there is no sheet, a name is not allowed, a
// cell lies outside the limits or the workbook would be too large.
QByteArray BuildXlsWorkbook(const std::vector<XlsSheet> &sheets, QString *error = nullptr);

// `workbook` (the bytes of an existing workbook file) with `sheet` put in:
// a sheet of the same name (compared without case) is replaced in its
// place, else the sheet goes first. Everything else is kept: every other
// sheet record by record (formulas, formats, drawings), the workbook's
// styles, fonts, number formats, names and shared texts, the active sheet
// and the document's other streams (document properties). References between
// sheets and stream positions are moved along with a new first sheet. Empty,
// with `refusal` set to the reason, when that cannot be guaranteed (no BIFF8
// workbook, password protection, macros or embedded objects, an unusual
// layout).
QByteArray MergeXlsSheet(const QByteArray &workbook, const XlsSheet &sheet, QString *refusal);

// The bytes of the existing workbook file at `path`, checked by our own
// reader (the one the merge takes it apart with) before anything else is
// handed them. False, with `error` set, when the file cannot be read or is no
// readable workbook (its container or its workbook stream is damaged).
bool LoadXlsWorkbook(const QString &path, QByteArray &workbook, QString *error = nullptr);
// The same from `file`, open for reading, named `path` in the message.
bool LoadXlsWorkbook(QFile &file, const QString &path, QByteArray &workbook, QString *error = nullptr);

// The cell values of every sheet of the workbook at `path`: numbers as
// doubles, texts (and dates and times, as their texts) as texts; empty cells
// are left out. False, with `error` set, when the file is no readable
// workbook. Only a file that LoadXlsWorkbook takes is handed to libfreexl.
bool ReadXlsWorkbook(const QString &path, std::vector<XlsSheet> &sheets, QString *error = nullptr);

} // namespace platform
