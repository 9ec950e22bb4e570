// The toolface reference measurement and the decode of the wireline reading.
#include "corvell/core/ToolfaceReference.h"

#include "corvell/core/CorvellSettings.h"
#include "lib/common/Dialogs.h"
#include "lib/common/HexLetterCase.h"
#include "lib/common/Utils.h"
#include "platform/Cp1252.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

const QByteArray kWirelineMode("W");
const QByteArray kModeSeven("7");
const QByteArray kReading("R");
const QByteArray kLeaveWireline("\x1b!", 2);
const QByteArray kStop("!");
const QByteArray kPowerOff("P");
constexpr char kPrompt = '>';
constexpr char kReadingMark = '%';

// Factors of the sensor fields by hardware revision.
constexpr double kR4Scale = 3.0517578125e-7; // 1/3276800
constexpr double kR4Offset = 0.06;
constexpr double kR4MagGain = 2.456322435904698;
constexpr double kR4MagOffset = 3.658536585;
constexpr double kR4Temperature = 0.003515625;
constexpr double kR7Accel = 2.98023223876953125e-7; // 5/2^24
constexpr double kR8Accel = 1.9669532963462192e-7;
constexpr double kMag = 5.035400390625e-5;          // 3.3/65536
constexpr double kTemperature = 0.0008056640625;    // 3.3/4096

void Status(TToolfaceMeasurement &m, const QString &text, bool blink)
{
    if (m.Hooks.SetStatus)
        m.Hooks.SetStatus(text, blink);
}

void Step(TToolfaceMeasurement &m)
{
    if (m.Hooks.StepProgress)
        m.Hooks.StepProgress();
}

void NoResponse(unsigned line) { ShowExchangeErrorAt(FormSerial, NoResponseText(), kSource, line); }

uint32_t NowOf(const TToolfaceMeasurement &m)
{
    return m.Now ? m.Now() : static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
}

// Steps 4 to 11 of the measurement: true when it failed.
bool Measure(TToolfaceMeasurement &m, int alignment, double sightAngle)
{
    TToolContact &tool = m.Tool;
    TFormSerial &serial = tool.Serial;
    const bool identified = WakeAndIdentifyTool(
        tool, PortOpening::Reopen,
        WakeStageStatus([&m](const QString &text, bool blink) { Status(m, text, blink); }, [&m] { Step(m); }));
    if (!identified)
        return true;
    const QString serialNo = platform::FromCp1252(QByteArray(tool.ToolSerialNo.data()));
    if (m.Hooks.ShowSerialNo)
        m.Hooks.ShowSerialNo(serialNo);
    Step(m);

    CalibrationFileOptions options;
    options.AllowOldBinary = false;
    options.DeleteSuperseded = m.DeleteASCIICalfile;
    QString message;
    if (LoadCalibration(TempFilesPath, serialNo, message, options, m.Calibrations.FillerState,
                        m.Calibrations.DiskCalibration)
        != CALIBRATION_LOADED) {
        ShowError(message, false);
        return true;
    }
    m.Calibrations.ActiveCalibration = &m.Calibrations.DiskCalibration;
    Step(m);

    Status(m, QStringLiteral("Initiate wireline mode"), false);
    if (serial.iWaitForChar(kWirelineMode, kPrompt, 0, m.Times.WirelineModeMs) != 1
        || serial.iWaitForChar(kModeSeven, kPrompt, 0, m.Times.ModeSevenMs) != 1) {
        NoResponse(__LINE__);
        return true;
    }
    Step(m);
    Status(m, QStringLiteral("Reset and wait for wireline data"), true);
    // A reading of another exchange must never be decoded: the buffer starts empty.
    tool.ReplyBuffer.fill(0);
    if (serial.CaptureBetween(kReading, kReadingMark, 0, m.Times.ReadingMs, tool.ReplyBuffer, kWirelineReadingLength)
        != 0) {
        NoResponse(__LINE__);
        return true;
    }
    tool.ReplyBuffer[kWirelineReadingLength] = 0;

    if (DecodeWirelineData(m) != TWirelineDecode::Decoded)
        return true;
    const double offset = m.WirelineStation.GravToolface - sightAngle;
    const uint32_t now = NowOf(m);
    LogToFile(QStringLiteral("Toolface offset ") + QString::number(offset, 'g', 17) + QStringLiteral(" rad, alignment ")
                  + QString::number(alignment) + QStringLiteral(", tool ") + serialNo,
              kSource, __LINE__, MaxLogSize);
    if ((alignment == 0 || alignment == 1)
        && (!m.SurveyIni || !WriteToolfaceReference(*m.SurveyIni, serialNo, alignment, {offset, now}))) {
        ShowErrorAt(QStringLiteral("The toolface offset could not be stored in the settings."), kSource, __LINE__,
                    false);
        return true;
    }
    Step(m);
    Status(m, QStringLiteral("Stopping Survey in bToolfaceRecord"), true);
    if (serial.iWaitForChar(kLeaveWireline, kPrompt, 0, m.Times.LeaveMs) != 1) {
        NoResponse(__LINE__);
        return true;
    }
    Step(m);
    return false;
}

} // namespace

