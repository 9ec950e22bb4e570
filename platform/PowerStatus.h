#pragma once
// The computer's power supply as the kernel reports it under
// /sys/class/power_supply: whether it runs on mains, and its battery's charge.
#include <QString>
#include <optional>

namespace platform {

struct PowerStatus {
    bool MainsKnown = false;  // a mains adapter reports whether it is online
    bool OnMains = false;
    bool HasBattery = false;  // a system battery (not a mouse's or a phone's)
    int BatteryPercent = -1;  // 0 .. 100; -1, no figure: no battery, or it gives none
    bool Charging = false;
};

// Reads the supplies under `folder`; nothing when the folder cannot be read.
// Without a mains adapter the battery's own state says whether it discharges.
std::optional<PowerStatus> ReadPowerStatus(const QString &folder = QStringLiteral("/sys/class/power_supply"));

} // namespace platform
