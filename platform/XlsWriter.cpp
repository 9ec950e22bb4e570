/*
 * Writes Excel 97-2003 (BIFF8) workbooks, in the layout that MergeXlsSheet takes apart, and reads
 * their cell values back. Record frames each record body behind its id and length. Worksheet
 * builds one sheet substream, and BoundSheet builds that sheet's entry in the globals.
 * WorkbookStream puts the globals first and the sheets after them, and BuildXlsWorkbook checks the
 * input and wraps the stream in a compound document. ReadXlsWorkbook first runs LoadXlsWorkbook's
 * check and only then opens the file with libfreexl.
 */
#include "platform/XlsWriter.h"
#include "platform/XlsFormat.h"
#include "platform/FileNames.h"

#include <QtEndian>
#include <cstring>
#include <freexl.h>

namespace platform {

namespace xls {

// Copies the double's bit pattern without conversion and writes it as two 32-bit halves, the low
// half first.
void Bytes::F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
}

// Writes one 16-bit unit per QChar, so a character outside the basic plane goes out as two units
// and counts as two in any length written before it.
void Bytes::Utf16(const QString &text)
{
    for (QChar c : text)
        U16(c.unicode());
}

// The length field holds 16 bits, so bodies must fit in that. The static_assert in
// BuildXlsWorkbook keeps the longest label body under kMaxRecordData.
void Record(Bytes &out, unsigned id, const QByteArray &body)
{
    out.U16(id);
    out.U16(static_cast<unsigned>(body.size()));
    out.Data.append(body);
}

namespace {

// `kind` is 0x0005 for the globals and 0x0010 for a worksheet. MergeXlsSheet accepts only globals
// whose BOF begins 0x0600, 0x0005, which this writer gives.
QByteArray Bof(unsigned kind)
{
    Bytes b;
    b.U16(0x0600); // BIFF8
    b.U16(kind);
    b.U16(0x0DBB);
    b.U16(0x07CC);
    b.U32(0);
    b.U32(0x00000006);
    return b.Data;
}

QByteArray Font()
{
    Bytes b;
    b.U16(200);    // 10 pt in twentieths of a point
    b.U16(0);      // no attributes
    b.U16(0x7FFF); // automatic colour
    b.U16(400);    // normal weight
    b.U16(0);      // no super/subscript
    b.U8(0);       // no underline
    b.U8(0);       // family
    b.U8(0);       // character set
    b.U8(0);
    const QByteArray name("Arial");
    b.U8(static_cast<unsigned>(name.size()));
    b.U8(0); // 8-bit characters
    b.Data.append(name);
    return b.Data;
}

// The word at body offset 4 is what MergeXlsSheet tests with 0x0004 to tell styles from cell
// formats. 0xFFF5 & 0x0004 is 4 and 0x0001 & 0x0004 is 0, so in a workbook written here it picks
// index 15, the same as kCellXf.
QByteArray Xf(bool style, bool first)
{
    Bytes b;
    b.U16(0);                        // font
    b.U16(0);                        // number format "General"
    b.U16(style ? 0xFFF5 : 0x0001);  // locked; style formats have no parent
    b.U8(0x20);                      // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(style && !first ? 0xF4 : 0);
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0);                   // default pattern colours
    return b.Data;
}

// The active sheet lies at body offset 10 and the first visible tab at 12. MergeXlsSheet moves
// these two fields by one when it puts a new sheet first.
QByteArray Window1()
{
    Bytes b;
    b.U16(0);
    b.U16(0);
    b.U16(0x4000);
    b.U16(0x2000);
    b.U16(0x0038);
    b.U16(0); // active sheet
    b.U16(0); // first visible tab
    b.U16(1); // selected sheets
    b.U16(0x0258);
    return b.Data;
}

// The option word of the active sheet differs by 0x0600 from that of the others. Each caller gives
// it to at most one sheet, matching Window1's active sheet.
QByteArray Window2(bool active)
{
    Bytes b;
    b.U16(active ? 0x06B6 : 0x00B6);
    b.U16(0);
    b.U16(0);
    b.U16(0x40);
    b.U16(0);
    b.U16(0);
    b.U16(0);
    b.U32(0);
    return b.Data;
}

} // namespace

