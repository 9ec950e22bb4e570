#pragma once
// Edits in the result grid without widgets: which cells may be edited, the
// check of a typed value, what committing a depth, gyro azimuth or magnetic
// azimuth does to the station record, the edit the idle step is left with,
// the row a reference pick may take, and the hint that explains a cell.
//
// Three columns take edits: depth, gyro azimuth and magnetic azimuth. An edit
// changes the station at once and marks it (ResultType::EditFlags) when it
// differs from the baseline at the display resolution; re-sorting,
// re-propagating the reference, the coordinates and the rebuild are left to
// the main window's idle step through the window's pending edit.
//
// Grid rows are counted as the window shows them: row 0 is the header, row r
// is model row r - 1 of the TResultGrid.
#include <QString>

class TResultGrid;
class TStaticStation;
struct ResultType;
struct TResultCell;

// What a committed edit leaves for the idle step.
enum : int {
    PENDING_EDIT_NONE = 0,
    PENDING_EDIT_DEPTH = 1,
    PENDING_EDIT_GYRO_AZIMUTH = 2,
    PENDING_EDIT_MAG_AZIMUTH = 3,
};

// The units a typed value is in, and the resolution an edit is judged at.
struct TEditUnits {
    double DepthFactor = 1.0;
    double AngleFactor = 57.29577951308232;
    double FullCircle = 360.0; // in the angle unit
    bool HighResolution = false; // two decimals shown (one otherwise)
};

// True when the angles a and b (radians), taken the short way round, differ
// by more than the display resolution of `decimals` decimals in the units of
// `angleFactor` (0.49999 of the last shown digit).
bool AngleChangedAtResolution(int decimals, double a, double b, double angleFactor);

// Depth, gyro azimuth or magnetic azimuth.
bool bEditableColumn(int column);

// A cell may be edited when its column is editable, it is not the header row
// and its text reads as a number.
bool GridResultCanEditCell(const TResultGrid &grid, int gridRow, int column);

// A typed value: true with its number when the text reads as one; otherwise
// the box "Bad value" / "Invalid floating point number" and false.
bool GridResultCellValidate(const QString &text, double *value);

// Why `value` typed into `column` cannot be taken, or "" when it can: a depth
// the depth/time file reader would refuse (DepthProblem), an angle whose
// radians would not hold the angle it reads as on the circle (a magnitude so
// large that its turns swamp the angle itself: the grid would show one angle
// and the coordinates follow another).
QString GridEditRefusal(int column, double value, const TEditUnits &units);

// A value typed into `column`: a number (as above) that the column takes;
// otherwise the "Bad value" box says why, and false.
bool GridResultCellValidate(const QString &text, int column, const TEditUnits &units, double *value);

// Commits `value` (display units) typed into `column` for `station`: the
// record and its edit flag change; the pending edit it leaves (NONE for a
// column that takes no edits, which changes nothing).
int iCommitGridEdit(ResultType &station, int column, double value, const TEditUnits &units);

// A new edit joined to one still waiting for the idle step: a gyro azimuth
// edit waits on whatever comes after it (its re-propagation also recomputes
// everything the other edits need).
int CombinePendingEdits(int pending, int edit);

// The station of grid row `gridRow` when it may be picked as the azimuth
// reference, else nullptr.
const ResultType *ReferenceRowStation(const TResultGrid &grid, const TStaticStation &stations, int gridRow);

// The hint of a cell: its full text first when it does not fit the column
// (`overflow`), then the lines its colours and font explain (a data row) or
// the column's hint (the header row), each further line after "\n• ".
QString GridCellHint(const TResultCell &cell, int gridRow, int column, bool overflow, const QString &columnHint);
