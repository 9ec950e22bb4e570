#pragma once
// Printing a table view as one print job, the way the result grid prints:
// landscape; on every page a title at the top left, the date and time at the
// top right ("yyyy-MM-dd hh:mm:ss") and "page/pages" at the bottom centre;
// the header row and the first column (when it is shown) repeated on every
// page; the shown rows and columns only, each sized to its contents in the
// view's own font; cells in the model's background and text colours, fonts,
// alignment and (with `PrintGraphics`) images.
//
// Without `FitToPageWidth` the columns that do not fit go to further pages
// (down the rows first, then across); with it the grid is shrunk to one
// page width.
#include <QString>

class QPrinter;
class QTableView;

namespace platform {

struct GridPrintSettings {
    QString JobName;
    QString TitleText;
    bool PrintGraphics = true;
    bool FitToPageWidth = false;
};

// False when the printer could not start the job.
bool PrintGrid(const QTableView &view, QPrinter &printer, const GridPrintSettings &settings);

} // namespace platform