bool ValidSheetName(const QString &name)
{
    // The length counts UTF-16 units, so a name of 31 units is accepted and one of 32 is not.
    if (name.isEmpty() || name.size() > 31)
        return false;
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

// Cells go out in the order given, each with format `xf`.
QByteArray Worksheet(const XlsSheet &sheet, bool active, unsigned xf)
{
    Bytes out;
    Record(out, kBof, Bof(0x0010));
    int rows = 0;
    int columns = 0;
    for (const XlsCell &cell : sheet.Cells) {
        // The dimensions cover the cells from row and column 0. Cells at (0,0) and (4,2) give 5
        // rows and 3 columns, and a sheet with no cells gives 0 and 0.
        rows = std::max(rows, cell.Row + 1);
        columns = std::max(columns, cell.Column + 1);
    }
    Bytes dims;
    dims.U32(0);
    dims.U32(static_cast<uint32_t>(rows));
    dims.U16(0);
    dims.U16(static_cast<unsigned>(columns));
    dims.U16(0);
    Record(out, kDimensions, dims.Data);
    for (const XlsCell &cell : sheet.Cells) {
        Bytes b;
        b.U16(static_cast<unsigned>(cell.Row));
        b.U16(static_cast<unsigned>(cell.Column));
        b.U16(xf);
        if (const double *number = std::get_if<double>(&cell.Value)) {
            b.F64(*number);
            Record(out, kNumber, b.Data);
        } else {
            // The text is cut at XLS_MAX_TEXT units, so the label body is at most 6 + 2 + 1 + 2 ×
            // 255 = 519 bytes, which is the bound in the static_assert.
            const QString text = std::get<QString>(cell.Value).left(XLS_MAX_TEXT);
            b.U16(static_cast<unsigned>(text.size()));
            b.U8(1); // 16-bit characters
            b.Utf16(text);
            Record(out, kLabel, b.Data);
        }
    }
    Record(out, kWindow2, Window2(active));
    Record(out, kEof, {});
    return out.Data;
}

// The body holds the offset of the sheet's BOF in the stream, the visibility byte, the sheet type
// byte (which MergeXlsSheet reads at index 5), the name length and a flag for 16-bit characters.
// SheetName reads this same layout back.
QByteArray BoundSheet(uint32_t offset, const QString &name)
{
    Bytes b;
    b.U32(offset);
    b.U8(0); // visible
    b.U8(0); // worksheet
    b.U8(static_cast<unsigned>(name.size()));
    b.U8(1);
    b.Utf16(name);
    return b.Data;
}

} // namespace xls

namespace {

using namespace xls;

// It is the only one of the 16 formats written with `style` false.
constexpr unsigned kCellXf = 15; // the first cell format after the 15 style formats

// The workbook stream: globals, then the sheets; the sheet offsets in the
// globals are fixed once the globals' size is known (it does not depend on them).
QByteArray WorkbookStream(const std::vector<XlsSheet> &sheets)
{
    // Each offset takes a fixed four bytes, so the globals' size is the same whatever the offsets
    // are.
    auto globals = [&sheets](const std::vector<uint32_t> &offsets) {
        Bytes g;
        Record(g, kBof, Bof(0x0005));
        Bytes codePage;
        codePage.U16(1200); // UTF-16
        Record(g, kCodePage, codePage.Data);
        Record(g, kWindow1, Window1());
        Bytes dateMode;
        dateMode.U16(0);
        Record(g, kDateMode, dateMode.Data);
        for (int i = 0; i < 4; ++i)
            Record(g, kFont, Font());
        for (int i = 0; i < 16; ++i)
            Record(g, kXf, Xf(i < 15, i == 0));
        Bytes style;
        style.U16(0x8000); // built-in style of format 0
        style.U8(0);       // "Normal"
        style.U8(0xFF);
        Record(g, kStyle, style.Data);
        for (size_t i = 0; i < sheets.size(); ++i)
            Record(g, kBoundSheet, BoundSheet(offsets[i], sheets[i].Name));
        Record(g, kEof, {});
        return g.Data;
    };
    std::vector<uint32_t> offsets(sheets.size(), 0);
    // The first pass, with zero offsets, only measures. With globals of G bytes, sheet 0 starts at
    // G and sheet 1 at G plus the size of sheet 0.
    uint32_t offset = static_cast<uint32_t>(globals(offsets).size());
    QByteArray body;
    for (size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = offset + static_cast<uint32_t>(body.size());
        // Only sheet 0 gets the active Window2, agreeing with Window1's active sheet 0.
        body.append(Worksheet(sheets[i], i == 0, kCellXf));
    }
    return globals(offsets) + body;
}

} // namespace

