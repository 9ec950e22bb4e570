// The first stages of Start Survey: preparation, the hole name, the tool's
// identity, firmware, battery and memory.
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/FirmwareTable.h"
#include "corvell/core/StartSteps.h"
#include "corvell/core/StartSurvey.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "lib/common/HexLetterCase.h"
#include "lib/common/Utils.h"
#include "platform/Settings.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

using namespace startsteps;

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

const QByteArray kBattery("B");
// The memory query is this one byte, given with an explicit length of 1; ReadMemory sends
// kOldMemory instead when the reply to it contains "Invalid".
const QByteArray kMemory("\x05", 1);
const QByteArray kOldMemory("D.");
constexpr char kPrompt = '>';
constexpr int32_t kBatteryReplyMax = 50;
constexpr int32_t kMemoryReplyMax = 200;
constexpr int32_t kOldMemoryReplyMax = kReplyBufferSize - 1;
// bCheckHoleName applies this limit twice: to the name's UTF-16 code units and to its UTF-8 bytes.
constexpr int kHoleNameMax = 32;
constexpr uint16_t kNewestRevision = 8;
// The old memory reply carries only the pages used; OldMemoryFromReply always takes the page count
// and page size from these two figures.
constexpr uint32_t kOldPageMax = 4096;
constexpr uint32_t kOldPageSize = 528;

// bCheckHoleName refuses a name holding any of these characters and shows the whole string to the
// operator.
const QString kIllegalCharacters = QStringLiteral("\\/:*`'?\"<>|!#^%$.");

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

QString OneDecimal(double value) { return FloatToText(value, 'f', 1); }

void ShowNoResponse(unsigned line) { ShowExchangeErrorAt(FormSerial, NoResponseText(), kSource, line); }

// The reply must be NUL-terminated, since its length comes from strlen.
std::string_view ReplyView(const char *reply) { return std::string_view(reply, std::strlen(reply)); }

// Hexadecimal number as "%x" reads it: white space, then hex digits. False
// when there are no digits, the value does not fit 32 bits or a letter is
// not in the reply's case (a digit changed on the line); `value` is then
// unchanged.
bool ReadHex(std::string_view text, size_t &at, uint32_t &value, HexLetterCase &letterCase)
{
    // The white space skipped here is that of "%x": space, tab, carriage return and line feed.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    const char *begin = text.data() + at;
    uint32_t read = 0;
    // Base-16 from_chars takes no "0x" prefix and no sign, and a value beyond 32 bits gives
    // result_out_of_range. For example, at 0 in "  1A/" it skips two spaces, reads 0x1A = 26, and
    // leaves at on the '/' (index 4).
    const auto [stop, ec] = std::from_chars(begin, text.data() + text.size(), read, 16);
    // Any non-negative result of TakeAll rejects the digits, so every number read with the same
    // letterCase is held to one case of letters.
    if (ec != std::errc() || stop == begin
        || letterCase.TakeAll(std::string_view(begin, static_cast<size_t>(stop - begin))) >= 0)
        return false;
    value = read;
    at = static_cast<size_t>(stop - text.data());
    return true;
}

// Resets what a survey started earlier left behind. CountFromFirstShot makes the first tick with
// the survey running count every shot from FirstShotTime on.
void Prepare(TSurveyStart &start)
{
    start.Tool.Serial.ResetWaitState();
    start.TerminalEcho = false;
    start.Survey.SurveyRunning = false;
    start.Survey.ShotClockStarted = false;
    start.DirectionAssigned = false;
    start.NoCollarReference = true;
    start.LastDepth = -0.0;
    start.Survey.RecordedShotCount = 0;
    start.Survey.TakenShotCount = 0;
    start.Survey.CountFromFirstShot = true;
    start.CollarX = start.CollarY = start.CollarZ = 0.0;
    start.View.DirectionLabel.clear();
    start.View.CountLabel = QString::number(start.Survey.RecordedShotCount);
    // The stored count is set to 0 along with the view's label, so that both agree from the start.
    WriteInteger(start, SurveyValue::RecordedShotCount, 0);
    if (start.Hooks.ResetProgress)
        start.Hooks.ResetProgress();
    Step(start, 5);
    BusyCursor(start, true);
    SetStatus(start, QStringLiteral("Check Survey Parameters"));
}

