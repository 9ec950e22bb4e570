#pragma once
// The result files of a hole and the grid's exports.
//
// Save writes the fixed-width text file (".txt", 8-bit code page, CR LF) and
// the tab-separated file (".csv", UTF-16LE after FF FE, LF; numbers as
// formulas that divide a scaled integer by a power of ten) from the result
// grid; Save all does it for every hole. Both files are built in memory and
// committed as one pair (Resultpair.h): a failure leaves the old files as
// they were, and a save cut short is completed or undone before the next
// save of the pair.
// Export Excel writes the visible cells into the sheet "Gyro Data" of a
// workbook, keeping everything else of an existing one exactly; the
// cell-list export writes "_GridImage" into the data folder.
//
// File names built from hole names are made safe first: no folder
// separators, no "..", no control characters, always inside the data folder.
#include "brantholm/core/data/Holefilenames.h"
#include "brantholm/core/results/Resultpair.h"

#include <QByteArray>
#include <QString>
#include <span>

class TResultGrid;
class TResultColumns;

// Batch mode's exit code when the results of a hole could not be saved.
inline constexpr int EXIT_RESULTS_NOT_SAVED = 113;

// Results of SaveResultFiles.
enum : int {
    SAVE_OK = 0,
    SAVE_DECLINED = 1,     // the user kept the existing files
    SAVE_OPEN_FAILED = 2,  // a file cannot be created
    SAVE_WRITE_FAILED = 3, // a write, flush or rename failed
    SAVE_MERGE_REFUSED = 4, // Export Excel: the existing workbook could not be kept exactly
    SAVE_LAYER_REFUSED = 5, // DXF: the user's layer name holds what a layer name cannot
};

// Sets the grid's TxtFileName and CsvFileName for the hole.
void vSetResultFileNames(TResultGrid &grid, const QString &dataDirectory, const QString &holeName);

// The two files' bytes: header line, then one line per grid row (hidden rows
// too, in grid order). Columns 26, 27 and 39 to 41 are never written.
QByteArray BuildResultText(const TResultGrid &grid, const TResultColumns &columns);
QByteArray BuildResultCsv(const TResultGrid &grid, const TResultColumns &columns);

// Save (the main window's Save): asks before replacing an existing text file
// (quiet: yes), writes both files and sets grid.Saved on success; on failure
// reports "Could not open result data file ..." or "Error writing to result
// data file ... or ..." and clears grid.Saved. SAVE_* or -1 (exception).
int SaveResultFiles(TResultGrid &grid, const TResultColumns &columns, bool quiet);

// Save all: SaveResultFiles of every grid in order. 0 when none failed,
// EXIT_RESULTS_NOT_SAVED when any could not be written (a declined
// overwrite is no failure).
int SaveAllResultFiles(std::span<TResultGrid *const> grids, const TResultColumns &columns, bool quiet);

// Export Excel: the file name the save dialog proposes.
QString DefaultExcelFileName(const QString &dataDirectory, const QString &holeName);

// Export Excel: the grid's visible rows (header first) and columns, packed
// without gaps, into the sheet "Gyro Data"; numbers as numbers, other texts as
// texts. An existing workbook keeps everything else exactly (other sheets
// record by record, formats, names, document properties) and its "Gyro Data"
// sheet's place; a new sheet goes first. 0 written; 2 the existing file is no
// readable workbook (left untouched, error shown); 3 the workbook cannot be
// built or written (error shown); 4 the existing workbook could not be kept
// exactly (left untouched; the reason goes to `refusal` when given, else it
// is shown as an error).
int ExportExcel(const TResultGrid &grid, const QString &fileName, bool quiet, QString *refusal = nullptr);

// The cell-list export: every cell of the grid, header row included, as
// "row<TAB>column<TAB>text" lines (CR LF) in UTF-16LE after FF FE, into
// dataDirectory + "_GridImage". 0 written, 3 not (error shown).
int ExportGridImage(const TResultGrid &grid, const QString &dataDirectory, bool quiet);
