#pragma once
// The result grid's mouse handling: a release on an editable number opens
// the cell editor, the commit of a typed value goes to the station record
// (brantholm/core/Gridedits) and leaves the pending edit for the idle step,
// hovering shows the hint that explains a cell and, while a reference pick
// is awaited, a cursor that tells which rows may be picked; a click in the
// header's station cell runs Select all.
class QTableView;
class TBrantholm;
class TGridForm;

// Installs the handlers on `form`'s grid (its cell editor, viewport and header).
void InstallGridEdits(TGridForm &form, TBrantholm &main);

// A cell of the grid as the model counts it (row 0 the first station row).
struct TGridCell {
    int Row = -1;
    int Column = -1;
};

// The left column and top row of the grid's selection (the current cell
// when nothing is selected); (-1, -1) when there is neither.
TGridCell SelectionTopLeft(const QTableView &grid);
// Selects the single cell; nothing when it lies outside the grid.
void SelectCell(QTableView &grid, TGridCell cell);
