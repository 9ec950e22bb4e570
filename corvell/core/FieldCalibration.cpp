// The control program's calibrations, its station math and the store into the tool.
#include "corvell/core/FieldCalibration.h"

#include "corvell/core/ToolIdentify.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"
#include "lib/common/fSerial.h"

#include <algorithm>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

const QByteArray kWake("!");
const QByteArray kStoreCommand("\x16", 1);
constexpr char kStoreYes = 'Y';
constexpr char kPrompt = '>';
constexpr char kQuestion = '?';
constexpr int32_t kAfterYesMs = 100;
// A character on the line: start bit, 8 data bits, stop bit.
constexpr int64_t kBitsPerCharacter = 10;

} // namespace

TFieldCalibrations::TFieldCalibrations()
{
    FillCalibration(DiskCalibration, 0xFF);
    FillCalibration(ToolCalibration, 0xFF);
}

bool ProcessActiveStation(const TFieldCalibrations &calibrations, ResultType &station, bool ignoreZ)
{
    if (!calibrations.ActiveCalibration)
        return false;
    const TProcessShot math; // no azimuth offset, no angle convention
    return math.ProcessStation(*calibrations.ActiveCalibration, station, ignoreZ);
}

namespace {
const QString kIncorrectResponse = QStringLiteral(
    "No response or incorrect response from tool. Check that tool has batteries and that correct COM port was chosen.");
} // namespace

QString IncorrectResponseText() { return FormSerial ? IncorrectAnswerText(*FormSerial) : kIncorrectResponse; }

QString IncorrectAnswerText(const TFormSerial &serial)
{
    // A port that failed or a stop the operator made is never blamed on the tool.
    if (serial.WaitsAbandoned() || !serial.LineFailure().isEmpty())
        return NoAnswerText(serial);
    return kIncorrectResponse;
}

int32_t LineTimeoutMs(int32_t characters, int32_t baud, int32_t leastMs)
{
    if (baud <= 0)
        return leastMs;
    // Half as long again as the time on the line, and a second for the tool to begin.
    const int64_t lineMs = int64_t(characters) * kBitsPerCharacter * 1000 / baud;
    return int32_t(std::clamp<int64_t>(lineMs * 3 / 2 + 1000, leastMs, INT32_MAX));
}

int32_t iStoreCalibration(TFormSerial &serial, const CALIBRATION_RECORD_TYPE &record,
                          const std::function<void(const QString &, bool)> &setStatus, const TStoreTimes &times)
{
    try {
        serial.iWaitForChar(kWake, kPrompt, 0, times.WakeMs);
        if (setStatus)
            setStatus(QStringLiteral("Storing calibration (takes about 50s)"), true);
        if (serial.iWaitForChar(kStoreCommand, kQuestion, 0, times.QuestionMs) != 1) {
            ShowExchangeErrorAt(&serial, IncorrectAnswerText(serial), kSource, __LINE__);
            return 1;
        }
        bool written = serial.WriteByte(kStoreYes) == 0;
        if (written) {
            serial.Delay(kAfterYesMs);
            written = serial.WriteString(CalibrationBytes(record)) == 0;
        }
        if (!written) {
            // The tool may be waiting for the rest of the record: "!" is taken
            // as record bytes then, and the record is not stored whole.
            const QString failed = serial.LineFailure().isEmpty() ? QString() : QLatin1Char('\n') + NoAnswerText(serial);
            ShowErrorAt(QStringLiteral("The calibration could not be sent to the tool; it is not stored.") + failed,
                        kSource, __LINE__, false);
            return 1;
        }
        // The closing "!": the tool keeps the record meanwhile.
        serial.iWaitForChar(kWake, 0, 0, times.SettleMs);
        LogToFile(QStringLiteral("Calibration sent to tool"), kSource, __LINE__, MaxLogSize);
        return 0;
    }
    VORTREL_CATCH("TCorvellMainForm", return 1)
}
