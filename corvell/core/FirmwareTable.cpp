// The latest known firmware per hardware revision and the firmware notice.
#include "corvell/core/FirmwareTable.h"

#include "lib/common/Dialogs.h"

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

// Pairs a hardware revision code with the newest firmware version known for it.
struct LatestFirmware {
    int16_t revision;
    double version;
};
// Searched from the start, so the first entry for a revision wins.
constexpr LatestFirmware kLatestFirmware[] = {{4, 3.803}, {6, 3.805}, {7, 3.911}, {8, 3.945}};

// Shortest general text of a version (up to 15 significant digits, no
// trailing zeros): 3.945, 9999.9.
QString VersionText(double version) { return QString::number(version, 'g', 15); }

} // namespace

double LatestFirmwareVersion(int16_t revision)
{
    try {
        for (const LatestFirmware &entry : kLatestFirmware)
            if (entry.revision == revision)
                return entry.version;
        // The code is printed unsigned, so a revision of -1 shows as 65535.
        const QString text = QStringLiteral("Unknown hardware revision code ")
            + QString::number(static_cast<uint16_t>(revision));
        LogToFile(text, kSource, __LINE__, MaxLogSize);
        ShowErrorAt(text + QStringLiteral(". Please contact support."), kSource, __LINE__, false);
        // 9999.9 is above every table version, so ShowFirmwareNotice then shows the upgrade notice
        // for any smaller firmware version.
        return kUnknownRevisionFirmware;
    }
    // An exception also yields the unknown-revision value.
    VORTREL_CATCH("TCorvellMainForm", return kUnknownRevisionFirmware)
}

void ShowFirmwareNotice(double firmwareVersion, uint16_t hardwareRevision, const QString &supportAddress)
{
    const auto revision = static_cast<int16_t>(hardwareRevision);
    // Each call for an unknown revision logs and shows its error again.
    if (LatestFirmwareVersion(revision) < firmwareVersion)
        ShowInformation(QStringLiteral("This is an outdated version of the Vortrel software for this instrument.\n"
                                       "You can continue your survey, but please upgrade your software soon."),
                        nullptr, QString(), false);
    // The table value is looked up again here and once more for the notice text.
    if (LatestFirmwareVersion(revision) > firmwareVersion)
        ShowInformation(QStringLiteral("To my knowledge, the lastest instrument firmware version is [")
                            + VersionText(LatestFirmwareVersion(revision))
                            + QStringLiteral("]\nYour instrument is reporting firmware version [")
                            + VersionText(firmwareVersion)
                            + QStringLiteral("]\nFor firmware version 3.3 or greater, field upgrade of firmware is "
                                             "possible.\nPlease check our support website at")
                            + supportAddress
                            + QStringLiteral("\n\nYou can continue your survey, but please upgrade your firmware soon."),
                        nullptr, QString(), false);
}
