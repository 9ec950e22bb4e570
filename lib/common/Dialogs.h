#pragma once
// Program log and message dialogs shared by every program of the suite.
//
// One implementation with a build profile per program: the processing program's
// build, the control program's build (log cap, " <>" stack field in exception
// texts) and the older 8-bit build of the firmware loader and the depth-file
// editor (no source field in log lines, 8-bit log, no ShowInformationOk /
// ConfirmOkCancel in its callers). Every message is logged before it is shown;
// the quiet flag shows nothing and returns the caller's default answer.
#include <QString>
#include <cstdint>
#include <exception>

namespace platform {
class Settings;
}

enum class DialogsBuild {
    Brantholm, // newest build: UTF-8 log with source field, version in ShowErrorAt
    Corvell,   // as Brantholm's, log capped, exception texts end with " <>"
    Fenwray,   // older 8-bit build; its operations catch and log exceptions
    Dellmoor,  // older 8-bit build; only LogToFile catches
};

// Chosen once by each program before its first message.
void SetDialogsBuild(DialogsBuild build);
DialogsBuild CurrentDialogsBuild();

// Process-wide values used by the log (set by ProgramStart and the about form).
extern QString LogFilePath;
extern QString TempFilesPath;
extern QString ProgramVersionText;
extern int32_t MaxLogSize;

// Appends one line to the program log, trimming the log to `cap` bytes first
// when cap > 0. 0 written (also when the log cannot be opened), 1 trimming
// failed and the line was not written, 2 an exception occurred.
int LogToFile(const QString &text, const QString &source, unsigned line, int32_t cap);
int LogText(const wchar_t *text, const wchar_t *source, unsigned line, int32_t cap);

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
// shown in a box titled "Program Error in <owner>" ("Program Error" when owner
// is empty) and logged. Use VORTREL_CATCH so file and line are the handler's.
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
