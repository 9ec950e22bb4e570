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
    const std::optional<double> &cell = column == ColDepth ? row.depth : row.angle;
    return cell.value_or(0.0) / (column == ColDepth ? grid.DepthFactor : grid.AngleFactor);
}

QByteArray TimedLine(const QByteArray &head, uint32_t time)
{
    return head + depthfile::TimeComment(time, "UTC") + kLineEnd;
}

} // namespace

QByteArray FormatGridRow(const TDepthGrid &grid, const TDepthRow &row)
{
    if (row.line && !row.changed)
        return *row.line + row.lineEnd;
    const uint32_t time = uint32_t(row.time.value_or(0));
    const int function = FunctionIndexOfCode(row.code);
    const char *tag = function >= 0 ? FunctionList()[size_t(function)].tag : "";
    switch (row.code) {
    case TARGET_PAUSE_START:
    case TARGET_PAUSE_STOP:
    case TARGET_DEPTH_SHOT:
        return TimedLine(depthfile::TimedRecordHead(tag, time, FileValue(grid, row, ColDepth)), time);
    case TARGET_MAGNETIC_AZIMUTH:
    case TARGET_GYRO_AZIMUTH:
    case TARGET_KNOWN_AZIMUTH:
    case TARGET_SIGHTED_AZIMUTH:
    case TARGET_DECLINATION:
    case TARGET_TOOLFACE_OFFSET_PRIMARY:
    case TARGET_TOOLFACE_OFFSET_SECONDARY:
    case TARGET_TOOLFACE_SIGHT_PRIMARY:
    case TARGET_TOOLFACE_SIGHT_SECONDARY:
        return TimedLine(depthfile::TimedRecordHead(tag, time, FileValue(grid, row, ColAngle)), time);
    case TARGET_EASTING:
    case TARGET_NORTHING:
    case TARGET_ELEVATION:
        return TimedLine(depthfile::CollarRecordHead(row.codeText.constData(), time, FileValue(grid, row, ColDepth)),
                         time);
    case TARGET_HOLE_NAME:
    case TARGET_NEW_HOLE_NAME:
        return QByteArray(tag) + ' ' + row.name.value_or(QByteArray()) + kLineEnd;
    case TARGET_COMMENT:
        return row.text + kLineEnd;
    case TARGET_HEADER:
        if (row.codeText.startsWith(":SW"))
            return TimedLine(depthfile::StopwatchHead(uint32_t(grid.StopwatchZero)), uint32_t(grid.StopwatchZero));
        return row.codeText.bytes() + row.text + kLineEnd;
    case TARGET_IGNORE:
        // A line of the file that the grid could not take apart stays as it was.
        if (row.line)
            return *row.line + row.lineEnd;
        ShowError(QStringLiteral("Found TARGET_IGNORE code?"), false);
        return {};
    }
    return {};
}

QByteArray FormatDepthGrid(const TDepthGrid &grid)
{
    QByteArray out;
    for (const TDepthRow &row : grid.Rows) {
        QByteArray line = FormatGridRow(grid, row);
        // A last line read without a line end gets one once a row follows it.
        if (!out.isEmpty() && !out.endsWith('\n') && !line.isEmpty())
            out.append(kLineEnd);
        out.append(line);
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
    grid.Modified = false;
    return true;
}