bool ContactTool(TSurveyStart &start)
{
    // The port is reopened for the wake-up; the stage callbacks send its status text and progress
    // steps to this start.
    const bool identified = WakeAndIdentifyTool(
        start.Tool, PortOpening::Reopen,
        WakeStageStatus([&start](const QString &text, bool blink) { SetStatus(start, text, blink); },
                        [&start] { Step(start); }));
    if (!identified)
        return false;
    // The serial number is shown and stored only once the tool has identified itself.
    start.View.SerialNoEdit = SerialText(start);
    WriteString(start, SurveyValue::ToolSerialNo, SerialText(start));
    Step(start);
    return true;
}

bool CheckFirmware(TSurveyStart &start)
{
    SetStatus(start, QStringLiteral("Check firmware"));
    const uint16_t revision = start.Tool.HardwareRevision;
    // Any revision above 8 ends the start here, before the battery and memory checks run.
    if (revision > kNewestRevision) {
        ShowError(QStringLiteral("Hardware revision is ") + QString::number(revision)
                      + QStringLiteral(". This software only works with hardware revisions up to ")
                      + QString::number(kNewestRevision) + QStringLiteral(". Please upgrade your software."),
                  false);
        return false;
    }
    // A rate below 1 would divide by zero: such a setting shows the notice never.
    const int16_t rate = start.Setup.FirmwareMessageRate;
    // With a rate of 10, for example, the notice shows on execution counts 1, 11, 21 and so on.
    if (rate >= 1 && start.Setup.ExecutionCount % rate == 1)
        ShowFirmwareNotice(start.Tool.FirmwareVersion, revision, start.Setup.SupportAddress);
    Step(start);
    return true;
}

bool CheckBattery(TSurveyStart &start)
{
    SetStatus(start, QStringLiteral("Check battery"));
    TToolContact &tool = start.Tool;
    // A non-zero result from the capture is taken as no response, and the start ends.
    if (tool.Serial.iCaptureNCharsToBufferUntilTermination(kBattery, kPrompt, start.Times.BatteryMs, tool.ReplyBuffer,
                                                           kBatteryReplyMax)
        != 0) {
        ShowNoResponse(__LINE__);
        return false;
    }
    const double volts = BatteryVoltageFromReply(tool.ReplyBuffer.data());
    // BatteryVoltageFromReply gives 0.0, not NaN, for a reply without a number. Only an "inf" or
    // "nan" from from_chars stops here; a 0.0 reaches the minimum check below and the operator is
    // asked.
    if (!std::isfinite(volts)) {
        ShowErrorAt(QStringLiteral("Bad response from tool: ") + QString::fromLatin1(tool.ReplyBuffer.data()), kSource,
                    __LINE__, false);
        return false;
    }
    const QString section = SerialText(start);
    const QString minName = QStringLiteral("MinVoltage");
    const QString thresholdName = QStringLiteral("ThresholdVoltage");
    const QString lastName = QStringLiteral("LastVoltage");
    platform::Settings *ini = start.SurveyIni;
    // The settings live in a section named after the tool's serial. A missing MinVoltage is
    // written as 7.0, so that it can be edited later; with no settings file, 7.0 is used.
    if (ini && !ini->ValueExists(section, minName))
        ini->WriteFloat(section, minName, 7.0);
    const double minimum = ini ? ini->ReadFloat(section, minName, 7.0) : 7.0;
    if (volts < minimum) {
        if (!ConfirmYesNo(QStringLiteral("Battery voltage ") + OneDecimal(volts)
                              + QStringLiteral(" is below the minimum threshold of ") + OneDecimal(minimum)
                              + QStringLiteral("V. Continue with survey?"),
                          nullptr, QString(), false, false))
            return false;
        // Going on below the minimum marks the battery red for the rest of the start.
        start.View.BatteryColour = TClockColour::Red;
    } else {
        start.View.BatteryColour = TClockColour::Green;
    }
    // The last voltage is read before it is overwritten below, because the comparison needs this
    // tool's previous figure.
    const double previous = ini ? ini->ReadFloat(section, lastName, 0.0) : 0.0;
    if (ini && !ini->ValueExists(section, thresholdName))
        ini->WriteFloat(section, thresholdName, 1.0);
    const double threshold = ini ? ini->ReadFloat(section, thresholdName, 1.0) : 1.0;
    if (ini)
        ini->WriteFloat(section, lastName, volts);
    // For example, with a previous 7.2 V, now 8.5 V and a threshold of 1.0, the rise of 1.3 asks
    // the question, and "yes" stores 8.5 as PeakVoltage. A previous of 0 (none stored, or no
    // settings file) never asks.
    if (previous > 0 && volts - previous > threshold
        && ConfirmYesNo(QStringLiteral("Battery voltage ") + OneDecimal(volts)
                            + QStringLiteral(" is higher than the last time this tool was used. Have batteries been "
                                             "changed?"),
                        nullptr, QString(), true, false)
        && ini)
        ini->WriteFloat(section, QStringLiteral("PeakVoltage"), volts);
    start.View.ToolBatteryVoltage = OneDecimal(volts) + QStringLiteral(" V");
    return true;
}