QByteArray BuildXlsWorkbook(const std::vector<XlsSheet> &sheets, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (sheets.empty())
        return fail(QStringLiteral("A workbook needs a sheet"));
    for (const XlsSheet &sheet : sheets) {
        if (!ValidSheetName(sheet.Name))
            return fail(QStringLiteral("Sheet name not allowed: ") + sheet.Name);
        for (const XlsCell &cell : sheet.Cells)
            if (cell.Row < 0 || cell.Row >= XLS_MAX_ROWS || cell.Column < 0 || cell.Column >= XLS_MAX_COLUMNS)
                return fail(QStringLiteral("Cell outside the sheet in ") + sheet.Name);
    }
    static_assert(9 + 2 * XLS_MAX_TEXT <= kMaxRecordData);
    // The container holds a single stream named "Workbook" and an empty root class id.
    return CompoundDocument({{QStringLiteral("Workbook"), WorkbookStream(sheets)}}, {}, error);
}

bool ReadXlsWorkbook(const QString &path, std::vector<XlsSheet> &sheets, QString *error)
{
    sheets.clear();
    // libfreexl's own checks are weak (damaged files make it leak or crash):
    // it gets only what our reader takes.
    QByteArray bytes;
    // The bytes are used only for this check; libfreexl opens the file again by its name bytes.
    if (!LoadXlsWorkbook(path, bytes, error))
        return false;
    const void *handle = nullptr;
    const QByteArray name = FileNameBytes(path);
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        // A handle can be set even when opening fails, so it is closed here too.
        if (handle)
            freexl_close(handle);
        if (error)
            *error = QStringLiteral("Not a readable workbook: ") + path;
        return false;
    }
    bool ok = true;
    unsigned int count = 0;
    ok = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK;
    for (unsigned short s = 0; ok && s < count; ++s) {
        XlsSheet sheet;
        const char *sheetName = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        ok = freexl_get_worksheet_name(handle, s, &sheetName) == FREEXL_OK &&
             freexl_select_active_worksheet(handle, s) == FREEXL_OK &&
             freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
        if (!ok)
            break;
        sheet.Name = QString::fromUtf8(sheetName);
        // Every position inside the reported dimensions is asked for. The `continue` in the
        // default case goes on to the next column without keeping the cell, which is how empty
        // cells are left out.
        for (unsigned int r = 0; ok && r < rows; ++r)
            for (unsigned short c = 0; ok && c < columns; ++c) {
                FreeXL_CellValue value;
                ok = freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK;
                if (!ok)
                    break;
                XlsCell cell{static_cast<int>(r), static_cast<int>(c), 0.0};
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.Value = static_cast<double>(value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.Value = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // Dates and times keep the text that libfreexl gives for them.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.Value = QString::fromUtf8(value.value.text_value);
                    break;
                default:
                    continue;
                }
                sheet.Cells.push_back(std::move(cell));
            }
        sheets.push_back(std::move(sheet));
    }
    freexl_close(handle);
    // Any failure drops every sheet read so far, so the caller never gets a partial workbook.
    if (!ok) {
        sheets.clear();
        if (error)
            *error = QStringLiteral("Cannot read the workbook ") + path;
    }
    return ok;
}

} // namespace platform
