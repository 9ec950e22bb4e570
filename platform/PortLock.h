#pragma once
// Serial ports claimed as serial programs on Linux claim them: a lock file
// "LCK.." + the device's name below /dev/ ('/' as '_') in the system's lock
// folder, holding the holder's process id on its first line (then its
// program and host, as Qt's own serial port writes it). A lock whose process
// has ended is stale and is taken over.
//
// A program claims a port for as long as it must be the only one talking to
// it, also while the port is closed (a survey running in the tool between the
// operator's actions). While this process has the port open, the serial
// port's own lock (the same file) and the device's exclusive flag hold it; the
// claim steps aside for that open and comes back at the close
// (DeviceSerialPort).
//
// The lock folder is $VORTREL_LOCK_FOLDER when set (tests, a machine whose
// lock folder is elsewhere), else the first folder of /var/lock, /etc/locks,
// /var/spool/locks, /var/spool/uucp and the temporary folder that can be
// written to. Holders are also looked for in all of those.
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// A running process that holds a port's lock.
struct PortHolder {
    int64_t pid = 0;
    QString program; // its program's name ("" when unknown)
};

// "corvell (process 1234)", or "process 1234" when the program is unknown.
QString PortHolderText(const PortHolder &holder);

// The folder this process claims ports in.
QString PortLockFolder();

// The process other than this one that holds `device`'s lock, if one does.
std::optional<PortHolder> PortHolderOf(const QString &device);

struct PortClaimResult {
    bool claimed = false;
    std::optional<PortHolder> holder; // who holds the port when not claimed (if known)
    int64_t stalePid = 0;             // the ended process whose lock was taken over (0 none)
    QString problem;                  // why the lock file could not be written
};

// Claims `device` for this process until ReleasePort (or the process ends);
// claiming a port this process claims already succeeds.
PortClaimResult ClaimPort(const QString &device);
void ReleasePort(const QString &device);
bool PortClaimedHere(const QString &device);

// The serial port's open takes the claim's place (its own lock file in the
// same place) until its close gives it back.
void StepAsideForOpen(const QString &device);
void ComeBackAfterClose(const QString &device);

} // namespace platform
