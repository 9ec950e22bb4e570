#pragma once
// Start Survey: turns a connected, idle tool into a running survey.
//
// One long sequence of stages on the GUI thread, each either passing to the
// next or ending the start through the one abort path:
//   checks   the hole name; port, wake and identity; hardware revision and
//            firmware notice; battery; memory            (StartChecks.cpp)
//   calibration  tool dump, calibration file, which one to use, bringing the
//            tool or the file up to date                  (StartCalibration.cpp)
//   tool     the name is new in the tool; the depth/time file and its
//            header; the tool's clock; sampling options; the first shot on
//            the 5-s grid; "G" and the hole name; hole and site lines;
//            the survey running                            (StartTool.cpp)
//
// The procedure has no window: it asks its questions through the message
// service, reads the start form's and the setup's values from plain
// structures and hands what the window shows (status line, progress bar,
// stopwatch, labels) to hooks and to TStartView. The main window fills the
// structures and the hooks.
//
// An exception inside the checks or inside one calibration step is
// reported and the start goes on with the next step; inside the tool stages
// it ends the start.
//
// Every start that ends on a failure says why in a box first (the operator's
// own No to a question needs none). The abort path: default cursor, empty
// status, "* Start abort" logged, the port closed, the progress bar back to
// its minimum. Values already written
// stay; "SurveyActive" is written only by a start that succeeded (it is the
// last value written), so an aborted start is never offered for resuming.
// Once "G" has gone out the tool may be surveying: a failure from there on
// stops it ("!" and its prompt) and says so; a tool that does not confirm
// the stop is kept as the running survey, so that it can still be stopped
// and downloaded.
#include "corvell/core/FieldCalibration.h"
#include "corvell/core/ShotClock.h"
#include "corvell/core/ToolIdentify.h"
#include "lib/common/DepthFile.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class Settings;
}

// What the survey start form holds when it is confirmed.
struct TStartFormValues {
    QString HoleName; // HoleNameEdit's text, untrimmed
};

// The setup values and program facts the start reads.
struct TStartSetup {
    QString LowMemoryWarningThreshold = QStringLiteral("3"); // hours, as the setup's edit holds it
    bool UseStopwatch = true;
    bool SyntheticData = false;     // hidden; not stored
    int32_t SamplingRateIndex = 0;  // 0 .. 9: the digit sent to a tool that asks for a rate
    bool DeleteASCIICalfile = true; // delete a text calibration file once converted
    bool AllowDummyCal = false;     // a tool without any calibration may use a dummy one
    int16_t ExecutionCount = 0;
    int16_t FirmwareMessageRate = 10;
    QString SupportAddress;         // follows "Please check our support website at"
    QString DataDirectory;          // ends with '/'
    uint32_t PackedVersion = 0;
    QString ProgramVersion;
};

// How long each exchange waits (milliseconds); tests shorten them.
struct TStartTimes {
    int32_t BatteryMs = 2000;
    int32_t MemoryMs = 1000;
    int32_t OldMemoryMs = 5000;
    int32_t CalibrationLeastMs = 20000; // the dump's time-out grows with slower lines
    int32_t NameQueryMs = 2000;
    int32_t NameCheckMs = 90000;
    int32_t StopMs = 5000;
    int32_t ClockMs = 5000;
    int32_t OptionMs = 1000;
    int32_t StartMs = 15000;
    int32_t NameSendMs = 5000;
    TStoreTimes Store;            // a calibration store into the tool
};

struct TStartView;

// The window's side of the start; every hook is optional.
struct TStartHooks {
    // Shows the survey start form modally; true when confirmed. Empty: the
    // form values are taken as confirmed.
    std::function<bool()> ShowStartForm;
    std::function<void(const QString &text, bool blink)> SetStatus;
    std::function<void(bool busy)> SetBusyCursor;
    std::function<void()> ResetProgress;      // StartProgressBar to its minimum
    std::function<void(int32_t)> StepProgress;
    // Shows the view as it stands (after each stage, and before the low
    // memory question so that the gauge shows why it is asked).
    std::function<void(const TStartView &)> ShowView;
    // One pass of the message loop while the start waits for the first shot
    // time and for the stopwatch to close (the 1-second clock runs in it).
    // Empty: a short pause that processes events.
    std::function<void()> PumpMessages;
    std::function<void()> ShowStopwatch;      // caption emptied, shown without being modal
};

