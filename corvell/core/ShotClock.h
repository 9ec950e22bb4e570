#pragma once
// The shot clock: the control program's copy of the tool's shot schedule.
//
// Once a survey is started the tool takes a static reading every 5 s on its
// own clock, at multiples of 5 s from the first shot time on. The main
// window's 1-second tick (ClockTimerTimer) follows that schedule: it counts
// the tool's shots for the memory estimate and works out what the window
// shows. A reading (vWaitForShot) covers two shots the tool took while
// standing still: it chooses its shot when it starts and goes through the
// guard band as the ticks' time passes the band's marks.
//
// Ticks come late and in bunches on a busy computer. Everything the tick and
// the reading work out therefore comes from the time each tick reads against
// the shot times, never from how many ticks there were: a tick takes every
// shot and mark between the time the schedule was worked out to and its own
// time, once. A step of more than kLateTickSeconds between two ticks is no
// time a reading can vouch for (a clock set before its notice came, the
// program stopped, the computer asleep): a reading under way says that it
// missed its shot and takes the next one. The tool took its shots all the
// same where that time really passed (the time since the last tick, sleeps
// included, is the step): those shots are counted, once each. A step that
// no real time bears out (a clock set) starts the schedule again from the
// new time.
//
// When the computer clock is changed during a survey (vOnTimeChange) the
// jump is taken back out through ClockOffset, so the shot clock keeps its
// pace; around a sleep or hibernation (vOnPowerBroadcast) a clock change is
// taken as real time and the tracker starts afresh.
//
// All computer-clock reads go through TComputerClock, so tests run the tick in
// virtual time. The window-side work (pumping messages, the status line, the
// Record button, the beep) is handed in as callbacks.
#include "lib/common/DepthFile.h"
#include "platform/PowerStatus.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class Settings;
}

// The computer clock in seconds since 1970 UTC, and the time that really
// passed, which no setting of that clock moves.
class TComputerClock {
public:
    virtual ~TComputerClock() = default;
    virtual uint32_t Now() const;
    // Milliseconds since the computer started, its sleeps included (the
    // boot-time clock): runs on while the program is stopped or the
    // computer sleeps, as the tool's own clock does.
    virtual int64_t RunningMs() const;
};

// The main window's members the shot clock reads and writes.
struct TShotClockState {
    bool SurveyRunning = false;
    int32_t FirstShotTime = 0;     // multiple of 5 s; the stopwatch's zero
    bool ShotClockStarted = false; // the first shot time has been reached
    int32_t LastShotTime = 0;      // shot time of the last reading taken
    uint32_t ScheduleTime = 0;     // shot clock time the schedule is worked out to; 0 = no tick yet
    uint32_t ScheduleJumps = 0;    // times the shot clock stepped beyond a late tick
    int64_t ScheduleRunningMs = 0; // the clock's RunningMs at the tick that worked the schedule out
    int32_t TakenShotCount = 0;    // the tool's shots since the survey start
    // Set when a survey starts or is resumed: the next tick with the survey
    // running counts every shot the tool took from FirstShotTime on that
    // TakenShotCount does not hold yet, however long the survey ran before
    // the program took it up (the start's last box, the question to resume).
    bool CountFromFirstShot = false;
    int32_t MemPageMax = 0;
    int32_t MemPageUsedCount = 0;  // pages used when the survey started
    int32_t MemPageUsed = 0;       // estimated pages used now
    double ShotsPerPage = 1.0;
    double SecondsPerPage = 5.0;
    int32_t RecordedShotCount = 0; // readings recorded in the current hole
    uint8_t PauseInProcess = 0;
    bool StopwatchShowing = false; // the stopwatch form counts down to the first shot
    uint8_t StatusBlink = 0;
    QString CurrentSurveyName;
    // The clock tracker: the shot clock is the computer clock + ClockOffset.
    int32_t ClockOffset = 0;
    std::array<uint32_t, 5> TimeHistory{}; // computer clock of the last five ticks, newest first; 0 = none
    uint32_t EnterSuspendTime = 0;         // computer clock at the suspend notice; 0 = none
    uint32_t ExitSuspendTime = 0;          // computer clock at the resume notice; 0 = none
    bool ClockTrackerValid = false;        // false: the next tick starts the tracker afresh
};

// The framework colours the clock's labels, panels and gauges take.
enum class TClockColour { WindowText, ButtonFace, Silver, Maroon, Green, Lime, Yellow, Red, Olive, Blue, Navy, White };

// The computer's power status as the system reports it.
struct TPowerStatus {
    uint8_t ACLineStatus = 255;      // 0 on battery, 1 on mains, other: unknown
    uint8_t BatteryFlag = 0;         // bit value 8: charging
    uint8_t BatteryLifePercent = 255; // above 100: no figure
};

// A shot the tool took, as the resume form lists it.
struct TShotTaken {
    uint32_t Time = 0;     // the shot's time on the shot clock
    QString ClockText;     // its time of day, "%2.2d:%2.2d:%2.2d"
    QString StopwatchText; // its time since the first shot, the same form
};

