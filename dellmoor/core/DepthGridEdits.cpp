/*
 * Applies the user's edits of the depth/time grid to its rows. Each change checks the new value
 * first (against the reader's own value rules, the tool's 5-second clock, the 32-bit time range)
 * and returns false before touching the row when a check fails. Only then are the dependent cells
 * rewritten and Taken marks the row and the grid. ChooseFunction empties the cells the new record
 * kind cannot carry, ChangeTime keeps the record's time and its three time cells in step, and
 * ChangeNumber drops the file's exact value. Row insertion and deletion work from
 * SelectedShownRows, so hidden header and comment rows are left alone.
 */
#include "dellmoor/core/DepthGridEdits.h"

#include "lib/common/DepthFile.h"
#include "lib/common/DepthValues.h"
#include "lib/common/Dialogs.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

// Shows an information message with no parent window; the text is taken as Latin-1.
void Inform(const char *text)
{
    ShowInformation(QString::fromLatin1(text), nullptr, QString(), false);
}

// Called only after a change has passed all its checks, so a refused change leaves both flags as
// they were.
void Taken(TDepthGrid &grid, TDepthRow &row)
{
    row.changed = true;
    grid.Modified = true;
}

// The file's value no longer stands in `column` once that cell changes.
void ForgetExact(TDepthRow &row, int column)
{
    if (row.exactColumn == column)
        row.exactColumn = -1;
}

// Empties each listed cell and drops the file's exact value when it was held for that cell; a
// column without a case here only goes through ForgetExact.
void EmptyCells(TDepthRow &row, std::initializer_list<int> columns)
{
    for (const int column : columns) {
        switch (column) {
        case ColComment: row.setTime(std::nullopt); break;
        case ColName: row.setName(std::nullopt); break;
        case ColLocalTime: row.setLocalTime(std::nullopt); break;
        case ColUtcTime: row.setUtcTime(std::nullopt); break;
        case ColStopwatch: row.setStopwatch(std::nullopt); break;
        case ColDepth: row.setDepth(std::nullopt); break;
        case ColAngle: row.setAngle(std::nullopt); break;
        }
        ForgetExact(row, column);
    }
}

// Reading kinds whose times lie on the tool's 5-second clock.
bool NeedsShotTime(uint32_t code)
{
    // Any other code, such as names, coordinates or declination, takes a time on any second.
    switch (code) {
    case TARGET_PAUSE_START:
    case TARGET_PAUSE_STOP:
    case TARGET_DEPTH_SHOT:
    case TARGET_MAGNETIC_AZIMUTH:
    case TARGET_GYRO_AZIMUTH:
    case TARGET_SIGHTED_AZIMUTH:
    case TARGET_TOOLFACE_SIGHT_PRIMARY:
    case TARGET_TOOLFACE_SIGHT_SECONDARY:
        return true;
    }
    return false;
}

constexpr int64_t kDay = 86400;

// A value (display units) of `column` for a record of `code` that the
// processing would refuse in the file is refused here with the reader's
// reason, as a time off the tool's clock is. True when it may stand.
bool ValueMayStand(const TDepthGrid &grid, uint32_t code, int column, double value)
{
    // Codes the function list does not name, and columns that are not the value column of the
    // code, are let through unchecked.
    const int function = FunctionIndexOfCode(code);
    if (function < 0 || column != ValueColumnOfCode(code))
        return true;
    // Display units are turned back into the file's metres or radians before the reader's check,
    // e.g. 10 ft / 3.2808 = 3.048 m.
    const double fileValue = value / (column == ColDepth ? grid.DepthFactor : grid.AngleFactor);
    const QString problem = LineValueProblem(FunctionList()[size_t(function)].tag, fileValue);
    if (problem.isEmpty())
        return true;
    // The message quotes the value as typed, to 15 significant digits.
    ShowInformation(TypedValueRefusal(column == ColDepth ? QStringLiteral("Depth") : QStringLiteral("Angle"),
                                      QString::number(value, 'g', 15), problem),
                    nullptr, QString(), false);
    return false;
}

} // namespace

