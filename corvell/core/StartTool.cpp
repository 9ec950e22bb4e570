// Start Survey, starting the tool: the name must be new in the tool, the
// depth/time file and its header, the tool's clock, the sampling options,
// the first shot on the 5-s grid, "G" and the hole name at that second, the
// hole and site lines, and the survey marked as running.
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/StartSteps.h"
#include "corvell/core/StartSurvey.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"

#include <cstdio>
#include <ctime>

using namespace startsteps;

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

const QByteArray kNameQuery("V");
const QByteArray kStop("!");
const QByteArray kSetClock("S");
const QByteArray kSyntheticData("Y");
// Built with an explicit length so the single byte is sent as the whole command.
const QByteArray kSamplingRate("\x18", 1);
const QByteArray kRateYes("Y");
const QByteArray kStart("G");
constexpr char kPrompt = '>';
constexpr char kNameExists = '$';
constexpr char kQuestion = '?';
constexpr char kColon = ':';
constexpr char kNameTaken = '.';
// Shot times fall on multiples of this many seconds.
constexpr uint32_t kShotSeconds = 5;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }
// Both helpers report against FormSerial together with this file's name and the caller's line.
void ShowNoResponse(unsigned line) { ShowExchangeErrorAt(FormSerial, NoResponseText(), kSource, line); }
void ShowIncorrectResponse(unsigned line) { ShowExchangeErrorAt(FormSerial, IncorrectResponseText(), kSource, line); }

// One pass of the message loop while the start waits on the clock.
void Pump(TSurveyStart &start)
{
    // Without a message hook, each pass waits 20 ms on the serial link, so the wait loop in
    // WaitForFirstShot does not spin.
    if (start.Hooks.PumpMessages)
        start.Hooks.PumpMessages();
    else
        start.Tool.Serial.Delay(20);
}

// "V" must first be answered with the prompt; then the name block is sent. As read here, an answer
// of 1 means the reply ended at the prompt, so the name is new. An answer of 2 means '$' came, so
// the name exists. Anything else counts as no response. Step is called only when the name is new.
bool CheckNameInTool(TSurveyStart &start, const QByteArray &block)
{
    SetStatus(start, QStringLiteral("Check for pre-existing data - may take some time..."), true);
    BusyCursor(start, true);
    TFormSerial &serial = start.Tool.Serial;
    if (serial.iWaitForChar(kNameQuery, kPrompt, 0, start.Times.NameQueryMs) != 1) {
        ShowNoResponse(__LINE__);
        return false;
    }
    int32_t answer = serial.iWaitForChar(block, kPrompt, kNameExists, start.Times.NameCheckMs);
    // A survey of that name comes as '$' and its data up to the prompt: when
    // a short one arrives at once, the prompt must not pass for a new name.
    if (answer == 1 && serial.Target2Found)
        answer = 2;
    switch (answer) {
    case 1:
        BusyCursor(start, false);
        Step(start);
        return true;
    case 2:
        // Sends the stop to end the reply the tool began for the existing survey. Its result is
        // ignored because the start is refused either way.
        serial.iWaitForChar(kStop, kPrompt, 0, start.Times.StopMs);
        ShowErrorAt(QStringLiteral("Cannot start survey. Hole name ") + start.MasterSurveyName
                        + QStringLiteral(" already exists in tool. Choose a different name or clear tool memory."),
                    kSource, __LINE__, false);
        return false;
    default:
        ShowNoResponse(__LINE__);
        return false;
    }
}

// With the system's reason when there is one: the folder may well exist.
void ShowCannotOpenDepthFile(const TSurveyStart &start, unsigned line)
{
    // With no reason from the system, the message ends at the path, with no colon.
    const QString &problem = start.DepthFile.Problem();
    ShowErrorAt(QStringLiteral("Perhaps the data directory does not exist. Cannot open depth data file ")
                    + start.DepthFile.DepthFilePath + (problem.isEmpty() ? QString() : QStringLiteral(": ") + problem),
                kSource, line, false);
}

