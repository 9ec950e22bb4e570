#pragma once
// The command line of the processing program: the survey file name and the
// two-letter switches (batch mode, overrides, file numbers). No widgets: the
// main window runs the parser before it creates anything else.
//
// An argument is the survey file name when it does not begin with '/', or
// when it begins with '/' (an absolute path) and names an existing file or
// contains a further '/'. Every other argument beginning with '/' is a switch:
// its code is the second and third characters (case-sensitive), its value the
// rest. Angles are given in degrees and kept in radians, lengths in metres.
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/ProgramCommandLine.h"

#include <QString>
#include <QStringList>

struct TCommandLine {
    bool HasFileArgument = false;
    QString FileArgument;
    TSurveyOptions Survey;      // batch mode, hole list, overrides, depth window, fit weights
    TProcessOverrides Process;  // zero-depth insertion, user and sighted reference azimuths
    int OutputFileNumber = 0;
    bool FileOutputEnabled = true;
    int LogFileNumber = 0;
};

// Parses `arguments` (without the program name) into `into`, which is reset
// first. False on a bad command line; `into` then holds what was read before
// the bad argument (QuietMode tells whether "QP" came before it). `processId`
// replaces negative "FS" and "LF" numbers.
bool ParseCommandLine(const QStringList &arguments, qint64 processId, TCommandLine &into,
                      QString *problem = nullptr);

// True when any argument is the batch switch "QP" (checked before the
// application object exists, to choose the window-less platform).
bool CommandLineAsksBatch(const QStringList &arguments);

// The hole list of the "sn" switch: the first character dropped, the text up
// to the last '|' split at every '|'. No '|': an empty list.
QStringList ParseHoleList(const QString &value);

// "BrantholmLog" + the number when not 0 + ".txt".
QString LogFileNameFor(int logFileNumber);

// The whole command line as one text: the program path and every argument,
// those holding blanks in double quotes.
QString WholeCommandLine(const QString &program, const QStringList &arguments);

// The usage text: the survey argument rule, the switches and the exit codes.
QString UsageText();

// The reason a batch run gives on standard error for its exit code (the
// codes of the README's table); a generic text for other codes.
QString BatchExitReason(int code);