// Pages used, page count and page size from the tool; false to abort.
bool ReadMemory(TSurveyStart &start, TToolMemory &memory)
{
    TToolContact &tool = start.Tool;
    TFormSerial &serial = tool.Serial;
    // A reply holding "Invalid" means the tool does not know this query; the old query is sent
    // then.
    if (serial.iCaptureNCharsToBufferUntilTermination(kMemory, kPrompt, start.Times.MemoryMs, tool.ReplyBuffer,
                                                      kMemoryReplyMax)
        != 0) {
        ShowNoResponse(__LINE__);
        return false;
    }
    if (!std::strstr(tool.ReplyBuffer.data(), "Invalid")) {
        memory = MemoryFromReply(tool.ReplyBuffer.data());
        // On this path UsedRead is set whatever MemoryFromReply parsed; zero figures from a bad
        // reply are caught by CheckMemory.
        memory.UsedRead = true;
        return true;
    }
    if (serial.iCaptureNCharsToBufferUntilTermination(kOldMemory, kPrompt, start.Times.OldMemoryMs, tool.ReplyBuffer,
                                                      kOldMemoryReplyMax)
        != 0) {
        ShowNoResponse(__LINE__);
        return false;
    }
    memory = OldMemoryFromReply(tool.ReplyBuffer.data());
    return true;
}