bool ChooseFunction(TDepthGrid &grid, int rowIndex, int index)
{
    // An index outside the list is no choice and counts as taken, with the row unchanged.
    if (index < 0 || index >= FunctionCount)
        return true;
    TDepthRow &row = grid.Rows[size_t(rowIndex)];
    // "Comment line" is refused outright, so the editor stays open.
    if (index == 0) {
        ShowError(QStringLiteral("Cannot create comments (used internally)."), false);
        return false;
    }
    // The master hole name item warns but sets only the function cell; the row's code and tag stay
    // as they were.
    if (index == 1) {
        ShowWarning(QStringLiteral("Do not create two master hole name entries!"), false);
        row.function = index;
        Taken(grid, row);
        return true;
    }
    // A missing cell only draws a notice: the choice is still taken and the user is left to fill
    // the cell in.
    const auto need = [](bool present, const char *text) {
        if (!present)
            Inform(text);
    };
    // The value the row keeps must be one the new kind of record can carry.
    const uint32_t code = FunctionList()[size_t(index)].code;
    // Checked before any cell is emptied, so a refusal leaves the row untouched.
    if (const int column = ValueColumnOfCode(code); column >= 0) {
        const std::optional<double> kept = column == ColDepth ? row.depth() : row.angle();
        if (kept && !ValueMayStand(grid, code, column, *kept))
            return false;
    }
    const bool time = row.time().has_value();
    // The items fall into index ranges: 2 a name, 3-5 timed depths, 6-9 timed angles, 10-12
    // coordinates in the depth column, 13 and above angles; the last two ranges keep the record's
    // time in column 3 but empty the three shown time cells.
    if (index == 2) {
        need(grid.Name(row).has_value(), "You must provide a name!");
        EmptyCells(row, {ColComment, ColLocalTime, ColUtcTime, ColStopwatch, ColDepth, ColAngle});
    } else if (index <= 5) {
        need(time, "You must provide a time!");
        need(row.depth().has_value(), "You must provide a depth!");
        EmptyCells(row, {ColName, ColAngle});
    } else if (index <= 9) {
        need(time, "You must provide a time!");
        need(row.angle().has_value(), "You must provide an angle!");
        EmptyCells(row, {ColName, ColDepth});
    } else if (index <= 12) {
        need(row.depth().has_value(), "You must provide a coordinate (put it in the Depth column)!");
        need(time, "You must provide a time!");
        EmptyCells(row, {ColName, ColLocalTime, ColUtcTime, ColStopwatch, ColAngle});
    } else {
        need(row.angle().has_value(), "You must provide an angle!");
        need(time, "You must provide a time!");
        EmptyCells(row, {ColName, ColLocalTime, ColUtcTime, ColStopwatch, ColDepth});
    }
    // The item's tag replaces the tag as read.
    const TFunctionItem &item = FunctionList()[size_t(index)];
    row.function = index;
    row.code = item.code;
    row.codeText = item.tag;
    Taken(grid, row);
    return true;
}

bool ChangeName(TDepthGrid &grid, int rowIndex, const QString &name)
{
    TDepthRow &row = grid.Rows[size_t(rowIndex)];
    // Checked before the warning, so a refused name shows only the error.
    if (const QString problem = depthfile::ControlCharacterProblem(name); !problem.isEmpty()) {
        ShowError(problem, false);
        return false;
    }
    if (row.code == TARGET_HOLE_NAME)
        ShowWarning(QStringLiteral("You should not change master hole name. This can create problems for "
                                   "processing software."),
                    false);
    // The name becomes the row's own bytes; a name taken from the line is no longer used.
    row.setName(name.toUtf8());
    Taken(grid, row);
    return true;
}

bool ChangeTime(TDepthGrid &grid, int rowIndex, int column, TCellTime value)
{
    TDepthRow &row = grid.Rows[size_t(rowIndex)];
    // Only a time of day counts here: the date is dropped and the time moved onto StopwatchBase;
    // the double remainder keeps a negative value in range, e.g. -10 s becomes StopwatchBase +
    // 86390.
    if (column == ColStopwatch)
        value = StopwatchBase + ((value % kDay) + kDay) % kDay;
    // The second of the minute must be 0, 5, ... or 55: 12:00:07 gives 7 % 5 = 2 and is refused.
    // For the stopwatch the value checked is the normalised one.
    if (NeedsShotTime(row.code) && ((value % 60) + 60) % 60 % 5 != 0) {
        Inform("Time must be a multiple of 5 seconds.");
        return false;
    }
    std::optional<int64_t> t;
    switch (column) {
    case ColLocalTime:
        // Empty when the local reading cannot be turned into an instant; the change is then
        // refused below without a message.
        t = LocalDateTimeToTime(value);
        break;
    case ColUtcTime:
        t = value;
        break;
    case ColStopwatch:
        // The stopwatch reading is an offset from the file's zero: 01:00:00 gives zero + 3600, so
        // the time always lies within one day after the zero.
        t = grid.StopwatchZero + (value - StopwatchBase);
        break;
    default:
        return false;
    }
    // The file holds unsigned 32-bit times.
    if (!t || *t < 0 || *t > int64_t(std::numeric_limits<uint32_t>::max()))
        return false;
    // The other two time cells are recomputed from the instant; the edited cell is set after them
    // to the value as typed, not one recomputed from it.
    if (column != ColLocalTime)
        row.setLocalTime(TimeToDateTime(*t, true));
    if (column != ColUtcTime)
        row.setUtcTime(TimeToDateTime(*t, false));
    if (column != ColStopwatch)
        // The remainder keeps the sign: 10 s before the zero shows 23:59:50.
        row.setStopwatch(TimeToDateTime((*t - grid.StopwatchZero) % kDay + StopwatchBase, false));
    else
        row.setStopwatch(value);
    if (column == ColLocalTime)
        row.setLocalTime(value);
    if (column == ColUtcTime)
        row.setUtcTime(value);
    // The record's own time is set last, once every check has passed.
    row.setTime(*t);
    Taken(grid, row);
    return true;
}

