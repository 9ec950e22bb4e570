#pragma once
// The computer's memory as the about forms show it.
#include <QtGlobal>

namespace platform {

// Total physical memory in kBytes and the memory load in percent (the share
// not available to programs), from /proc/meminfo. False when unknown.
bool MemoryStatus(qint64 *totalKiloBytes, int *loadPercent);

} // namespace platform