// Writes the identification lines, each as a plain line, then the TV and TW toolface references
// for alignments 0 and 1. Each reference is read from the survey settings for this serial number.
// With no settings, a zero offset is stamped at now. The calibration dump comes last. Success is
// judged once, by WriteFailed, after all the writes.
bool WriteHeader(TSurveyStart &start)
{
    TDepthFile &file = start.DepthFile;
    const QString serial = SerialText(start);
    const uint32_t now = start.Clock.Now();
    uint32_t bias = 0;
    bool daylight = false;
    depthfile::CurrentTimeZone(&bias, &daylight);
    file.Write(depthfile::SerialNumberLine(serial.toLatin1()));
    file.EndPlainLine();
    file.Write(depthfile::FirmwareLine(start.Tool.HardwareRevision, start.Tool.FirmwareVersion));
    file.EndPlainLine();
    file.Write(depthfile::ProgramVersionLine(start.Setup.PackedVersion, start.Setup.ProgramVersion));
    file.EndPlainLine();
    file.Write(depthfile::TimeZoneLine(bias));
    file.EndPlainLine();
    file.Write(depthfile::DaylightLine(daylight));
    file.EndPlainLine();
    const char *const tags[] = {"TV", "TW"};
    for (int alignment = 0; alignment < 2; ++alignment) {
        const TToolfaceReference reference =
            start.SurveyIni ? ReadToolfaceReference(*start.SurveyIni, serial, alignment, now) : TToolfaceReference{0, now};
        file.Write(depthfile::TimedRecordHead(tags[alignment], reference.Time, reference.Offset));
        file.vEndDepthLine(reference.Time);
    }
    file.vWriteCalibrationDump(start.Calibrations.ActiveCalibration);
    return !file.WriteFailed();
}

bool CreateDepthFile(TSurveyStart &start)
{
    SetStatus(start, QStringLiteral("Open data files"));
    const QString name = start.MasterSurveyName;
    // Set before the file is made, so the hole name line written later uses the same name.
    start.Survey.CurrentSurveyName = name;
    TDepthFile &file = start.DepthFile;
    // DataDirectory is joined without a separator, so it must already end with one.
    file.DepthFilePath = start.Setup.DataDirectory + name + QStringLiteral(".dth");
    // Declining the overwrite ends the start without any further message.
    if (platform::FileExists(file.DepthFilePath)
        && !ConfirmYesNo(QStringLiteral("Depth file ") + file.DepthFilePath
                             + QStringLiteral(" already exists. May I overwrite the previous survey?\rNOTE: All prior "
                                              "data will be lost!"),
                         nullptr, QString(), false, false))
        return false;
    // bCreateDepthFile returning true is treated as failure to open.
    if (file.bCreateDepthFile()) {
        ShowCannotOpenDepthFile(start, __LINE__);
        return false;
    }
    const bool written = WriteHeader(start);
    // Closed even after a failed header, before the error is shown. WriteFailed is checked again
    // after the close because the close can fail too.
    file.vCloseDepthFile();
    if (!written || file.WriteFailed()) {
        ShowCannotOpenDepthFile(start, __LINE__);
        return false;
    }
    // The survey settings change only once the depth file is written, so a failed start leaves the
    // earlier values.
    WritePath(start, SurveyValue::MasterSurveyName, start.MasterSurveyName);
    WriteString(start, SurveyValue::CurrentSurveyName, start.Survey.CurrentSurveyName);
    WritePath(start, SurveyValue::DepthFile, file.DepthFilePath);
    Step(start);
    return true;
}

bool SetToolClock(TSurveyStart &start)
{
    SetStatus(start, QStringLiteral("Set clock"));
    // The shot clock follows the computer clock from here on: a correction
    // left from an earlier survey must not move the first shot.
    TShotClockState &survey = start.Survey;
    // Resetting the offset, history and tracker here means nothing from an earlier survey reaches
    // FirstShotTimeAfter.
    survey.ClockOffset = 0;
    survey.TimeHistory.fill(0);
    survey.ClockTrackerValid = false;
    TFormSerial &serial = start.Tool.Serial;
    // Both "S" and the time text must each be answered with the prompt within ClockMs.
    const QByteArray text = ToolClockText(start.Clock.Now());
    if (serial.iWaitForChar(kSetClock, kPrompt, 0, start.Times.ClockMs) != 1
        || serial.iWaitForChar(text, kPrompt, 0, start.Times.ClockMs) != 1) {
        ShowNoResponse(__LINE__);
        return false;
    }
    Step(start);
    return true;
}

