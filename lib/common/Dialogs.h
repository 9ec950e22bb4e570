#pragma once
// Program log and message dialogs shared by every program of the suite.
//
// One implementation with a build profile per program: the processing program's
// build, the control program's build (log cap, " <>" stack field in exception
// texts) and the older 8-bit build of the firmware loader and the depth-file
// editor (no source field in log lines, 8-bit log, no ShowInformationOk /
// ConfirmOkCancel in its callers). Every message is logged before it is shown;
// the quiet flag shows nothing and returns the caller's default answer.
#include "platform/MessageService.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace platform {
class Settings;
}

enum class DialogsBuild {
    Brantholm, // newest build: UTF-8 log with source field, version in ShowErrorAt
    Corvell,   // as Brantholm's, log capped, exception texts end with " <>"
    Fenwray,   // older 8-bit build; its operations catch and log exceptions
    Dellmoor,  // older 8-bit build; only LogToFile catches
};

// Chosen once by each program before its first message. Also sets MaxLogSize
// to the build's cap (its value at program load).
void SetDialogsBuild(DialogsBuild build);
DialogsBuild CurrentDialogsBuild();

// What sets the builds apart; one implementation reads these switches.
struct DialogsProfile {
    bool sourceField;       // log lines carry the 20-character source field
    bool eightBitLog;       // log written in Windows-1252 instead of UTF-8
    bool versionInErrorAt;  // ShowErrorAt: program version and the bare unit name
    bool stackField;        // caught-exception texts end with " <>"
    bool routinesCatch;     // message and start-up routines report their own exceptions
    bool informationCancel; // ShowInformation's check-box dialog has Cancel besides OK
    int32_t maxLogSize;     // the log cap of this build (0 = never trimmed)
    platform::MessagePlacement placement; // of the check-box dialogs
};
const DialogsProfile &ProfileOf(DialogsBuild build);
const DialogsProfile &CurrentDialogsProfile();

// Exception boxes are shown unless this is set (an unattended batch run sets
// it: the exception is then only logged). Off at program load.
void SetExceptionBoxesQuiet(bool quiet);

// An unattended batch run also writes what it would have shown the user to
// standard error: every error, warning and information message shown quiet
// (not the questions) and every caught exception, one line each (line breaks
// turned into blanks). Off at program load.
void SetMessagesToStandardError(bool on);
// Writes `text` as one such line when that is on.
void WriteStandardErrorLine(const QString &text);
// While it lives, every such line begins with `prefix` (the lines of one
// hole name their hole); nested prefixes restore the one before them.
class StandardErrorPrefix {
public:
    explicit StandardErrorPrefix(const QString &prefix);
    ~StandardErrorPrefix();
    StandardErrorPrefix(const StandardErrorPrefix &) = delete;
    StandardErrorPrefix &operator=(const StandardErrorPrefix &) = delete;

private:
    QString previous_;
};

// Says once per file, in the log and on standard error (in every mode,
// without a box), that one of the program's own files (settings, processing
// parameters) is not used: `text` names the file, says why and what the
// program does instead.
void ReportOwnFileRefused(const QString &path, const QString &text);
// The same for settings whose file is refused ("The settings file X cannot
// be used: it is a named pipe. ..."); nothing for none, or for settings whose
// file is used (a file that cannot be written is said by the store, through
// ReportSettingsProblems). A settings file that is a folder, which no one
// put there by chance and which keeps every setting of every run from being
// kept, is said in a box too, unless `quiet`.
void ReportSettingsRefused(const platform::Settings *settings, bool quiet = false);
// The same for Qt's own settings file, the file dialogs' state, when
// platform::KeepQtSettingsUnderRoot refused it.
void ReportQtSettingsRefused(bool quiet = false);
// The program says itself why it cannot use its own file `path` (Brantholm
// ends when its key is a folder): the reports above leave that file out.
void SayOwnFileItself(const QString &path);
// From now on a settings file whose lock another program holds, or whose
// write fails, is said the same way, once per file and problem.
void ReportSettingsProblems();
// Says `text` in the log (as from `source`, `line`) and on standard error, in
// every mode, without a box: settings a save could not write.
void ReportSettingsNotWritten(const QString &text, const QString &source, unsigned line);

// The settings section that holds one "do not show again" flag per message key.
inline const char *DialogDisplaySection() { return "DialogDisplay"; }

