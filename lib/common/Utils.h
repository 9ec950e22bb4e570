#pragma once
// Start-up and utility routines shared by the programs: the program's folders
// and the start of its log, the one-time migration copy of calibration and log
// files, the program and operating-system versions, numeric edit checks,
// calendar time to UTC seconds, screen metrics, whole-text number checks.
//
// One implementation; what differs between the programs (start line, where
// the migration flag lives, message texts, log cap) comes from the build
// chosen with SetDialogsBuild (lib/common/Dialogs.h), see StartupProfile.
// Folders end with '/'. Widget helpers (ScaleControl) are in platform/ui.
#include "lib/common/Dialogs.h"

#include <QString>
#include <cstdint>
#include <ctime>

namespace platform {
class EditField;
}

// Set by ProgramStart (LogFilePath, TempFilesPath, MaxLogSize: Dialogs.h).
extern QString ProgramPath;
// Set by InitScreenMetrics: pixels per inch (96 until measured), screen size
// in pixels, and the scale DPI / 96.
extern int32_t DpiX;
extern int32_t DpiY;
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
extern double ScaleX;
extern double ScaleY;

// Per-build texts and places of the start-up routines.
struct StartupProfile {
    QString startLine;        // first log line of a run
    QString copyDoneKey;      // registry key of "CompatibilityFileCopyDone"
    QString reportTo;         // last line of the copy-problem message
    QString mustBePositive;   // ValidateEdit texts, the edit's text follows
    QString mustBeNonNegative;
    QString mustBeNonPositive;
    QString mustBeNegative;
};
const StartupProfile &StartupProfileOf(DialogsBuild build);

// The registry value that records a migration copy finished without failures.
inline QString CompatibilityFileCopyDoneValue() { return QStringLiteral("CompatibilityFileCopyDone"); }

// Fixes ProgramPath, TempFilesPath (common app data + "Tarnwick/Vortrel/", or
// ProgramPath when there is none), LogFilePath (TempFilesPath + logFileName)
// and MaxLogSize, logs the start, makes the one-time migration copy (its
// message obeys `quiet`) and sets `defaultDataFolder` (desktop + "Gyro Data/",
// else documents + "Tarnwick/Vortrel/", else ProgramPath; created).
void ProgramStart(const QString &logFileName, QString &defaultDataFolder, bool quiet = false);
// ProgramStart with the program folder given (ProgramStart passes the
// executable's folder; tests pass a folder of their own).
void ProgramStartAt(const QString &programFolder, const QString &logFileName, QString &defaultDataFolder,
                    bool quiet = false);

// Result bits of the copies.
enum : int { kFilesCopied = 1, kCopyFailed = 2 };

// Copies "*.cal", "*.calb", "*.bin" and "*log.txt" (in that order) from one
// folder to another; 0 when the folders are the same. OR of the results.
int CopyCalibrationAndLogFiles(const QString &fromFolder, const QString &toFolder, bool overwrite);
// Copies every regular file of `fromFolder` matching `pattern` (letter case
// ignored) to the same name in `toFolder`. Bit 1: a file copied; bit 2: a copy failed
// for another reason than an existing target (which is skipped unless
// `overwrite`, and then replaced atomically).
int CopyMatchingFiles(const QString &fromFolder, const QString &toFolder, const QString &pattern, bool overwrite);

// The version compiled into the program: text "major.minor.release.build" and
// the packed value (major & 0xFF) << 24 | (minor & 0xFF) << 16 | (build & 0xFFFF).
int32_t GetProgramVersion(QString *versionText);
int32_t PackProgramVersion(unsigned major, unsigned minor, unsigned build);
// The operating system: kernel type and version and the product name.
QString GetWindowsVersion();
// True when the computer is a 64-bit one.
bool IsWow64();

// ValidateEdit modes: low nibble the number type, high nibble the sign rule.
enum : uint8_t {
    kValidateFloat = 0x01,
    kValidateInteger = 0x02,
    kValidatePositive = 0x10,
    kValidateNonNegative = 0x20,
    kValidateNonPositive = 0x40,
    kValidateNegative = 0x80,
};
// Trims the edit's text (writing it back) and checks it as a number of the
// mode's type and sign rule; a failure is shown in an "ERROR" box (also in
// quiet runs) and gives false. Not-a-number and infinities are refused.
bool ValidateEdit(platform::EditField &edit, uint8_t mode);

// Text to number as a user types it: the user's locale (no group separators)
// or the C locale; false for anything else, not-a-number and infinities. Where
// the user's locale groups digits with '.', text that reads as a grouped
// number there ("1.234", "12.345.678") is ambiguous and false, never read with
// '.' as the decimal point; "1.5", "1,5" and "1234" still read.
bool TextToFloat(const QString &text, double *value);
// Number to text as the user reads and types it: the user's decimal
// separator, no group separators, so that TextToFloat reads it back. Format
// and precision as QLocale::toString takes them; the default is the general
// number format (up to 15 significant digits, no trailing zeros).
QString FloatToText(double value, char format = 'g', int precision = 15);
// The message for text that TextToFloat refuses: "Invalid floating point
// number: " and the text; for text that is ambiguous where '.' groups digits
// also what it may mean and how to type it.
QString InvalidFloatText(const QString &text);

// Seconds since 1970-01-01 00:00 UTC of the calendar time `t` read as UTC
// (fields may be out of range and are carried over; tm_isdst is ignored), the
// same in every time zone; -1 when the result is before 1970 or beyond int32.
int32_t CalendarToUtcSeconds(const std::tm &t);

// DpiX/DpiY from the primary screen (96 without one), ScreenWidth/ScreenHeight,
// ScaleX/ScaleY.
void InitScreenMetrics();

// Whole-text checks: parsed as a double (C locale; leading white space and a
// sign accepted) resp. a base-10 32-bit integer, valid when the conversion
// took at least one character and ended exactly at the end of the text (a
// text of 100 characters or more is cut to 99 first). Not-a-number,
// infinities and out-of-range values are not valid.
bool IsValidFloat(const QString &text);
bool IsValidInteger(const QString &text);