bool CheckMemory(TSurveyStart &start)
{
    Step(start);
    SetStatus(start, QStringLiteral("Check memory"));
    TToolMemory memory;
    if (!ReadMemory(start, memory))
        return false;
    TShotClockState &survey = start.Survey;
    TStartView &view = start.View;
    // Figures beyond 32-bit signed integers are no tool's either.
    if (memory.PageSize == 0 || memory.Max == 0 || memory.Max > INT32_MAX || memory.Used > INT32_MAX
        || memory.PageSize > INT32_MAX) {
        ShowError(QStringLiteral("Problem reading memory capacity. Received page size ") + QString::number(memory.PageSize)
                      + QStringLiteral(", max page count ") + QString::number(memory.Max)
                      + QStringLiteral(", and page count used ") + QString::number(memory.Used)
                      + QStringLiteral(". Data received:\n") + memory.Marked,
                  false);
        return false;
    }
    survey.MemPageMax = static_cast<int32_t>(memory.Max);
    survey.MemPageUsedCount = static_cast<int32_t>(memory.Used);
    survey.MemPageUsed = survey.MemPageUsedCount;
    start.MemPageSize = static_cast<int32_t>(memory.PageSize);
    // Reached only from the old query when its used count could not be read: no gauge, and the
    // page size is stored as 0.
    if (!memory.UsedRead) {
        view.MemoryProgress = 0;
        view.MemoryGaugeVisible = false;
        view.MemoryLeft = QStringLiteral("N/A");
        start.MemPageSize = 0;
    } else {
        // For example, 1024 of 4096 pages used gives 25.
        view.MemoryProgress = static_cast<int32_t>(std::trunc(double(memory.Used) * 100.0 / double(memory.Max)));
        const uint16_t revision = start.Tool.HardwareRevision;
        if (revision == 4 || revision == 6) {
            // This is the integer count of 256-byte units per page: a 528-byte page gives 2. Pages
            // under 256 bytes give 0, which the check below treats as no estimate.
            survey.ShotsPerPage = static_cast<int16_t>(memory.PageSize / 256);
        } else if (revision >= 7 && revision <= 9) {
            // Revisions 7 to 9 take one of two fixed figures, chosen by whether the page is 512 or
            // 528 bytes.
            survey.ShotsPerPage = memory.PageSize == 512 || memory.PageSize == 528 ? 0.282051282 : 0.130434783;
        } else {
            ShowErrorAt(QStringLiteral("Invalid hardware reported."), kSource, __LINE__, false);
            return false;
        }
        // One shot is taken every 5 s, so 2 shots per page makes 10 s per page.
        survey.SecondsPerPage = survey.ShotsPerPage * 5;
        if (survey.ShotsPerPage <= 0) {
            // Pages smaller than a shot record: no estimate of the time left.
            view.MemoryGaugeVisible = false;
            view.MemoryLeft = QStringLiteral("N/A");
        } else {
            // For example, 4096 pages with 1024 used at 10 s per page gives 3072 × 10 / 3600 =
            // 8.53 hours, shown as "8.5".
            const double hours = (double(memory.Max) - double(memory.Used)) * survey.SecondsPerPage / 3600.0;
            view.MemoryGaugeVisible = true;
            view.MemoryLeft = OneDecimal(hours);
            double threshold = 0;
            // A threshold that is not a number throws, and the exception leaves bStartChecks to
            // its caller.
            if (!LowMemoryThresholdHours(start.Setup.LowMemoryWarningThreshold, &threshold))
                throw std::runtime_error("the low memory warning threshold \""
                                         + start.Setup.LowMemoryWarningThreshold.toStdString() + "\" is no number");
            // With a threshold of 10 h against 8.5 h left, the gauge turns red. ShowView runs
            // before the question so that the operator sees the red gauge while answering.
            if (threshold > hours) {
                view.MemoryForeColour = TClockColour::Red;
                view.MemoryBackColour = TClockColour::Maroon;
                ShowView(start);
                if (!ConfirmYesNo(QStringLiteral("Tool Memory is low, according to the threshold you have set. "
                                                 "Continue?"),
                                  nullptr, QString(), false, false))
                    return false;
            } else {
                view.MemoryForeColour = TClockColour::Lime;
                view.MemoryBackColour = TClockColour::Green;
            }
        }
    }
    // These figures are stored only once every memory check has passed.
    WriteInteger(start, SurveyValue::MemPageMax, survey.MemPageMax);
    WriteInteger(start, SurveyValue::MemPageUsedCount, survey.MemPageUsedCount);
    WriteInteger(start, SurveyValue::MemPageSize, start.MemPageSize);
    WriteFloat(start, SurveyValue::ShotsPerPage, survey.ShotsPerPage);
    Step(start);
    return true;
}

} // namespace

// Only code units up to 32 (space and the control characters) are stripped, and only at the ends.
// For example, " \tHole 1\n" gives "Hole 1", with its inner space kept.
QString TrimmedHoleName(const QString &edit)
{
    qsizetype begin = 0;
    qsizetype end = edit.size();
    while (begin < end && edit[begin].unicode() <= 32)
        ++begin;
    while (end > begin && edit[end - 1].unicode() <= 32)
        --end;
    return edit.mid(begin, end - begin);
}

bool bCheckHoleName(const QString &name)
{
    // A name can pass the first limit and fail the second: 20 Cyrillic letters are 20 code units
    // but 40 UTF-8 bytes. A name left empty by trimming is refused here too.
    if (name.isEmpty() || name.size() > kHoleNameMax || name.toUtf8().size() > kHoleNameMax) {
        ShowErrorAt(QStringLiteral("Hole name is blank or too long (maximum 32 UFT-8 characters)."), kSource, __LINE__,
                    false);
        return false;
    }
    // After trimming, control characters can only be inside the name.
    for (const QChar c : name)
        if (c.unicode() < 32) {
            ShowError(QStringLiteral("Please change hole name.\nHole name contains control characters."), false);
            return false;
        }
    for (const QChar c : name)
        if (kIllegalCharacters.contains(c)) {
            ShowError(QStringLiteral("Please change hole name.\nHole name contains illegal or reserved characters from "
                                     "this list: ")
                          + kIllegalCharacters,
                      false);
            return false;
        }
    static const QStringList kReserved = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
        QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
        QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
        QStringLiteral("LPT8"), QStringLiteral("LPT9")};
    // The comparison is made in upper case, so "com1" is refused as well; only exact matches are
    // refused, so a name such as "CON1" passes.
    if (kReserved.contains(QLocale().toUpper(name))) {
        ShowErrorAt(QStringLiteral("Hole name is invalid because it is a reserved Windows name. Please try another "
                                   "name."),
                    kSource, __LINE__, false);
        return false;
    }
    return true;
}

