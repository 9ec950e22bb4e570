#pragma once
// The latest firmware version known for each hardware revision of the tool,
// and the notice that compares the tool's firmware with it.
#include <QString>
#include <cstdint>

// Returned for a revision the table does not know (after an error message).
inline constexpr double kUnknownRevisionFirmware = 9999.9;

// The latest known firmware version of a hardware revision: 4, 6, 7 and 8 are
// known; any other revision is logged, shown as an error and gives 9999.9.
double LatestFirmwareVersion(int16_t revision);

// Tells the operator when the tool's firmware differs from the latest known
// one for its revision: newer firmware means this program is outdated, older
// firmware should be upgraded (`supportAddress` follows the support-website
// line). Equal versions show nothing. The table is consulted for each of the
// two comparisons and once more for the text of the upgrade notice.
void ShowFirmwareNotice(double firmwareVersion, uint16_t hardwareRevision, const QString &supportAddress);
