// The wake sequence, the identify exchange and the parse of its reply.
#include "corvell/core/ToolIdentify.h"

#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Calib.h"
#include "platform/Cp1252.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

// The wake sequence, '!' then ESC, built with its length of two bytes; an awake tool answers it
// with kPrompt.
const QByteArray kWakeSequence("!\x1b", 2);
// Sent after each rate change except the last, followed by a pause of rateStepMs for the tool to
// take the new rate.
const QByteArray kRateReset("R");
const QByteArray kIdentify("H");
constexpr char kPrompt = '>';
// The rates a silent tool is looked for at, in this order.
constexpr int32_t kWakeRates[] = {38400, 9600, 1200};
// Each attempt sends the wake sequence at the port's current rate and then steps through every
// rate in kWakeRates, so the second attempt starts at 1200 baud.
constexpr int kWakeAttempts = 2;
// iContactProbe's result once the operator stopped the work with the tool.
constexpr int32_t kProbeStopped = 4;
// At most this many characters after '#' are taken as the serial number; ToolSerialNo holds them
// and a closing NUL.
constexpr size_t kSerialLength = 8;
// The revision mark may stand this many characters before the version mark.
constexpr size_t kRevisionLead = 6;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// The unsigned decimal right after `mark` in `text`; false when there is none
// or it does not fit 32 bits.
bool ReadUnsigned(std::string_view text, size_t mark, uint32_t &value)
{
    // The number must start right after the mark: from_chars skips no blanks and takes no '+'. In
    // "...r12>" with the mark at 'r', reading starts at '1', gives 12 and stops at '>'.
    const char *begin = text.data() + mark + 1;
    const char *end = text.data() + text.size();
    // ec is result_out_of_range when the digits exceed 32 bits, so an overlong number is rejected
    // and not wrapped.
    const auto [stop, ec] = std::from_chars(begin, end, value, 10);
    // stop equals begin when no digit follows the mark.
    return ec == std::errc() && stop != begin;
}

// The finite decimal number right after `mark` in `text`.
bool ReadDecimal(std::string_view text, size_t mark, double &value)
{
    const char *begin = text.data() + mark + 1;
    const char *end = text.data() + text.size();
    // The general format takes both fixed (3.925) and exponent notation; isfinite then rejects the
    // "inf" and "nan" forms that from_chars also accepts.
    const auto [stop, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    return ec == std::errc() && stop != begin && std::isfinite(value);
}

// Returns 1, bParseProbeIdentity's invalid-reply result, so each failing check can return this
// call directly.
int32_t InvalidReply(unsigned line)
{
    ShowErrorAt(QStringLiteral("Invalid reponse to serial number query."), kSource, line, false);
    return 1;
}

} // namespace

QString StoppedByOperatorText() { return QStringLiteral("The exchange with the tool was stopped by the operator."); }

QString NoResponseText()
{
    // With no program-wide serial link to ask, the plain no-response text is used.
    if (FormSerial)
        return NoAnswerText(*FormSerial);
    return QStringLiteral("No response from tool. Check that tool has batteries and that correct COM port was chosen.");
}

QString NoAnswerText(const TFormSerial &serial)
{
    // The operator's stop is checked first, so an abandoned wait is never reported as a port
    // failure or as a silent tool.
    if (serial.WaitsAbandoned())
        return StoppedByOperatorText();
    if (!serial.LineFailure().isEmpty())
        return QStringLiteral("The serial port failed (") + serial.LineFailure() + QStringLiteral(").");
    return QStringLiteral("No response from tool. Check that tool has batteries and that correct COM port was chosen.");
}

void ShowExchangeErrorAt(const TFormSerial *serial, const QString &text, const QString &source, unsigned line)
{
    // With a null serial the error box is always shown; with a stopped link the text only reaches
    // the log.
    if (serial && serial->WaitsAbandoned())
        LogToFile(text, source, line, MaxLogSize);
    else
        ShowErrorAt(text, source, line, false);
}

int32_t iContactProbe(TToolContact &tool)
{
    try {
        TFormSerial &serial = tool.Serial;
        const TWakeTimes &times = tool.WakeTimes;
        for (int attempt = 0; attempt < kWakeAttempts; ++attempt) {
            // Checked before each attempt, so a stop during the previous attempt's rate steps ends
            // the probe at once.
            if (serial.WaitsAbandoned())
                return kProbeStopped;
            // A result of 1 means the prompt came. The long default answer time of 90 seconds
            // gives a sleeping tool time to wake.
            if (serial.iWaitForChar(kWakeSequence, kPrompt, 0, times.answerMs) == 1) {
                // A further prompt the tool may send is drained for settleMs, and its result is
                // ignored.
                serial.iWaitForChar(QByteArray(), kPrompt, 0, times.settleMs);
                return 0;
            }
            // Steps 0, 1 and 2 set 38400, 9600 and 1200 baud; the step plus one is the failure
            // result, so 1, 2 or 3 names the rate that failed.
            for (size_t step = 0; step < std::size(kWakeRates); ++step) {
                // Stopped by the operator: no rate tried after, the port left as it is.
                if (serial.WaitsAbandoned())
                    return kProbeStopped;
                serial.BaudRate = kWakeRates[step];
                if (serial.ChangeBaud() != 0) {
                    ShowErrorAt(QStringLiteral("Error adjusting baud rate. Abort."), kSource, __LINE__, false);
                    if (tool.CloseMainWindow)
                        tool.CloseMainWindow();
                    return static_cast<int32_t>(step) + 1;
                }
                // No "R" and no pause after the last rate: the next attempt's wake sequence
                // follows at 1200 baud straight away.
                if (step + 1 < std::size(kWakeRates))
                    serial.iWaitForChar(kRateReset, 0, 0, times.rateStepMs);
            }
        }
        // Also reached after two unanswered attempts. Silence is not a failure here; the identify
        // exchange that follows shows whether the tool answers.
        return 0;
    }
    // An exception gives -1, which WakeAndIdentifyTool handles like any other nonzero result.
    VORTREL_CATCH(kOwner, return -1)
}

