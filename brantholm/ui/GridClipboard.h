#pragma once
// The result grid's selection as clipboard text.
//
// The selected block runs over the displayed rows and columns (hidden ones
// are not displayed and not copied). Row 0 of the grid is its title row (the
// view's header) and column 0 the station number: a block that starts on the
// first station row takes the title row too, and one that starts on the
// column after the station number takes the station number too. A cell's
// text is copied as it stands when it reads as a number in `locale`, else in
// double quotes (a quote inside doubled); cells are separated by tabs, rows
// by line feeds, with nothing after the last cell or row.
#include <QLocale>
#include <QString>
#include <optional>

class QTableView;

// Nothing when the grid has neither a selection nor a current cell.
std::optional<QString> GridSelectionText(const QTableView &grid, const QLocale &locale);
