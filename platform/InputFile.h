#pragma once
// Opening a file for reading: every reader of every program opens its input
// here, whether it comes from outside the program (named by the user, found
// by name in a data folder) or is one of the program's own (settings,
// processing parameters), so that none waits for ever or reads without end
// on what is not a file of its kind.
//
// A named pipe would block the open, and then the read, until some other
// program writes into it; a device such as /dev/zero never ends, so a reader
// that takes the whole file or reads line by line eats memory or time
// without limit; a folder reads as nothing or fails later with a message
// about the content. All of them are refused before anything is read, and
// so is a regular file larger than its kind can be. Links are followed: a
// link to a regular file is that file.
#include <QString>
#include <QtGlobal>
#include <cstdio>

class QFile;

// What a reader reads, named as its refusal names it ("it is too large to be
// a calibration file"), with the largest size such a file can have.
struct TInputFileKind {
    const char *Name;
    qint64 MaxSize;
};

// The operator's record of one survey: a line (at most 1023 characters, about
// 70 as written) per event taken by hand or by the shot clock, stations some
// seconds apart. A day of one line a second is 6 MB; the depth-file editor
// holds the file whole.
inline constexpr TInputFileKind DEPTH_TIME_FILE{"depth/time file", qint64(64) << 20};
// The tool's data as downloaded, two hex digits a byte. The fastest tool (R9
// at 480 Hz) fills 480 lines of 71 characters a second, 3 GB a day; the
// reader streams it, so the bound is only that no tool records for weeks.
inline constexpr TInputFileKind SURVEY_DATA_FILE{"survey data file", qint64(64) << 30};
// One calibration record: 3280 bytes as ".calb" or ".bin", about 5 KB of
// numbers as ".cal".
inline constexpr TInputFileKind CALIBRATION_FILE{"calibration file", qint64(1) << 20};
// Some forty keys of an ini file, about 2 KB.
inline constexpr TInputFileKind PROCESSING_PARAMETER_FILE{"processing parameter file", qint64(1) << 20};
// A program's settings: some hundred values, a section per tool with its
// battery values, a key per message not to show again; some kilobytes. The
// settings are parsed whole.
inline constexpr TInputFileKind SETTINGS_FILE{"settings file", qint64(16) << 20};
// An Excel 97-2003 workbook a result sheet is added to: a BIFF8 sheet holds
// at most 65536 rows of 256 cells, some megabytes of numbers; the workbook is
// read whole and written again.
inline constexpr TInputFileKind WORKBOOK_FILE{"workbook", qint64(256) << 20};
// The program image of the tool's processor as text lines, some hundred
// kilobytes; at the bootloader's 9600 baud 16 MiB would take five hours.
inline constexpr TInputFileKind FIRMWARE_FILE{"firmware file", qint64(16) << 20};

// Opens `path` for reading without ever waiting. Returns the descriptor, or -1
// with `reason` set: "no such file", "it is a link to a file that is not
// there", "it is a directory", "it is a named pipe", "it is a device", "it is
// a socket", "it is too large to be a <kind> (<n> bytes)", or the system's
// text. `systemError` (when given) gets the errno of an open the system
// refused, 0 when the file was opened or refused here: such a refusal stays
// whatever a second attempt would find.
int OpenInputFile(const QString &path, const TInputFileKind &kind, QString *reason, int *systemError = nullptr);

// The same into `file` (its name set), read-only.
bool OpenInputFile(QFile &file, const TInputFileKind &kind, QString *reason, int *systemError = nullptr);

// Why a file of this mode (st_mode) is no file to read or to replace:
// "it is a directory", "it is a named pipe", "it is a device", "it is a
// socket", "it is not a regular file"; "" for a regular file.
QString FileTypeRefusal(unsigned mode);

// The same as a C stream opened with `mode` ("r" or "rb"); null on failure.
std::FILE *OpenInputStream(const QString &path, const TInputFileKind &kind, const char *mode, QString *reason,
                           int *systemError = nullptr);
