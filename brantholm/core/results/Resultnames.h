#pragma once
// The result file names of one survey open: two holes whose names clean to the
// same file name ("X/1" and "X_1", a repeated name, names that differ only
// in case or after the first MAX_FILE_STEM characters) never share result
// files, so no hole's results replace those of another hole of the same run.
#include <QSet>
#include <QString>

class TResultGrid;

class TResultFileNames {
public:
    // The file stem for a hole's result files in `dataDirectory`: the hole
    // name made safe, or, when another hole of this run already has that
    // stem (ignoring case), the stem with "_2", "_3", ... (cut so it stays
    // within MAX_FILE_STEM characters and MAX_FILE_STEM_BYTES bytes). A
    // numbered stem is reported (log; standard error in batch mode).
    QString Claim(const QString &dataDirectory, const QString &holeName, bool quiet);
    // Forgets every claimed name (a new survey is opened).
    void Clear() { Used.clear(); }

private:
    QSet<QString> Used; // folder + '/' + stem, case-folded
};

// Sets the grid's TxtFileName and CsvFileName for the hole, with a stem
// claimed from `names`.
void vSetResultFileNames(TResultGrid &grid, const QString &dataDirectory, const QString &holeName,
                         TResultFileNames &names, bool quiet);