int32_t bParseProbeIdentity(TToolContact &tool)
{
    try {
        const char *buffer = tool.ReplyBuffer.data();
        // strnlen keeps the read inside the buffer, so a reply that fills it without a NUL ends at
        // the buffer's end; otherwise the reply is the text up to the first NUL.
        const std::string_view reply(buffer, strnlen(buffer, tool.ReplyBuffer.size()));
        // The whole reply is logged, decoded from CP1252, before any check, so the log also shows
        // a reply that fails to parse.
        Log(platform::FromCp1252(QByteArray(reply.data(), static_cast<qsizetype>(reply.size()))), __LINE__);

        // The first '#' in the reply is the mark; any text before it is ignored.
        const size_t hash = reply.find('#');
        if (hash == std::string_view::npos)
            return InvalidReply(__LINE__);
        // The serial number names calibration files and settings sections:
        // only 1 to 8 letters, digits, '-' and '_' are taken.
        const std::string_view serial = reply.substr(hash + 1, kSerialLength);
        if (!IsValidCalibrationSerial(QString::fromLatin1(serial.data(), static_cast<qsizetype>(serial.size()))))
            return InvalidReply(__LINE__);
        std::copy(serial.begin(), serial.end(), tool.ToolSerialNo.begin());
        // serial.size() is at most 8, so the NUL lands at index 8 at most, inside the
        // nine-character array.
        tool.ToolSerialNo[serial.size()] = 0;

        // find searches the whole reply from its start, so the first 'V' anywhere is taken as the
        // version mark.
        const size_t version = reply.find('V');
        double firmware = 0.0;
        if (version == std::string_view::npos || !ReadDecimal(reply, version, firmware))
            return InvalidReply(__LINE__);
        tool.FirmwareVersion = firmware;

        // The search for 'r' starts six characters before the 'V', or at 0 when the 'V' is nearer
        // the start. With the 'V' at 20 it starts at 14, so a revision written just before the
        // version is found.
        const size_t revision = reply.find('r', version >= kRevisionLead ? version - kRevisionLead : 0);
        uint32_t revisionNumber = 0;
        if (revision == std::string_view::npos || !ReadUnsigned(reply, revision, revisionNumber))
            return InvalidReply(__LINE__);
        tool.HardwareRevision = static_cast<uint16_t>(revisionNumber);

        // The firmware is formatted with the C locale and three decimals, so the log reads 3.925
        // whatever the system's decimal separator.
        Log(QStringLiteral("Serial no:") + platform::FromCp1252(QByteArray(tool.ToolSerialNo.data()))
                + QStringLiteral(" firmware: ") + QLocale::c().toString(tool.FirmwareVersion, 'f', 3)
                + QStringLiteral(" hardware revision ") + QString::number(tool.HardwareRevision),
            __LINE__);
        return 0;
    }
    // An exception gives 1, the same result as an invalid reply.
    VORTREL_CATCH(kOwner, return 1)
}

std::function<void(WakeStage)> WakeStageStatus(std::function<void(const QString &, bool)> setStatus,
                                               std::function<void()> step)
{
    return [setStatus = std::move(setStatus), step = std::move(step)](WakeStage stage) {
        // OpenPort sets its status without a step. Contact and Identify each advance the progress
        // once before their blinking status, and Identified changes nothing.
        switch (stage) {
        case WakeStage::OpenPort:
            setStatus(QStringLiteral("Open serial port"), false);
            break;
        case WakeStage::Contact:
            step();
            setStatus(QStringLiteral("Contact probe"), true);
            break;
        case WakeStage::Identify:
            step();
            setStatus(QStringLiteral("Identify probe"), true);
            break;
        case WakeStage::Identified:
            break;
        }
    };
}

bool WakeAndIdentifyTool(TToolContact &tool, PortOpening opening, const std::function<void(WakeStage)> &onStage)
{
    // Wraps onStage so that an empty function is skipped.
    const auto stage = [&onStage](WakeStage s) {
        if (onStage)
            onStage(s);
    };
    TFormSerial &serial = tool.Serial;
    stage(WakeStage::OpenPort);
    // Reopen always opens the port again; UseOpen opens it only when it is closed. An open failure
    // returns false with no message from this function.
    if ((opening == PortOpening::Reopen || !serial.PortOpen) && serial.OpenPort() != 0)
        return false;
    stage(WakeStage::Contact);
    // Any nonzero probe result stops the action with the no-answer text. After a stop (4) the
    // link's waits are abandoned, so that text is only logged.
    if (iContactProbe(tool) != 0) {
        ShowExchangeErrorAt(&serial, NoResponseText(), kSource, __LINE__);
        return false;
    }
    stage(WakeStage::Identify);
    // The reply to "H" is captured up to the prompt, at most kIdentifyReplyMax characters within
    // identifyMs, into ReplyBuffer for the parse; a nonzero result is a failure.
    if (serial.iCaptureNCharsToBufferUntilTermination(kIdentify, kPrompt, tool.WakeTimes.identifyMs, tool.ReplyBuffer,
                                                      kIdentifyReplyMax)
        != 0) {
        ShowExchangeErrorAt(&serial, NoResponseText(), kSource, __LINE__);
        return false;
    }
    // The parse shows its own error when it fails.
    if (bParseProbeIdentity(tool) != 0)
        return false;
    // Identified is told only after a good parse.
    stage(WakeStage::Identified);
    return true;
}