// Process-wide values used by the log (set by ProgramStart and the about form).
extern QString LogFilePath;
extern QString TempFilesPath;
extern QString ProgramVersionText;
extern int32_t MaxLogSize;

// Appends one line to the program log, trimming the log to `cap` bytes first
// when cap > 0. 0 written (also when the log cannot be opened or LogFilePath
// is empty; a log that is no regular file, or a link to one, is never opened
// for writing and standard error says so once), 1 trimming failed and the line was not written, 2 an exception
// occurred. The line: "yy/mm/dd hh:mm:ss (" + ProgramVersionText + ":" +
// source padded with '_' and cut to 20 characters + ":" + line as "%5.5u" +
// ") " + text, trimmed, CR and LF turned into blanks, ended by CR LF. The older
// builds leave out the source field and write 8-bit text.
// Trimming keeps the complete lines within the last `cap` bytes; a tail with
// no line feed is kept from the cap boundary, so logging always goes on.
int LogToFile(const QString &text, const QString &source, unsigned line, int32_t cap);

// Holds back the log lines of the current thread while it lives (nested
// captures: the innermost holds them); exception reports caught meanwhile are
// held back too and show no box. Work done ahead on another thread, or ahead
// of its turn, logs through one and has its lines written (Replay, on the
// thread whose turn it is) or dropped.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    struct Line {
        QString text, source;
        unsigned line;
        int32_t cap;
    };
    using Held = std::vector<Line>;

    bool Empty() const { return Lines.empty(); }
    // The lines held so far; the capture goes on empty.
    Held Take() { return std::exchange(Lines, {}); }
    // Writes held lines to the log in their order (through the current
    // capture, if any).
    static void Replay(const Held &lines);
    // True while a capture is current on this thread.
    static bool Active();

private:
    friend int LogToFile(const QString &, const QString &, unsigned, int32_t);
    Held Lines;
    LogCapture *Outer;
};
int LogText(const wchar_t *text, const wchar_t *source, unsigned line, int32_t cap);

// The message routines log their text first (questions also their answer,
// "Answer: YES"/"Answer: NO"/"Answer: OK"/"Answer: Cancel"), then show a box
// through the platform's message service unless `quiet`, which shows nothing
// and returns the default answer. With a settings object the box carries the
// "Do not show this message again." check box: its key in section
// "DialogDisplay" (default true) decides whether the box is shown at all, and
// is written back as the negation of the box's state. Questions focus the
// default answer's button either way. Without one: plain boxes "Confirm?",
// "Error", "Info"
// (warning icon for ShowWarning, information icon for ShowInformation).
// ShowErrorAt shows text + " (" + [version + ":" in Brantholm's build] +
// place + ":" + line + ")".
bool ConfirmYesNo(const QString &text, platform::Settings *settings, const QString &key,
                  bool defaultAnswer, bool quiet);
bool ConfirmOkCancel(const QString &text, platform::Settings *settings, const QString &key,
                     bool defaultAnswer, bool quiet);
void ShowError(const QString &text, bool quiet);
void ShowWarning(const QString &text, bool quiet);
void ShowInformation(const QString &text, platform::Settings *settings, const QString &key, bool quiet);
void ShowInformationOk(const QString &text, platform::Settings *settings, const QString &key, bool quiet);
void ShowInfo(const QString &text, bool quiet);
void ShowErrorAt(const QString &text, const QString &source, unsigned line, bool quiet);

// The exception-box convention: "Exception caught: <file>:<line>; <message>"
// (Corvell's build adds " <>") logged with <file>, line 0 and cap 0, then shown
// in a box titled "Program Error in <owner>" ("Program Error" when owner is
// empty) unless SetExceptionBoxesQuiet. Never throws. Use VORTREL_CATCH so
// file and line are the handler's.
void ReportException(const char *owner, const char *sourceFile, unsigned line, const std::exception &e);
void ReportException(const char *owner, const char *sourceFile, unsigned line);

// try { ... } VORTREL_CATCH("TBrantholm", return -1)
// The statements after the owner run after the box, in both handlers.
#define VORTREL_CATCH(owner, ...)                                                        \
    catch (const std::exception &vortrelCaught)                                          \
    {                                                                                    \
        ReportException(owner, __FILE_NAME__, __LINE__, vortrelCaught);                  \
        __VA_ARGS__;                                                                     \
    }                                                                                    \
    catch (...)                                                                          \
    {                                                                                    \
        ReportException(owner, __FILE_NAME__, __LINE__);                                 \
        __VA_ARGS__;                                                                     \
    }
