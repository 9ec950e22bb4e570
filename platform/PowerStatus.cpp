/*
 * Walks the supply folders under `folder` in name order. It takes the mains state from every
 * adapter of type Mains, and the charge and charging state from the first system battery only.
 * When no adapter reported, the battery's own status decides the mains flag.
 */
#include "platform/PowerStatus.h"

#include <QDir>
#include <QFile>

namespace platform {

namespace {

// The first line of a small attribute file, or empty.
QByteArray Attribute(const QString &supply, const char *name)
{
    QFile file(supply + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 64 bytes are read, with the trailing newline trimmed.
    return file.read(64).trimmed();
}

} // namespace

std::optional<PowerStatus> ReadPowerStatus(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    PowerStatus status;
    QByteArray batteryState;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString supply = dir.filePath(name);
        const QByteArray type = Attribute(supply, "type");
        if (type == "Mains") {
            status.MainsKnown = true;
            // One online adapter is enough: adapters reading 0 and 1 give OnMains true.
            status.OnMains = status.OnMains || Attribute(supply, "online") == "1";
        } else if (type == "Battery" && Attribute(supply, "scope") != "Device" && !status.HasBattery) {
            status.HasBattery = true;
            bool ok = false;
            const int percent = Attribute(supply, "capacity").toInt(&ok);
            // A figure that does not parse, or is out of range such as 105, leaves -1.
            status.BatteryPercent = ok && percent >= 0 && percent <= 100 ? percent : -1;
            batteryState = Attribute(supply, "status");
            status.Charging = batteryState == "Charging";
        }
    }
    // A battery status of Charging, Full or Not charging then counts as mains; Discharging counts
    // as not.
    if (!status.MainsKnown && status.HasBattery && !batteryState.isEmpty() && batteryState != "Unknown") {
        status.MainsKnown = true;
        status.OnMains = batteryState != "Discharging";
    }
    return status;
}

} // namespace platform
