/*
 * Builds tab-separated clipboard text from a table view's selection, working in displayed
 * positions so that moved or hidden rows and columns copy as they appear. Selected cells are
 * mapped through the displayed section lists to a bounding block. That block is widened to the
 * title row and station column, and each cell then passes through CellText.
 */
#include "brantholm/ui/GridClipboard.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace {

// The logical sections of a header in displayed order, hidden ones left out.
std::vector<int> DisplayedSections(const QHeaderView &header, int count)
{
    std::vector<int> sections;
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header.logicalIndex(visual);
        // logicalIndex gives -1 for a visual position the header lacks; that position is skipped
        // along with the hidden sections.
        if (logical >= 0 && !header.isSectionHidden(logical))
            sections.push_back(logical);
    }
    return sections;
}

int DisplayedPosition(const std::vector<int> &sections, int logical)
{
    const auto at = std::find(sections.begin(), sections.end(), logical);
    // -1 marks a hidden or unknown section, and the caller drops cells that have it.
    return at == sections.end() ? -1 : static_cast<int>(at - sections.begin());
}

QString CellText(const QString &text, const QLocale &locale)
{
    bool number = false;
    // Only the ok flag is used; the parsed value is thrown away.
    locale.toDouble(text, &number);
    if (number)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

std::optional<QString> GridSelectionText(const QTableView &grid, const QLocale &locale)
{
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return std::nullopt;
    const std::vector<int> rows = DisplayedSections(*grid.verticalHeader(), model->rowCount());
    const std::vector<int> columns = DisplayedSections(*grid.horizontalHeader(), model->columnCount());

    // The block in displayed positions.
    QModelIndexList cells = grid.selectionModel() ? grid.selectionModel()->selectedIndexes() : QModelIndexList();
    // With no selection, the current cell alone is copied.
    if (cells.isEmpty() && grid.currentIndex().isValid())
        cells.append(grid.currentIndex());
    int top = -1, bottom = -1, left = -1, right = -1;
    for (const QModelIndex &cell : cells) {
        const int row = DisplayedPosition(rows, cell.row());
        const int column = DisplayedPosition(columns, cell.column());
        if (row < 0 || column < 0)
            continue;
        // The block is the bounding rectangle of all selected cells, so a ragged selection also
        // copies the cells in its gaps. For example, cells at displayed (1,2) and (3,4) give rows
        // 1..3 and columns 2..4.
        top = top < 0 ? row : std::min(top, row);
        bottom = std::max(bottom, row);
        left = left < 0 ? column : std::min(left, column);
        right = std::max(right, column);
    }
    // Reached when no cell was selected or current, or when every such cell was hidden.
    if (top < 0)
        return std::nullopt;
    // This tests the displayed position, not the logical column.
    if (left == 1)
        left = 0;
    // Grid rows count the title row as row 0: displayed row r is grid row r + 1.
    const int firstGridRow = top == 0 ? 0 : top + 1;
    const int lastGridRow = bottom + 1;

    QString text;
    for (int gridRow = firstGridRow; gridRow <= lastGridRow; ++gridRow) {
        if (gridRow > firstGridRow)
            text += QLatin1Char('\n');
        for (int column = left; column <= right; ++column) {
            if (column > left)
                text += QLatin1Char('\t');
            const int logical = columns[static_cast<size_t>(column)];
            const QString cell =
                gridRow == 0 ? model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()
                             : model->index(rows[static_cast<size_t>(gridRow - 1)], logical).data().toString();
            text += CellText(cell, locale);
        }
    }
    return text;
}
