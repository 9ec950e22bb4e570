#pragma once
// Reading a depth/time file into the editor's grid.
//
// Each line becomes one row, decided by its first character and, for timed
// records, its second ("PC" is read as a pause stop, "CG", "SG" and the
// like as azimuths); the time and the value of a record are the two fields
// after its tag. Lines end with CR LF or LF. A line the grid cannot show
// (an unknown kind, a time or value that is not a number, a line longer than
// the grid takes) is reported with its line number and kept as an empty row
// that the save writes back unchanged, so nothing of the file is lost.
#include "dellmoor/core/DepthGrid.h"

#include <QString>

// Longest line the grid takes apart into cells.
inline constexpr int MaxGridLineLength = 199;

struct TReadResult {
    bool opened = false;
    // Status bar text about the stopwatch zero ("" when the file has none).
    QString stopwatchStatus;
};

// Replaces the grid's rows with the lines of `path`. "Could not open depth
// file" with the file's name and the reason when it cannot be read (missing,
// not a regular file or too large to be a depth/time file: refused without
// waiting, platform/InputFile.h); the grid is then unchanged. Reading goes on past problem
// lines; they are reported after the read: one alone in its own message,
// several in one message that lists them (the log keeps each). Leaves
// Modified clear.
TReadResult ReadDepthFile(TDepthGrid &grid, const QString &path);
