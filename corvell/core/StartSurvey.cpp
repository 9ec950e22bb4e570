// The frame of Start Survey: the stages in order, the abort path and the
// stop of a tool that a failed start may have left surveying.
#include "corvell/core/StartSurvey.h"

#include "corvell/core/StartSteps.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/Settings.h"

namespace {

// Source name passed with each log line written from this file.
const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";
// The stop command sent to a tool that may be surveying, and the prompt character awaited after it
// as the confirmation.
const QByteArray kStop("!");
constexpr char kPrompt = '>';

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// A start that failed after "G": the tool is stopped, or, when it does not
// confirm the stop, kept as the running survey.
void vStopStartedTool(TSurveyStart &start)
{
    TFormSerial &serial = start.Tool.Serial;
    // Cleared before trying, so a later abort in the same start does not send the stop again.
    start.ToolMayBeRunning = false;
    // A closed port is reopened first. A failed OpenPort (non-zero) skips the wait, and so does
    // any wait result other than 1; both count as an unconfirmed stop.
    const bool stopped = (serial.PortOpen || serial.OpenPort() == 0)
                         && serial.iWaitForChar(kStop, kPrompt, 0, start.Times.StopMs) == 1;
    const QString name = start.MasterSurveyName;
    if (stopped) {
        Log(QStringLiteral("Tool stopped after a failed start"), __LINE__);
        // Overrides the true that ReplaceSurveySection wrote, so this survey is not offered for
        // resuming.
        startsteps::WriteBool(start, SurveyValue::SurveyActive, false);
        ShowError(QStringLiteral("The survey was not started. The tool had been told to start surveying and has been "
                                 "stopped again; a survey named \"")
                      + name + QStringLiteral("\" may now be in its memory."),
                  false);
        return;
    }
    Log(QStringLiteral("Tool did not confirm the stop after a failed start"), __LINE__);
    // Marked as running so the operator can still stop the tool and download it through Download.
    start.Survey.SurveyRunning = true;
    start.Survey.CurrentSurveyName = name;
    startsteps::WriteBool(start, SurveyValue::SurveyActive, true);
    ShowError(QStringLiteral("The survey start failed after the tool was told to start surveying, and the tool did "
                             "not answer the stop command: it may still be surveying. The survey \"")
                  + name
                  + QStringLiteral("\" is kept as running; stop the tool with Download before starting another "
                                   "survey."),
              false);
}

void vAbortStart(TSurveyStart &start)
{
    startsteps::BusyCursor(start, false);
    startsteps::SetStatus(start, QString());
    LogToFile(QStringLiteral("* Start abort"), kSource, __LINE__, MaxLogSize);
    // Runs before the port is closed below, because the stop needs the port.
    if (start.ToolMayBeRunning)
        vStopStartedTool(start);
    if (start.Tool.Serial.PortOpen)
        start.Tool.Serial.CloseComm();
    if (start.Hooks.ResetProgress)
        start.Hooks.ResetProgress();
}

} // namespace

