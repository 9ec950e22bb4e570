#pragma once
// The editing rules of the depth/time grid: what a change of one cell does
// to the other cells of its row, the checks and their messages, and the
// insertion and deletion of rows. Each change returns whether it was taken;
// a change that was not taken leaves the row as it was. Every change taken,
// and every insertion or deletion, sets the grid's Modified flag, so closing
// the window never drops an edit without asking.
#include "dellmoor/core/DepthGrid.h"

#include <QString>
#include <vector>

// The function list's item `index` chosen in column 4 (-1: no choice, does
// nothing). False when the choice cannot stand ("Comment line"): the editor
// then stays open.
bool ChooseFunction(TDepthGrid &grid, int row, int index);

// A name typed into column 5. Control characters are refused (a line break
// would end the record's line and turn the rest of the name into further
// records); the name is kept as its UTF-8 bytes.
bool ChangeName(TDepthGrid &grid, int row, const QString &name);

// A date and time (column 6 local, 7 UTC) or a time of day (column 8,
// stopwatch) entered; sets the record's time and the other two time cells.
// Times of readings must fall on a multiple of 5 seconds.
bool ChangeTime(TDepthGrid &grid, int row, int column, TCellTime value);

// A depth (column 9) or angle (column 10) entered in display units.
bool ChangeNumber(TDepthGrid &grid, int row, int column, double value);

// The selected rows: grid row numbers counting from 0, in any order, each
// row once or more (a selection of single cells names its row once per
// cell). Ctrl+click selects rows that lie apart; the rows between them are
// not selected, and insertion and deletion act on the selected ones alone.
using TRowSelection = std::vector<int>;

// The shown rows of the selection, ascending, each once. Hidden header and
// comment rows are never counted, inserted above or deleted.
std::vector<int> SelectedShownRows(const TDepthGrid &grid, const TRowSelection &selection);

// Insert above the selection's first row, or below its last, as many empty
// rows as it shows; below a selection that reaches the last row one row
// is added at the end. "Must select a cell or range of cells" without a
// selection.
void InsertAbove(TDepthGrid &grid, const TRowSelection &selection);
void InsertBelow(TDepthGrid &grid, const TRowSelection &selection);
// Deletes exactly the shown rows of the selection after a question that names
// them by their station numbers. True when rows were deleted.
bool DeleteSelected(TDepthGrid &grid, const TRowSelection &selection);
