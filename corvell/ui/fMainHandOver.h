#pragma once
// The single-instance rule of the control program: a start while another
// instance of the same user runs hands its command line over and ends.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The class name other programs address the main window by.
inline QString CorvellWindowClassName() { return QStringLiteral("TCorvellMainForm"); }
// Longest hand-over text the running instance takes, in bytes.
inline constexpr int kMaxHandOverLength = 258;
// WM_ACTIVATE: bring the main window to the front.
inline constexpr uint32_t kActivateMessage = 0x0006;
// WM_USER + 101: the port in use was removed; WM_USER + 102: it failed. Their
// data: wParam and lParam as two 32-bit little-endian numbers (missing ones 0).
inline constexpr uint32_t kPortRemovedMessage = 0x0400 + 101;
inline constexpr uint32_t kPortErrorMessage = 0x0400 + 102;
// WM_USER + 103: close the main window as the operator's close does.
inline constexpr uint32_t kCloseProgramMessage = 0x0400 + 103;
// How long a second instance waits for the running one to take its message.
inline constexpr int kHandOverTimeoutMs = 30000;

// The command line as one 8-bit text: the arguments separated by blanks, an
// argument holding a blank in double quotes unless it came quoted (a single
// file name with blanks thus arrives quoted once and the receiver takes the
// quotes off again).
QByteArray HandOverText(const QStringList &arguments);

// The receiver's reading of a hand-over: nothing (empty) when it is too long;
// else the text with one pair of surrounding double quotes removed (a leading
// quote drops the first and the last character).
QString HandOverArgument(const QByteArray &data);

// What a second start hands over for `arguments`: the name the running
// instance takes from them (HandOverArgument), made absolute from this
// start's current folder, since the running instance has a folder of its
// own. None for none. None with `problem` set when that file cannot be
// opened as a depth/time file ("Could not open depth file X: it is a
// directory") or its name cannot be handed over whole (too long, or
// characters the 8-bit hand-over text cannot carry).
QStringList HandOverNames(const QStringList &arguments, QString *problem);

// A second instance: brings the running window to the front and hands
// `arguments` over when there are any, returning once the running instance
// has handled them (its answer box, if any, answered; a hand-over it put
// aside until its survey state is known or its exchange with the tool has
// ended is handled only then). False with `problem` set when it was not
// handled: the running instance did not take it within the time-out (it is
// withdrawn then) or ended before it answered.
bool HandOverToRunningInstance(const QStringList &arguments, QString *problem);