TWirelineDecode ReadWirelineFields(const char *reply, std::array<uint32_t, 7> &fields)
{
    const char *equals = std::strchr(reply, '=');
    if (!equals)
        return TWirelineDecode::NoEquals;
    std::array<unsigned int, 7> read{};
    int used = 0;
    if (std::sscanf(equals + 1, "%6x%6x%6x%6x%6x%6x%6x%n", &read[0], &read[1], &read[2], &read[3], &read[4], &read[5],
                    &read[6], &used)
        != 7)
        return TWirelineDecode::FieldCount;
    HexLetterCase letterCase;
    if (letterCase.TakeAll(std::string_view(equals + 1, static_cast<size_t>(used))) >= 0)
        return TWirelineDecode::LetterCase;
    std::copy(read.begin(), read.end(), fields.begin());
    return TWirelineDecode::Decoded;
}

bool WirelineSensorValue(uint16_t revision, int index, uint32_t raw, double &value)
{
    const double v = raw;
    const double s = static_cast<int16_t>(raw & 0xFFFF);
    switch (revision) {
    case 4:
    case 6:
        value = index < 3   ? v * kR4Scale - kR4Offset
                : index < 6 ? (v * kR4Scale - kR4Offset) * kR4MagGain - kR4MagOffset
                            : v * kR4Temperature;
        return true;
    case 7:
    case 8:
        value = index < 3 ? v * (revision == 7 ? kR7Accel : kR8Accel) : index < 6 ? s * kMag : v * kTemperature;
        return true;
    default:
        return false;
    }
}

TWirelineDecode DecodeWirelineData(TToolfaceMeasurement &m)
{
    try {
        const char *reply = m.Tool.ReplyBuffer.data();
        LogToFile(QStringLiteral("Wireline reading: ") + platform::FromCp1252(QByteArray(reply)), kSource, __LINE__,
                  MaxLogSize);
        std::array<uint32_t, 7> fields{};
        const TWirelineDecode read = ReadWirelineFields(reply, fields);
        if (read != TWirelineDecode::Decoded) {
            const QString why = read == TWirelineDecode::NoEquals ? QStringLiteral("no '='")
                                : read == TWirelineDecode::FieldCount
                                    ? QStringLiteral("not seven sensor fields")
                                    : QStringLiteral("hex digits in both letter cases");
            ShowErrorAt(QStringLiteral("Invalid wireline reading from the tool (") + why
                            + QStringLiteral("). No toolface offset is stored."),
                        kSource, __LINE__, false);
            return read;
        }
        double values[7];
        for (int i = 0; i < 7; ++i)
            if (!WirelineSensorValue(m.Tool.HardwareRevision, i, fields[static_cast<size_t>(i)], values[i])) {
                ShowErrorAt(QStringLiteral("Invalid or unknown firmware. Data will be invalid."), kSource, __LINE__,
                            false);
                return TWirelineDecode::UnknownRevision;
            }
        ResultType station = m.WirelineStation;
        std::copy(std::begin(values), std::end(values), std::begin(station.RawAverage));
        if (!ProcessActiveStation(m.Calibrations, station, false)) {
            ShowErrorAt(QStringLiteral("The tool's calibration cannot process the wireline reading. No toolface "
                                       "offset is stored."),
                        kSource, __LINE__, false);
            return TWirelineDecode::UnknownRevision;
        }
        m.RawValues = fields;
        m.WirelineStation = station;
        return TWirelineDecode::Decoded;
    }
    VORTREL_CATCH(kOwner, return TWirelineDecode::FieldCount)
}

bool bToolfaceRecord(TToolfaceMeasurement &m, int alignment, double sightAngle)
{
    bool failed = true;
    try {
        if (!ConfirmOkCancel(QStringLiteral("Attach communications cable to the tool."), nullptr, QString(), true, false)
            || !ConfirmOkCancel(
                QStringLiteral("Press OK when the sighting scope optical axis (or barrel reference mark)\nis facing as "
                               "indicated on the button you selected. Remember that the view shown\non the button is "
                               "looking down the instrument axis."),
                nullptr, QString(), true, false))
            return true;
    }
    VORTREL_CATCH(kOwner, return true)

    TFormSerial &serial = m.Tool.Serial;
    try {
        if (m.Hooks.ResetProgress)
            m.Hooks.ResetProgress();
        if (m.Hooks.SetBusyCursor)
            m.Hooks.SetBusyCursor(true);
        failed = Measure(m, alignment, sightAngle);
    }
    VORTREL_CATCH(kOwner)
    try {
        Status(m, QString(), false);
        if (m.Hooks.SetBusyCursor)
            m.Hooks.SetBusyCursor(false);
        if (m.Hooks.EndProgress)
            m.Hooks.EndProgress();
        serial.iWaitForChar(kStop, 0, 0, m.Times.EndPauseMs);
        serial.iWaitForChar(kPowerOff, 0, 0, m.Times.PowerOffPauseMs);
        serial.CloseComm();
        Step(m);
    }
    VORTREL_CATCH(kOwner)
    return failed;
}
