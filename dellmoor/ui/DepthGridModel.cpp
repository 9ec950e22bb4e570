/*
 * Presents the core TDepthGrid rows as a flat Qt table. data reads cells through the row accessors
 * and returns typed edit values or locale-formatted display text. flags makes only columns from
 * ColFunction on editable, and only on rows that are not hidden. setData sends each column to a
 * core edit function, then refreshes the whole row. Reset tells views to reread everything after
 * the grid has been changed outside the model.
 */
#include "dellmoor/ui/DepthGridModel.h"

#include "dellmoor/core/DepthGridEdits.h"
#include "platform/Cp1252.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>

namespace {

// Maps a time column to the matching row accessor. Any other column gives no value.
std::optional<TCellTime> TimeCell(const TDepthRow &row, int column)
{
    switch (column) {
    case ColLocalTime: return row.localTime();
    case ColUtcTime: return row.utcTime();
    case ColStopwatch: return row.stopwatch();
    }
    return std::nullopt;
}

} // namespace

TDepthGridModel::TDepthGridModel(TDepthGrid &grid, QObject *parent) : QAbstractTableModel(parent), grid_(grid) {}

int TDepthGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: child indexes have no rows.
    return parent.isValid() ? 0 : int(grid_.Rows.size());
}

int TDepthGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : GridColumnCount;
}

QString TDepthGridModel::DateTimeFormat(int column)
{
    // The display text and the delegate's pickers share this format, so an open editor shows a
    // cell as the grid does.
    return column == ColStopwatch ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MMM-dd HH:mm:ss");
}

QVariant TDepthGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TDepthRow &row = grid_.Rows[size_t(index.row())];
    const int column = index.column();
    // A tooltip appears only on a line kept from the file that has no code and no time. It shows
    // the raw line decoded from CP1252.
    if (role == Qt::ToolTipRole && row.hasLine() && row.code == TARGET_IGNORE && !row.time())
        return platform::FromCp1252(grid_.Line(row).toByteArray()); // a line kept as it was read
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const bool edit = role == Qt::EditRole;
    switch (column) {
    case ColStation:
        return row.station() ? QVariant(*row.station()) : QVariant();
    case ColCode:
        // Rows without a code show an empty cell rather than the TARGET_IGNORE value.
        return row.code != TARGET_IGNORE ? QVariant(row.code) : QVariant();
    case ColCodeText:
        return platform::FromCp1252(row.codeText.bytes());
    case ColComment:
        // This column shows the row's time when it has one, and its text otherwise.
        if (row.time())
            return qlonglong(*row.time());
        return platform::FromCp1252(grid_.Text(row).toByteArray());
    case ColFunction:
        // The edit role gives the raw index, which can be negative for no choice; the delegate's
        // combo takes that as -1.
        if (edit)
            return int(row.function);
        return row.function >= 0 ? QString::fromLatin1(FunctionList()[size_t(row.function)].text) : QString();
    case ColName:
        if (const std::optional<QByteArrayView> name = grid_.Name(row))
            return NameText(*name);
        return QString();
    case ColLocalTime:
    case ColUtcTime:
    case ColStopwatch: {
        const std::optional<TCellTime> cell = TimeCell(row, column);
        if (!cell)
            return {};
        // Seconds are read as UTC, so the broken-down value is shown with no zone shift.
        const QDateTime value = QDateTime::fromSecsSinceEpoch(*cell, Qt::UTC);
        return edit ? QVariant(value) : QVariant(QLocale().toString(value, DateTimeFormat(column)));
    }
    case ColDepth:
    case ColAngle: {
        const std::optional<double> cell = column == ColDepth ? row.depth() : row.angle();
        if (!cell)
            return {};
        if (edit)
            return *cell;
        // Without group separators: the text is what the cell's editor starts
        // with and reads back.
        QLocale user;
        user.setNumberOptions(QLocale::OmitGroupSeparator);
        // Two decimals, for example 1234.5 shows as "1234.50" and never with a thousands
        // separator.
        return user.toString(*cell, 'f', 2);
    }
    }
    return {};
}

QVariant TDepthGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnTitle(section);
    if (role == Qt::FontRole) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(13);
        // The columns from ColCode to ColComment are italic, and fMain hides them at start; all
        // other titles are bold.
        if (section >= ColCode && section <= ColComment)
            font.setItalic(true);
        else
            font.setBold(true);
        return font;
    }
    return {};
}

Qt::ItemFlags TDepthGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Columns before ColFunction and hidden rows stay read-only, and setData refuses them through
    // this check.
    if (index.column() < ColFunction || grid_.Rows[size_t(index.row())].hidden)
        return base;
    return base | Qt::ItemIsEditable;
}

bool TDepthGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    bool taken = false;
    switch (index.column()) {
    case ColFunction:
        taken = ChooseFunction(grid_, row, value.toInt());
        break;
    case ColName:
        taken = ChangeName(grid_, row, value.toString());
        break;
    case ColLocalTime:
    case ColUtcTime:
    case ColStopwatch: {
        QDateTime time = value.toDateTime();
        // The fields are taken as they stand in UTC, matching how data built them.
        time.setTimeSpec(Qt::UTC); // the fields as they stand, no zone
        taken = ChangeTime(grid_, row, index.column(), time.toSecsSinceEpoch());
        break;
    }
    case ColDepth:
    case ColAngle:
        taken = ChangeNumber(grid_, row, index.column(), value.toDouble());
        break;
    }
    // A change may empty or fill other cells of the row.
    emit dataChanged(this->index(row, 0), this->index(row, GridColumnCount - 1));
    return taken;
}

void TDepthGridModel::Reset()
{
    // Nothing runs between begin and end because the caller has already changed Grid.Rows.
    beginResetModel();
    endResetModel();
}