namespace startsteps {

void SetStatus(TSurveyStart &start, const QString &text, bool blink)
{
    // The window's status line logs the change.
    if (start.Hooks.SetStatus)
        start.Hooks.SetStatus(text, blink);
}

// With the default of 5, twenty steps fill the bar's 100.
void Step(TSurveyStart &start, int32_t by)
{
    if (start.Hooks.StepProgress)
        start.Hooks.StepProgress(by);
    ShowView(start);
}

void ShowView(TSurveyStart &start)
{
    if (start.Hooks.ShowView)
        start.Hooks.ShowView(start.View);
}

void BusyCursor(TSurveyStart &start, bool busy)
{
    if (start.Hooks.SetBusyCursor)
        start.Hooks.SetBusyCursor(busy);
}

namespace {

// Kept until the section is replaced, written at once from then on.
void Write(TSurveyStart &start, std::function<void(platform::Settings &)> write)
{
    // Without settings the closure is dropped, not queued, so nothing is replayed later either.
    if (!start.SurveyIni)
        return;
    if (start.SurveySectionReplaced)
        write(*start.SurveyIni);
    else
        start.PendingSurveyValues.push_back(std::move(write));
}

} // namespace

void WriteInteger(TSurveyStart &start, const char *name, int32_t value)
{
    // `name` is captured as a pointer, so the string it points to must outlive a queued write.
    Write(start, [name, value](platform::Settings &ini) {
        ini.WriteInteger(CurrentSurveySection(), QLatin1String(name), value);
    });
}

void WriteFloat(TSurveyStart &start, const char *name, double value)
{
    Write(start, [name, value](platform::Settings &ini) {
        ini.WriteFloat(CurrentSurveySection(), QLatin1String(name), value);
    });
}

void WriteString(TSurveyStart &start, const char *name, const QString &value)
{
    // The QString is captured by value, so a queued write keeps its own copy.
    Write(start, [name, value](platform::Settings &ini) {
        ini.WriteString(CurrentSurveySection(), QLatin1String(name), value);
    });
}

void WritePath(TSurveyStart &start, const char *name, const QString &path)
{
    Write(start, [name, path](platform::Settings &ini) {
        ini.WritePath(CurrentSurveySection(), QLatin1String(name), path);
    });
}

void WriteBool(TSurveyStart &start, const char *name, bool value)
{
    Write(start, [name, value](platform::Settings &ini) {
        ini.WriteBool(CurrentSurveySection(), QLatin1String(name), value);
    });
}

void ReplaceSurveySection(TSurveyStart &start)
{
    // Set first, so that the SurveyActive write below goes out at once instead of joining the
    // queue.
    start.SurveySectionReplaced = true;
    std::vector<std::function<void(platform::Settings &)>> pending;
    // The swap empties the member queue even when there are no settings to write to.
    pending.swap(start.PendingSurveyValues);
    if (!start.SurveyIni)
        return;
    // Erasing before the replay leaves only this start's values in the section. A DownloadDue read
    // by bForgetOwedDownloadForNewSurvey is removed here, which is when the owed download is
    // forgotten.
    start.SurveyIni->EraseSection(CurrentSurveySection());
    for (const auto &write : pending)
        write(*start.SurveyIni);
    // Written after every queued value, so it is the last one written.
    WriteBool(start, SurveyValue::SurveyActive, true);
    Log(QStringLiteral("Survey start under way: ") + start.MasterSurveyName, __LINE__);
}

// fromLatin1 reads ToolSerialNo only up to its first NUL.
QString SerialText(const TSurveyStart &start) { return QString::fromLatin1(start.Tool.ToolSerialNo.data()); }

} // namespace startsteps

TSurveyStart::TSurveyStart(TToolContact &tool, TShotClockState &survey, TDepthFile &depthFile,
                           TFieldCalibrations &calibrations, platform::Settings *surveyIni,
                           const TComputerClock &clock)
    : Tool(tool), Survey(survey), DepthFile(depthFile), Calibrations(calibrations), SurveyIni(surveyIni), Clock(clock)
{
}

bool ActionStartExecute(TSurveyStart &start)
{
    // Stays false on every early return and on any exception caught by the outer handler, and
    // false is what sends the start down the abort path.
    bool running = false;
    try {
        Log(QStringLiteral("Start button"), __LINE__);
        // What is stored about the last survey stays until a new survey
        // starts in the tool: a start cancelled or aborted before that
        // leaves it as it was.
        start.PendingSurveyValues.clear();
        start.SurveySectionReplaced = false;
        // Both cancellations return before the abort path, so they log no abort and change neither
        // the port nor the progress bar.
        if (!bForgetOwedDownloadForNewSurvey(start.SurveyIni))
            return false;
        if (start.Hooks.ShowStartForm && !start.Hooks.ShowStartForm())
            return false;
        start.ToolMayBeRunning = false;
        // A check that fails with an exception is reported, and the start
        // goes on with the calibration; what the check had not done stays undone.
        bool checked = true;
        try {
            checked = bStartChecks(start);
        }
        VORTREL_CATCH(kOwner)
        running = checked && bReconcileCalibration(start) && bStartTool(start);
    }
    // An exception from calibration or the tool stages ends the start here.
    VORTREL_CATCH(kOwner, running = false)
    if (!running) {
        // Guarded separately, so a failure while aborting is reported and does not escape from the
        // Start action.
        try {
            vAbortStart(start);
        }
        VORTREL_CATCH(kOwner)
    }
    return running;
}

bool bForgetOwedDownloadForNewSurvey(platform::Settings *surveyIni)
{
    // Without settings nothing can be owed, so the function returns true without asking.
    const QString owed =
        surveyIni ? surveyIni->ReadPath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString())
                  : QString();
    if (owed.isEmpty())
        return true;
    const bool forget = ConfirmYesNo(
        QStringLiteral("The survey data file ") + owed
            + QStringLiteral(" is still to be downloaded from the tool. A new survey forgets that download: it will "
                             "not be offered again (Download Again still fetches the survey while the tool holds "
                             "it). Start a new survey?"),
        nullptr, QString(), false, false);
    // Only logged here; the stored value is removed when the new survey's section is replaced.
    Log(forget ? QStringLiteral("The download owed is forgotten once the new survey starts")
               : QStringLiteral("Start declined: a download is still owed"),
        __LINE__);
    return forget;
}