bool ChangeNumber(TDepthGrid &grid, int rowIndex, int column, double value)
{
    TDepthRow &row = grid.Rows[size_t(rowIndex)];
    // Checked against the row's current code; a column that is not its value column passes, and
    // then only depth or angle is accepted.
    if (!ValueMayStand(grid, row.code, column, value))
        return false;
    if (column == ColDepth)
        row.setDepth(value);
    else if (column == ColAngle)
        row.setAngle(value);
    else
        return false;
    // The typed value replaces the file's exact one, so a save writes the display value.
    ForgetExact(row, column);
    Taken(grid, row);
    return true;
}

std::vector<int> SelectedShownRows(const TDepthGrid &grid, const TRowSelection &selection)
{
    // Out-of-range and hidden rows are dropped, then the rest sorted and deduplicated: {7, 3, 7,
    // 5} with row 5 hidden gives {3, 7}.
    std::vector<int> shown;
    for (const int r : selection)
        if (r >= 0 && r < int(grid.Rows.size()) && !grid.Rows[size_t(r)].hidden)
            shown.push_back(r);
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    return shown;
}

namespace {

bool HasSelection(const TRowSelection &selection)
{
    if (!selection.empty())
        return true;
    Inform("Must select a cell or range of cells");
    return false;
}

void InsertEmpty(TDepthGrid &grid, int at, size_t count)
{
    // A count of 0 leaves both the rows and the Modified flag as they were.
    if (count == 0)
        return;
    grid.Rows.insert(grid.Rows.begin() + at, count, TDepthRow {});
    grid.Modified = true;
}

// The rows as the question names them: "station 8, station 12, unnumbered row".
QString RowNames(const TDepthGrid &grid, const std::vector<int> &rows)
{
    QStringList names;
    for (const int r : rows) {
        // Rows without a station number, such as inserted rows, get a generic name.
        const std::optional<int> station = grid.Rows[size_t(r)].station();
        names.append(station ? QStringLiteral("station %1").arg(*station) : QStringLiteral("unnumbered row"));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

void InsertAbove(TDepthGrid &grid, const TRowSelection &selection)
{
    if (!HasSelection(selection))
        return;
    // The position comes from the raw selection, hidden rows included, and is clamped to 0..size;
    // the count is that of the shown rows, so a selection of hidden rows alone inserts nothing.
    const int top = *std::min_element(selection.begin(), selection.end());
    InsertEmpty(grid, std::clamp(top, 0, int(grid.Rows.size())), SelectedShownRows(grid, selection).size());
}

void InsertBelow(TDepthGrid &grid, const TRowSelection &selection)
{
    if (!HasSelection(selection))
        return;
    const int bottom = *std::max_element(selection.begin(), selection.end());
    // A selection that reaches the last row, or lies past it, adds exactly one row at the end,
    // whatever its size.
    if (bottom >= int(grid.Rows.size()) - 1)
        InsertEmpty(grid, int(grid.Rows.size()), 1);
    else
        InsertEmpty(grid, std::max(bottom, -1) + 1, SelectedShownRows(grid, selection).size());
}

bool DeleteSelected(TDepthGrid &grid, const TRowSelection &selection)
{
    if (!HasSelection(selection))
        return false;
    const std::vector<int> shown = SelectedShownRows(grid, selection);
    const size_t n = shown.size();
    // A selection of hidden rows alone asks nothing and deletes nothing.
    if (n == 0)
        return false;
    const QString names = QStringLiteral(" (") + RowNames(grid, shown) + QStringLiteral(")");
    const QString question = (n == 1 ? QStringLiteral("Are you sure you wnat to delete this row") + names
                                     : QStringLiteral("Are you sure you want to delete these %1 rows").arg(n) + names)
        + QStringLiteral("? Deletion cannot be undone.");
    if (!ConfirmYesNo(question, nullptr, QString(), false, false))
        return false;
    // Erased from the highest index down, so each lower index still names the same row.
    for (auto r = shown.rbegin(); r != shown.rend(); ++r)
        grid.Rows.erase(grid.Rows.begin() + *r);
    // Set only once the user has confirmed and the rows are gone.
    grid.Modified = true;
    return true;
}
