#pragma once
// A print job into a file (a PDF file chosen in the print dialog) that
// replaces the file only once the job is whole. Qt's printer writes the file
// itself, straight over the one chosen: a full disk or a failing write left
// a broken file where the old one was, and nothing said. While a
// PrintedFile lives, the printer is given a pipe in place of the file; what
// it sends is gathered, and Finish writes it through platform::ReplacingFile
// (a temporary file beside, renamed over the target), so an earlier file
// stays as it was unless the new one is complete, and a failure comes with
// the system's reason.
#include <QByteArray>
#include <QString>
#include <thread>

class QPrinter;

namespace platform {

class DialogFolder;

class PrintedFile {
public:
    // Takes over the printer's output file, when it has one: the file by its
    // own name (`folder`: the DialogFolder the print dialog was given the
    // name under, or none).
    PrintedFile(QPrinter &printer, const DialogFolder *folder);
    // Gives the printer its output file back.
    ~PrintedFile();
    PrintedFile(const PrintedFile &) = delete;
    PrintedFile &operator=(const PrintedFile &) = delete;

    // The file the job is for; "" when the printer writes no file.
    const QString &Target() const { return target_; }
    // Call once the job has ended (its painter ended). Writes the file when
    // the job came whole (a PDF file to its end mark); false with `reason`
    // set when it did not come whole or could not be written: the earlier
    // file is then as it was. True when the printer writes no file. First
    // the whole PDF copies that prints killed before putting them in place
    // left in the folder go (RemoveAbandonedCopies): a job names this
    // suite's print as the PDF file's creator, and its copy carries a mark
    // after the PDF's end until it is in place; only a copy that has both is
    // taken for one (never a person's copy of a finished print).
    bool Finish(QString *reason);

private:
    void Gather();

    QPrinter &printer_;
    QString shownName_; // the printer's own output file name, given back
    QString creator_;   // the printer's own creator, given back (a job names ours)
    QString target_;
    QString pipeFailure_; // why the printer could not be given a pipe
    int readEnd_ = -1;
    int writeEnd_ = -1;
    QByteArray data_;
    std::thread gatherer_;
};

} // namespace platform
