#include "dellmoor/core/DepthGridWriter.h"

#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"

namespace {

constexpr char kLineEnd[] = "\r\n";

// The value of a timed record from the cell `column` in file units.
double FileValue(const TDepthGrid &grid, const TDepthRow &row, int column)
{
    if (row.exactColumn == column)
        return row.exactValue;
    const std::optional<double> cell = column == ColDepth ? row.depth() : row.angle();
    return cell.value_or(0.0) / (column == ColDepth ? grid.DepthFactor : grid.AngleFactor);
}

QByteArray TimedLine(const QByteArray &head, uint32_t time)
{
    return head + depthfile::TimeComment(time, "UTC") + kLineEnd;
}

// A row read from the file and never changed, or a line of the file that the
// grid could not take apart, is written as it was read.
bool WrittenAsRead(const TDepthRow &row)
{
    return row.hasLine() && (!row.changed || row.code == TARGET_IGNORE);
}

} // namespace

QByteArray FormatGridRow(const TDepthGrid &grid, const TDepthRow &row)
{
    if (WrittenAsRead(row))
        return grid.Line(row).toByteArray() + grid.LineEnd(row).toByteArray();
    const uint32_t time = uint32_t(row.time().value_or(0));
    const int function = FunctionIndexOfCode(row.code);
    const char *tag = function >= 0 ? FunctionList()[size_t(function)].tag : "";
    switch (row.code) {
    case TARGET_EASTING:
    case TARGET_NORTHING:
    case TARGET_ELEVATION:
        return TimedLine(depthfile::CollarRecordHead(row.codeText.constData(), time, FileValue(grid, row, ColDepth)),
                         time);
    case TARGET_HOLE_NAME:
    case TARGET_NEW_HOLE_NAME:
        return QByteArray(tag) + ' ' + grid.Name(row).value_or(QByteArrayView()).toByteArray() + kLineEnd;
    case TARGET_COMMENT:
        return grid.Text(row).toByteArray() + kLineEnd;
    case TARGET_HEADER:
        if (row.codeText.startsWith(":SW"))
            return TimedLine(depthfile::StopwatchHead(uint32_t(grid.StopwatchZero)), uint32_t(grid.StopwatchZero));
        return row.codeText.bytes() + grid.Text(row).toByteArray() + kLineEnd;
    case TARGET_IGNORE:
        ShowError(QStringLiteral("Found TARGET_IGNORE code?"), false);
        return {};
    }
    // Depths and angles: a timed record of the value's cell.
    if (const int column = ValueColumnOfCode(row.code); column >= 0)
        return TimedLine(depthfile::TimedRecordHead(tag, time, FileValue(grid, row, column)), time);
    return {};
}

QByteArray FormatDepthGrid(const TDepthGrid &grid)
{
    // Mostly the file as read: room for it at once saves growing the
    // buffer (and copying it) line by line.
    QByteArray out;
    out.reserve(grid.FileBytes().size());
    for (const TDepthRow &row : grid.Rows) {
        // Lines as read are copied straight from the file's bytes.
        const bool asRead = WrittenAsRead(row);
        const QByteArray formatted = asRead ? QByteArray() : FormatGridRow(grid, row);
        const QByteArrayView line = asRead ? grid.Line(row) : QByteArrayView(formatted);
        const QByteArrayView end = asRead ? grid.LineEnd(row) : QByteArrayView();
        if (line.isEmpty() && end.isEmpty())
            continue;
        // A last line read without a line end gets one once a row follows it.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out.append(kLineEnd);
        out.append(line).append(end);
    }
    return out;
}

bool SaveDepthGrid(TDepthGrid &grid, const QString &path, TBackupSave &save)
{
    if (grid.Rows.empty()) {
        ShowError(QStringLiteral("Nothing to save"), false);
        return false;
    }
    QString reason;
    if (!save.Save(path, FormatDepthGrid(grid), &reason)) {
        ShowError(QStringLiteral("Problem opening new version of ") + path + QLatin1Char('\n') + reason, false);
        return false;
    }
    if (!save.Notes.isEmpty())
        ShowInfo(QStringLiteral("Saved ") + path + QLatin1Char('\n') + save.Notes.join(QLatin1Char('\n')), false);
    grid.Modified = false;
    return true;
}
