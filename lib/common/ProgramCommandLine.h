#pragma once
// What every program answers from its command line before anything else
// starts: "--help", "-h" or "/?" anywhere ask for the program's usage text,
// "--version" for its version; both go to standard output and the program
// ends with 0 (these arguments are never taken as file names). And a program
// that needs a window and has no display to show it on says so in one line
// on standard error instead of aborting inside the window system.
#include <QString>
#include <QStringList>

enum class TInfoRequest { None, Usage, Version };
TInfoRequest CommandLineAsksInfo(const QStringList &arguments);

// The program's arguments after its own name; a file name keeps every byte
// it came as (platform/FileNames.h).
QStringList CommandLineArguments(int argc, char **argv);

// `name` + " " + the program version ("Fenwray 1.0.0.1").
QString ProgramVersionLine(const QString &name);

// Prints `usage` or the version line of `name` when the arguments ask for
// one: true when it did (the program then ends with 0).
bool AnswerInfoRequest(const QStringList &arguments, const QString &usage, const QString &name);

// Exit code of a program that needs a display and has none.
inline constexpr int ExitNoDisplay = 2;

// True when windows can be shown: a display is named (DISPLAY,
// WAYLAND_DISPLAY) or a window platform chosen (QT_QPA_PLATFORM, the
// "-platform" argument). Otherwise writes "<program>: ..." with what is
// missing as one line to standard error and returns false.
bool WindowDisplayAvailable(const QString &program, const QStringList &arguments);