// What the main window and the stopwatch form show after a tick.
struct TClockDisplay {
    QString CurrentTime = QStringLiteral("00:00:00");   // CurrentTimeLabel
    QString StopwatchTime = QStringLiteral("00:00:00"); // StopwatchTimeLabel
    QString StopwatchClock;          // the stopwatch form's StopwatchClockLabel (shown while counting)
    bool CloseStopwatch = false;     // this tick closes the stopwatch form
    QString NextShot = QStringLiteral("00:00:00");      // NextShotLabel
    TClockColour NextShotColour = TClockColour::Silver;
    QString TimeLeft = QStringLiteral("00:00:00");      // TimeLeftLabel
    TClockColour TimeLeftColour = TClockColour::Silver;
    QString TimeSince = QStringLiteral("00:00:00");     // TimeSinceLabel
    TClockColour TimeSinceColour = TClockColour::Silver;
    TClockColour TimeSincePanelColour = TClockColour::ButtonFace;
    QString ApplicationTitle;        // empty: the title keeps its last text
    std::vector<TShotTaken> ShotsTaken; // shots the tool took since the last tick, oldest first
    uint32_t ShotTime = 0;           // the shot clock's time of this tick
    bool MemoryGaugeVisible = false; // ToolMemoryGauge
    int32_t MemoryProgress = 0;
    TClockColour MemoryForeColour = TClockColour::Lime;
    TClockColour MemoryBackColour = TClockColour::Green;
    QString MemoryLeft;              // MemoryLeftLabel, hours "0.0"
    bool BatteryGaugeEnabled = false; // CompBatteryGauge
    int32_t BatteryProgress = 0;
    TClockColour BatteryForeColour = TClockColour::Lime;
    TClockColour BatteryBackColour = TClockColour::Green;
    TClockColour StatusBarColour = TClockColour::ButtonFace;
};

// The system's power status as the tick reads it (nothing when it cannot be
// read). A computer without a battery has no figure (a percentage above
// 100), which disables the battery gauge.
std::optional<TPowerStatus> SystemPowerStatus(const std::optional<platform::PowerStatus> &status);

// A time-change or power notice and the result the handler gives it.
struct TClockNotice {
    uint32_t EventCode = 0; // power notices: PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC
    int64_t Result = -1;    // left as it came unless the handler sets it
};
inline constexpr uint32_t PBT_APMSUSPEND = 4;
inline constexpr uint32_t PBT_APMRESUMEAUTOMATIC = 18;

// Shown when the computer clock was changed during a survey.
QString ClockChangeText();

// "%2.2d:%2.2d:%2.2d" of `time` in local time.
QString LocalClockText(uint32_t time);

// Colour of a reading `seconds` old: lime while fresh (below 2 min), yellow
// below 5 min, red from then on.
TClockColour AgeColour(int64_t seconds);

// Ticks further apart than this (seconds of the shot clock, either way) are a
// step of the clock, not late ticks.
inline constexpr int64_t kLateTickSeconds = 10;

class TShotClock {
public:
    TShotClock(TShotClockState &state, TDepthFile &depthFile, const TComputerClock &clock);

    // The main window's side of a reading and a tick.
    std::function<void()> PumpMessages;                          // vPumpMessages
    std::function<void(const QString &status)> SetStatus;        // vSetStatus, not blinking
    std::function<void(bool pressed)> SetRecordButtonPressed;
    std::function<void()> Beep;
    // True once the program is closing: a reading's waits end there, and
    // the reading takes no shot (nothing of it is written).
    std::function<bool()> WaitsEnded;
    platform::Settings *SurveyIni = nullptr; // "CurrentSurvey"/"TakenShotCount" is kept here
    double LowMemoryWarningThreshold = 3.0;  // hours, from the setup form
    // Runs a call once the current handler has returned (a queued call of
    // the event loop). Boxes of the tick and the notices go through it: a
    // timer whose handler is held by a box stops ticking, and the guard band
    // would never come. Empty: the call runs at once.
    std::function<void(std::function<void()>)> QueueCall;
    // The system power status; empty when it cannot be read.
    std::function<std::optional<TPowerStatus>()> ReadPowerStatus;

    // The 1-second tick.
    void ClockTimerTimer();
    // Waits (pumping messages) until the guard band of the next shot has
    // passed; LastShotTime becomes that shot's time. The shot is the first
    // whose guard band no tick has set yet and whose start (3 s before the
    // shot) is not past: a press in a band's first second before that
    // second's tick takes that band. A shot whose time has come
    // before a tick could announce it, or a step of the shot clock during
    // the wait, is missed: the reading says so and takes the next shot.
    // `taken` runs once the band has passed and before the window shows the
    // reading as done (status cleared, Record released, beep): the caller
    // stores the reading there, so that the operator never sees a reading
    // done that is not on disk.
    void vWaitForShot(const std::function<void()> &taken = {});
    // The computer clock was set. While a survey runs the jump is taken out
    // of the shot clock (ClockOffset, stored with the survey as
    // "CurrentSurvey"/"ClockOffset"); while none runs the tracker starts
    // afresh, so a survey always starts on the computer clock as it is.
    void vOnTimeChange(TClockNotice &message);
    // A power notice; its result is always 1.
    void vOnPowerBroadcast(TClockNotice &message);

    const TClockDisplay &Display() const { return display_; }

private:
    void vShiftTimeHistory(uint32_t now);
    void vShotSchedule(uint32_t from, uint32_t t);
    uint32_t ShotAfter(uint32_t t) const;
    int32_t ShotsThrough(uint32_t t) const;
    void vTimeSince(uint32_t t);
    void vMemory();
    void vBattery(uint32_t t);
    bool bWaitUntil(uint32_t mark, uint32_t jumps);
    bool bGuardBand(uint32_t shot, uint32_t jumps);
    void vMissed(uint32_t shot);
    bool bWaitsEnded() const;
    void vAbandonReading();
    void vStoreClockOffset();
    void vQueue(std::function<void()> call);

    TShotClockState &state_;
    TDepthFile &depthFile_;
    const TComputerClock &clock_;
    TClockDisplay display_;
};
