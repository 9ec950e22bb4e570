#pragma once
// Writing the editor's grid back as a depth/time file: one line per row, in
// grid order, hidden rows included.
//
// A row read from the file and never changed is written exactly as it was
// read, line end included. A changed or inserted row is written in the
// format of its record code (the time comment says "UTC" where the control
// program writes "GMT"); its value is the one read from the file at full
// precision while its cell was not edited, else the cell's display value
// divided by the unit factor. A row without a code that was read from the
// file (an unknown line) is written unchanged; an inserted row whose
// function was never chosen is left out with "Found TARGET_IGNORE code?".
#include "dellmoor/core/BackupSave.h"
#include "dellmoor/core/DepthGrid.h"

#include <QByteArray>
#include <QString>

// The line of one row with its line end; empty when the row is left out.
QByteArray FormatGridRow(const TDepthGrid &grid, const TDepthRow &row);

// The whole file.
QByteArray FormatDepthGrid(const TDepthGrid &grid);

// File|Save: "Nothing to save" for a grid without rows; otherwise the grid
// replaces `path` with its backups kept (BackupSave.h). A save that cannot
// be done is reported ("Problem opening new version of " + path and the
// reason) and leaves the file, its backups and Modified as they were; a save
// done clears Modified. No message confirms it.
bool SaveDepthGrid(TDepthGrid &grid, const QString &path, TBackupSave &save);
