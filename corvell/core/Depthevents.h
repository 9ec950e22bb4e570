#pragma once
// How the control program appends the lines of one survey event (a reading,
// a pause, a reference, a sight, collar values) to the survey's depth/time
// file: one open for all lines of the event, each line ended with the time
// comment of its own time, the file closed again. A file that cannot be
// opened or written is reported to the operator; the event itself (the survey
// state it changes) goes on regardless, only its lines are lost.
#include "lib/common/DepthFile.h"

#include <QString>
#include <initializer_list>

// Shown when an event's lines could not be written.
inline constexpr char DEPTH_FILE_SAVE_ERROR[] = "Could not open and save to depth file.";

// Appends `lines` to `file`. On failure shows DEPTH_FILE_SAVE_ERROR with the
// caller's source place (ShowErrorAt) and returns true; false on success.
bool bWriteDepthEvent(TDepthFile &file, std::initializer_list<TDepthLine> lines, const QString &source,
                      unsigned line);