double BatteryVoltageFromReply(const char *reply)
{
    // The voltage is the number just before the first 'V', on its own line. For example,
    // "B\r\n+7.8V\r\n>" is cut to "B\r\n+7.8", then to "+7.8" after the last line feed, and the
    // '+' is skipped, giving 7.8.
    std::string_view text = ReplyView(reply);
    const size_t v = text.find('V');
    if (v == std::string_view::npos)
        return 0.0;
    text = text.substr(0, v);
    const size_t lineFeed = text.rfind('\n');
    if (lineFeed != std::string_view::npos)
        text = text.substr(lineFeed + 1);
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
        ++at;
    // The '+' is skipped here because from_chars accepts no leading plus sign.
    if (at < text.size() && text[at] == '+')
        ++at;
    double volts = 0.0;
    const char *begin = text.data() + at;
    const auto [stop, ec] = std::from_chars(begin, text.data() + text.size(), volts, std::chars_format::general);
    // A reply with no 'V' or no number before it gives 0.0.
    return ec == std::errc() && stop != begin ? volts : 0.0;
}

TToolMemory MemoryFromReply(const char *reply)
{
    TToolMemory memory;
    const std::string_view text = ReplyView(reply);
    // The figures follow the first 'M' and one more character: used, page count and page size, in
    // hex, separated by '/'. For example, "M:1A0/1000/210" gives 416, 4096 and 528.
    const size_t mark = text.find('M');
    if (mark == std::string_view::npos)
        return memory;
    // The text from the 'M' on is kept so that CheckMemory can show it when the figures are
    // refused.
    memory.Marked = QString::fromLatin1(text.data() + mark, static_cast<qsizetype>(text.size() - mark));
    size_t at = mark + 2;
    // This is true when the 'M' is the reply's last character.
    if (at > text.size())
        return memory;
    uint32_t values[3] = {0, 0, 0};
    HexLetterCase letterCase;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // A missing separator or a number that fails to read stops the loop; that figure and
            // the ones after it stay 0.
            if (at >= text.size() || text[at] != '/')
                break;
            ++at;
        }
        if (!ReadHex(text, at, values[i], letterCase))
            break;
    }
    memory.Used = values[0];
    memory.Max = values[1];
    memory.PageSize = values[2];
    return memory;
}

TToolMemory OldMemoryFromReply(const char *reply)
{
    TToolMemory memory;
    // The old reply never changes these two figures; only the pages used are read from it.
    memory.Max = kOldPageMax;
    memory.PageSize = kOldPageSize;
    const std::string_view text = ReplyView(reply);
    const size_t mark = text.find('D');
    if (mark == std::string_view::npos)
        return memory;
    memory.Marked = QString::fromLatin1(text.data() + mark, static_cast<qsizetype>(text.size() - mark));
    // Reading starts three characters past the 'D'. If no number follows, UsedRead stays false,
    // and CheckMemory then hides the memory gauge.
    size_t at = mark + 3;
    uint32_t used = 0;
    HexLetterCase letterCase;
    if (at <= text.size() && ReadHex(text, at, used, letterCase)) {
        memory.Used = used;
        memory.UsedRead = true;
    }
    return memory;
}

bool bStartChecks(TSurveyStart &start)
{
    // Prepare runs before the name is checked, so even a refused name leaves the survey state
    // reset.
    Prepare(start);
    const QString name = TrimmedHoleName(start.Form.HoleName);
    if (!bCheckHoleName(name))
        return false;
    Step(start);
    ShowInformation(QStringLiteral("Connect gyro tool to communications cable"), nullptr, QString(), false);
    Step(start);
    Log(QStringLiteral("Hole name: ") + name, __LINE__);
    // The stages run in this order, and the first one that fails ends the start with false.
    return ContactTool(start) && CheckFirmware(start) && CheckBattery(start) && CheckMemory(start);
}
