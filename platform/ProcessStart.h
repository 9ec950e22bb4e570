#pragma once
// What every program of the suite sets in its process first, before
// anything is written.
namespace platform {

// A write beyond the process's file size limit (ulimit -f) fails with
// "File too large" (EFBIG), which the programs report as they report a full
// disk, instead of the system ending the process (SIGXFSZ) with whatever was
// not saved yet.
void StartProcess();

} // namespace platform
