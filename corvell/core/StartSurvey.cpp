// The frame of Start Survey: the stages in order, the abort path and the
// stop of a tool that a failed start may have left surveying.
#include "corvell/core/StartSurvey.h"

#include "corvell/core/StartSteps.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/Settings.h"

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";
const QByteArray kStop("!");
constexpr char kPrompt = '>';

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// A start that failed after "G": the tool is stopped, or, when it does not
// confirm the stop, kept as the running survey.
void vStopStartedTool(TSurveyStart &start)
{
    TFormSerial &serial = start.Tool.Serial;
    start.ToolMayBeRunning = false;
    const bool stopped = (serial.PortOpen || serial.OpenPort() == 0)
                         && serial.iWaitForChar(kStop, kPrompt, 0, start.Times.StopMs) == 1;
    const QString name = start.MasterSurveyName;
    if (stopped) {
        Log(QStringLiteral("Tool stopped after a failed start"), __LINE__);
        ShowError(QStringLiteral("The survey was not started. The tool had been told to start surveying and has been "
                                 "stopped again; a survey named \"")
                      + name + QStringLiteral("\" may now be in its memory."),
                  false);
        return;
    }
    Log(QStringLiteral("Tool did not confirm the stop after a failed start"), __LINE__);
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

void WriteInteger(TSurveyStart &start, const char *name, int32_t value)
{
    if (start.SurveyIni)
        start.SurveyIni->WriteInteger(CurrentSurveySection(), QLatin1String(name), value);
}

void WriteFloat(TSurveyStart &start, const char *name, double value)
{
    if (start.SurveyIni)
        start.SurveyIni->WriteFloat(CurrentSurveySection(), QLatin1String(name), value);
}

void WriteString(TSurveyStart &start, const char *name, const QString &value)
{
    if (start.SurveyIni)
        start.SurveyIni->WriteString(CurrentSurveySection(), QLatin1String(name), value);
}

void WritePath(TSurveyStart &start, const char *name, const QString &path)
{
    if (start.SurveyIni)
        start.SurveyIni->WritePath(CurrentSurveySection(), QLatin1String(name), path);
}

void WriteBool(TSurveyStart &start, const char *name, bool value)
{
    if (start.SurveyIni)
        start.SurveyIni->WriteBool(CurrentSurveySection(), QLatin1String(name), value);
}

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
    bool running = false;
    try {
        Log(QStringLiteral("Start button"), __LINE__);
        if (start.SurveyIni)
            start.SurveyIni->EraseSection(CurrentSurveySection());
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
    VORTREL_CATCH(kOwner, running = false)
    if (!running) {
        try {
            vAbortStart(start);
        }
        VORTREL_CATCH(kOwner)
    }
    return running;
}