bool SendSamplingOptions(TSurveyStart &start)
{
    TFormSerial &serial = start.Tool.Serial;
    const int32_t ms = start.Times.OptionMs;
    // With synthetic data, "Y" must be answered with ':' before the rate is asked.
    if (start.Setup.SyntheticData && serial.iWaitForChar(kSyntheticData, kColon, 0, ms) != 1) {
        ShowIncorrectResponse(__LINE__);
        return false;
    }
    // '?' means the tool asks for a rate: "Y" goes, then the digit. A prompt instead means it has
    // no such question, and that counts as success. No Step is taken here.
    switch (serial.iWaitForChar(kSamplingRate, kQuestion, kPrompt, ms)) {
    case 1: {
        if (serial.iWaitForChar(kRateYes, kColon, 0, ms) != 1) {
            ShowIncorrectResponse(__LINE__);
            return false;
        }
        const int32_t index = start.Setup.SamplingRateIndex;
        // Rate index 3 sends '3'. Any index outside 0–9, such as 12, sends '0'.
        const QByteArray digit(1, static_cast<char>('0' + (index >= 0 && index <= 9 ? index : 0)));
        if (serial.iWaitForChar(digit, kPrompt, 0, ms) != 1) {
            ShowIncorrectResponse(__LINE__);
            return false;
        }
        return true;
    }
    case 2:
        return true;
    default:
        ShowIncorrectResponse(__LINE__);
        return false;
    }
}

// Stores the first shot time in the survey settings, then appends its stopwatch record to the
// depth file. Only after that does it pump messages until the clock reaches that second.
// bAppendRecord returning true is taken as failure.
bool WaitForFirstShot(TSurveyStart &start)
{
    TShotClockState &survey = start.Survey;
    const bool stopwatch = start.Setup.UseStopwatch;
    survey.FirstShotTime = static_cast<int32_t>(FirstShotTimeAfter(start.Clock.Now(), stopwatch));
    survey.StopwatchShowing = stopwatch;
    if (stopwatch && start.Hooks.ShowStopwatch)
        start.Hooks.ShowStopwatch();
    WriteInteger(start, SurveyValue::FirstShotTime, survey.FirstShotTime);
    const uint32_t first = static_cast<uint32_t>(survey.FirstShotTime);
    if (start.DepthFile.bAppendRecord(depthfile::StopwatchHead(first), first)) {
        ShowErrorAt(QStringLiteral("Cannot write to depth data file ") + start.DepthFile.DepthFilePath, kSource,
                    __LINE__, false);
        return false;
    }
    while (start.Clock.Now() < first)
        Pump(start);
    Step(start);
    return true;
}

// ReplaceSurveySection runs and ToolMayBeRunning is raised before "G" is sent, so both stand even
// when the tool gives no answer. The hole name then goes as the same fixed-size block the name
// check used, and the tool must answer it with '.'.
bool StartTheTool(TSurveyStart &start, const QByteArray &block)
{
    TFormSerial &serial = start.Tool.Serial;
    SetStatus(start, QStringLiteral("Enter gyro mode"));
    ReplaceSurveySection(start);
    start.ToolMayBeRunning = true;
    if (serial.iWaitForChar(kStart, kPrompt, 0, start.Times.StartMs) != 1) {
        ShowNoResponse(__LINE__);
        return false;
    }
    Log(QStringLiteral("Tool started at %1").arg(start.Clock.Now()), __LINE__);
    Step(start);
    SetStatus(start, QStringLiteral("Send hole name"));
    if (serial.iWaitForChar(block, kNameTaken, 0, start.Times.NameSendMs) != 1) {
        ShowNoResponse(__LINE__);
        return false;
    }
    return true;
}