// What the main window shows after the start (or as far as it got).
struct TStartView {
    QString SerialNoEdit;
    QString DirectionLabel;
    QString CountLabel;
    QString ToolBatteryVoltage;                    // "0.0 V"
    TClockColour BatteryColour = TClockColour::WindowText;
    bool MemoryGaugeVisible = false;
    int32_t MemoryProgress = 0;
    TClockColour MemoryForeColour = TClockColour::Lime;
    TClockColour MemoryBackColour = TClockColour::Green;
    QString MemoryLeft;                            // hours "0.0", or "N/A"
    QString ApplicationTitle;
};

// The start's world: the main window's members it reads and writes.
struct TSurveyStart {
    TSurveyStart(TToolContact &tool, TShotClockState &survey, TDepthFile &depthFile, TFieldCalibrations &calibrations,
                 platform::Settings *surveyIni, const TComputerClock &clock);

    TToolContact &Tool;                 // serial link, reply buffer, identity
    TShotClockState &Survey;            // survey state shared with the shot clock
    TDepthFile &DepthFile;
    TFieldCalibrations &Calibrations;
    platform::Settings *SurveyIni;      // "SurveyGyroProgram"; nullptr writes nothing
    const TComputerClock &Clock;

    TStartFormValues Form;
    TStartSetup Setup;
    TStartHooks Hooks;
    TStartTimes Times;
    TStartView View;

    // Members of the main window the start sets.
    QString MasterSurveyName;
    int32_t MemPageSize = 0;
    bool TerminalEcho = false;
    bool DirectionAssigned = false;
    bool NoCollarReference = true;
    double LastDepth = -0.0;            // negative zero: no reading yet
    double CollarX = 0, CollarY = 0, CollarZ = 0; // metres
    double Declination = 0;             // radians, as the main window holds it
    uint32_t DeclinationTime = 0;

    // Set when "G" goes out, cleared once the survey runs: a failure in
    // between must stop the tool.
    bool ToolMayBeRunning = false;

    // The "CurrentSurvey" values the stages have settled, kept until the
    // section is replaced just before the tool is told to start (a start
    // that ends before that leaves what is stored about the last survey as
    // it was); written at once from then on.
    std::vector<std::function<void(platform::Settings &)>> PendingSurveyValues;
    bool SurveySectionReplaced = false;
};

// Runs the start. True when the survey runs; false when it was cancelled
// (start form, or the question whether to forget a download still owed)
// or aborted (messages shown).
bool ActionStartExecute(TSurveyStart &start);

// The question before a new survey while a download is still owed: the new
// survey forgets it. True to go on (nothing owed, or the operator's Yes).
bool bForgetOwedDownloadForNewSurvey(platform::Settings *surveyIni);

// ---- Pieces of the stages, for the stages and their tests ----

// The "No response..." texts of the stages.
QString StartNoResponseText();

// The start form's hole name with leading and trailing blanks and control
// characters removed.
QString TrimmedHoleName(const QString &edit);
// Checks a trimmed hole name against the start's rules; shows the refusal
// and returns false when it breaks one.
bool bCheckHoleName(const QString &name);

// The voltage in a reply to "B": the number that follows the last line feed
// before the first 'V'; 0.0 when there is none.
double BatteryVoltageFromReply(const char *reply);

// The memory figures read from a reply to Ctrl-E or "D.".
struct TToolMemory {
    uint32_t Used = 0;
    uint32_t Max = 0;
    uint32_t PageSize = 0;
    bool UsedRead = false; // "D.": a used count followed the 'D'
    QString Marked;        // the reply from its marker letter on ("" without one)
};
// "M" + blank + used/max/size in hexadecimal; a figure with a hex letter in
// the other case than the reply's first is not read, nor those after it.
TToolMemory MemoryFromReply(const char *reply);
// The older form: "D" + two characters + used in hexadecimal (its letters in
// one case); max 4096, size 528.
TToolMemory OldMemoryFromReply(const char *reply);

// The calibration dump's time-out at a line rate: a whole dump at that rate
// fits in it, and it is never shorter than `leastMs`.
int32_t CalibrationDumpTimeoutMs(int32_t baud, int32_t leastMs);

// "yy/mm/dd hh:mm:ss" of the UTC time one second after `now`.
QByteArray ToolClockText(uint32_t now);

// The first shot time: the next-but-one 5-s mark 6 to 10 s ahead (11 to 15 s
// with the stopwatch).
uint32_t FirstShotTimeAfter(uint32_t now, bool useStopwatch);

// The stages (each true to go on, false to abort; messages shown).
bool bStartChecks(TSurveyStart &start);
bool bReconcileCalibration(TSurveyStart &start);
bool bStartTool(TSurveyStart &start);
