#pragma once
// The debug output of survey processing: the survey's debug file, the hole's
// breakout file, the lower pane of the debug window, and the dumps written
// into them (the interval dumps of the fits, the per-record lines of the
// station pass, the R9 request header).
//
// The files are 8-bit text with CR LF line ends; texts handed in end their
// lines with '\n'. Each is written beside the survey into a temporary file
// that takes the file's place when it is closed, so an earlier file of the
// same name stays whole until the new one is complete. Numbers are written in
// the C locale whatever the process locale is.
#include "lib/common/ResultType.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace platform {
class ReplacingFile;
}
class TProcessShot;
class TSurveyReader;
struct TFitState;
struct TProcessSwitches;

// Batch mode's exit code when a diagnostic file could not be created or
// written: the open pipeline's code for a debug file that cannot be opened,
// given after the results are saved when a file was lost later.
inline constexpr int EXIT_DIAGNOSTICS_LOST = 207;

// printf into bytes, always in the C locale.
QByteArray FormatC(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What the command line and the display units add to the Setup switches.
struct TDiagnosticOptions {
    bool FileOutputEnabled = true; // the file-output number is not 0
    int OutputFileNumber = 0;      // appended to the file names when above 0
    double TemperatureScale = 1.0; // display temperature = deg C x scale + offset
    double TemperatureOffset = 0.0;
};

// folder + survey base + "_DEBUG" + number (when above 0) + ".txt".
QString DebugFileName(const QString &dataDirectory, const QString &surveyBase, int outputFileNumber);
// folder + the hole name made safe + tag + "_" + number (when above 0) + ".txt";
// empty when the name would not lie in the folder.
QString HoleOutputFileName(const QString &dataDirectory, const QString &holeName, const char *tag,
                           int outputFileNumber);

// One diagnostic text file, open or empty. A file that cannot be created or
// written completely is lost: the earlier file of its name stays as it was,
// the failure is said ("Could not write <what> <name>: <reason>") and Lost()
// tells it until the file object goes.
class TDiagnosticFile {
public:
    TDiagnosticFile();
    ~TDiagnosticFile();
    TDiagnosticFile(const TDiagnosticFile &) = delete;
    TDiagnosticFile &operator=(const TDiagnosticFile &) = delete;

    // Closes a file still open, then starts `path`, named `what` in the
    // messages ("debug data file"); false when it cannot be created (the
    // caller says so, with OpenFailure()).
    bool Open(const QString &path, const QString &what, bool quiet);
    // Why the last Open failed: the system's reason or what stands in the
    // file's place ("it is a named pipe").
    const QString &OpenFailure() const { return OpenFailureReason; }
    // Writes the text with every '\n' as CR LF; nothing when the file is empty.
    void Write(const QByteArray &text);
    // Puts the written file in its place; the handle is then empty. Also
    // done when the program ends through ProgramExit while the file is open,
    // so an internal-error exit keeps the diagnostics written up to it. A
    // file not written whole is said and left out (false).
    bool Close();
    bool IsOpen() const { return static_cast<bool>(File); }
    // Whether a file opened here could not be created or written.
    bool Lost() const { return LostAny; }

private:
    // Bytes held before they are written, so that a line is no system call.
    static constexpr qsizetype kPendingBytes = 1 << 16;
    QString OpenFailureReason;
    void Flush();

    std::unique_ptr<platform::ReplacingFile> File;
    QByteArray Pending;
    QString What;
    bool Quiet = false;
    QString WriteFailure; // why a write failed ("" while none has)
    bool LostAny = false;
    int ExitWorkKey = 0;
};

class TDebugOutput {
public:
    TDebugOutput(const TProcessSwitches &switches, const TDiagnosticOptions &options);

    // 0 opened or not wanted; 1 the file could not be created (reported); -1 exception.
    int iOpenDebugFile(const QString &dataDirectory, const QString &surveyBase);
    void vCloseDebugFile() { DebugFile.Close(); }
    // The breakout file of a hole; the previous hole's is closed first.
    void vOpenBreakoutFile(const QString &dataDirectory, const QString &holeName);
    void vCloseBreakoutFile() { BreakoutFile.Close(); }

    // Text as it stands (no line end added), to the debug file or the
    // breakout file while it is open and debugging output is on.
    void vWriteDebug(const QByteArray &text);
    void vWriteBreakout(const QByteArray &text);
    // Eighty '*' and a line end.
    void vWriteDebugSeparator();

    // The interval dumps of the fits: the stations' interval, the offset model,
    // the stations' values and the fit result. Lines go to the lower pane of
    // the debug window (Display debug window) and to the debug file (Enable
    // debugging output).
    void vDebugIntervalHeader(int startStation, int endStation, const TFitState &state);
    void vDebugOffsetsAndSlopes(const TFitState &state);
    void vDebugIntervalResult(const TFitState &state);

    // The per-record lines of the station pass, after a record or block is
    // read; the R9 pass's request header. `shot` does the station math on a
    // copy of the reading: nothing the reader holds changes.
    void vDebugR4Record(TSurveyReader &reader, const TProcessShot &shot);
    void vDebugR7R8Block(TSurveyReader &reader, const TProcessShot &shot);
    void vDebugR9Block(TSurveyReader &reader, const TProcessShot &shot);
    void vDebugStationRequestR9(const TSurveyReader &reader);

    // Batch mode: boxes are only logged.
    bool QuietMode = false;
    // The lower pane of the debug window.
    std::function<void(const QString &)> ResultMemo;

    TDiagnosticFile DebugFile;
    TDiagnosticFile BreakoutFile;

private:
    bool DebugOutputOn() const;
    // One dump line: to the memo and, with a line feed, to the debug file.
    void vEmit(const QByteArray &line);
    // The values line of a processed reading: program log and debug file.
    void vWriteValuesLine(const ResultType &station, const QString &timeText);
    QByteArray StationLine(const TSurveyReader &reader, const ResultType &station, const QString &timeText,
                           bool withSeconds, uint32_t seconds) const;

    const TProcessSwitches &Switches;
    const TDiagnosticOptions &Options;
};