// Reopens the depth file that CreateDepthFile closed and adds the hole name, the three collar
// coordinates, all stamped with one clock reading t, and the declination at its own time. Failure
// is checked both before and after the close, since either write or close can fail. The system's
// reason comes only from bWriteHoleName.
bool WriteHoleLines(TSurveyStart &start)
{
    TDepthFile &file = start.DepthFile;
    QString problem;
    bool failed = file.bOpenDepthFile();
    if (!failed) {
        const uint32_t t = start.Clock.Now();
        failed = file.bWriteHoleName("HN", start.Survey.CurrentSurveyName, &problem);
        if (!failed) {
            const std::pair<const char *, double> collar[] = {
                {"WX", start.CollarX}, {"WY", start.CollarY}, {"WZ", start.CollarZ}};
            for (const auto &[tag, value] : collar) {
                file.Write(depthfile::CollarRecordHead(tag, t, value));
                file.vEndDepthLine(t);
            }
            file.Write(depthfile::TimedRecordHead("MD", start.DeclinationTime, start.Declination));
            file.vEndDepthLine(start.DeclinationTime);
        }
        failed = failed || file.WriteFailed();
        file.vCloseDepthFile();
        failed = failed || file.WriteFailed();
    }
    if (failed) {
        ShowErrorAt(QStringLiteral("Cannot write to depth data file ") + file.DepthFilePath
                        + (problem.isEmpty() ? QString() : QStringLiteral(": ") + problem),
                    kSource, __LINE__, false);
        return false;
    }
    Step(start);
    return true;
}

// With the stopwatch in use, this loops until something outside this loop clears StopwatchShowing.
// Only after that is the survey marked running and ToolMayBeRunning dropped. The title, survey
// setting, status and cursor are updated last.
void Finish(TSurveyStart &start)
{
    TShotClockState &survey = start.Survey;
    if (start.Setup.UseStopwatch)
        while (survey.StopwatchShowing)
            Pump(start);
    ShowInformation(QStringLiteral("Survey is running. Tool may now be disconnected and put into hole."), nullptr,
                    QString(), false);
    Step(start);
    survey.SurveyRunning = true;
    start.ToolMayBeRunning = false;
    start.View.ApplicationTitle = survey.CurrentSurveyName;
    WriteBool(start, SurveyValue::SurveyActive, true);
    SetStatus(start, QStringLiteral("Survey running"));
    BusyCursor(start, false);
}

} // namespace

// Formats the clock one second ahead of now, in UTC, as two-digit year/month/day and time. For
// example, a clock at 12:00:59 goes out as 12:01:00.
QByteArray ToolClockText(uint32_t now)
{
    const time_t t = static_cast<time_t>(now) + 1;
    std::tm utc{};
    if (!gmtime_r(&t, &utc))
        return {};
    char text[80];
    std::snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", utc.tm_year + 1900 - 2000, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return QByteArray(text);
}

// Rounds now down to the 5-second grid and adds 10 seconds, or 15 with the stopwatch. For example,
// now = 1003 gives 1000 + 10 = 1010, or 1015 with the stopwatch.
uint32_t FirstShotTimeAfter(uint32_t now, bool useStopwatch)
{
    return now - now % kShotSeconds + (useStopwatch ? 15 : 10);
}

// Runs the steps strictly in order. The first step that fails stops the rest, and each step shows
// its own message. CloseComm and Finish are reached only when every step succeeded. The same name
// block serves both the existence check and the hole name sent after "G".
bool bStartTool(TSurveyStart &start)
{
    start.MasterSurveyName = TrimmedHoleName(start.Form.HoleName);
    const QByteArray block = HoleNameBlock(start.MasterSurveyName);
    if (!CheckNameInTool(start, block) || !CreateDepthFile(start) || !SetToolClock(start)
        || !SendSamplingOptions(start) || !WaitForFirstShot(start) || !StartTheTool(start, block)
        || !WriteHoleLines(start))
        return false;
    start.Tool.Serial.CloseComm();
    Finish(start);
    return true;
}
