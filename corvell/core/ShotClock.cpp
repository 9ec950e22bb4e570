#include "corvell/core/ShotClock.h"

#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ClockNotices.h"
#include "platform/Settings.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
constexpr char kOwner[] = "TCorvellMainForm";
constexpr int32_t kShotSeconds = 5;
// Added to a stopwatch time before taking its time of day: 14000 days keep a
// count before the first shot positive without moving the time of day.
constexpr int64_t kStopwatchBias = 1209600000;
// A difference between successive clock readings above this is a jump.
constexpr int64_t kClockJumpSeconds = 2;
// The sleep flags are dropped this many seconds after the resume notice.
constexpr int64_t kSuspendSettleSeconds = 4;
constexpr int64_t kSecondsPerDay = 86400;
// A step of the shot clock within this of the time that really passed
// between two ticks is that time (whole seconds against milliseconds, and
// the clock read again from the hardware after a sleep).
constexpr int64_t kPassedToleranceMs = (kClockJumpSeconds + 1) * 1000;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

QString ClockText(int64_t secondsOfDay)
{
    return QString::asprintf("%2.2d:%2.2d:%2.2d", int(secondsOfDay / 3600 % 24), int(secondsOfDay / 60 % 60),
                             int(secondsOfDay % 60));
}

} // namespace

TClockColour AgeColour(int64_t seconds)
{
    if (seconds < 120)
        return TClockColour::Lime;
    return seconds < 300 ? TClockColour::Yellow : TClockColour::Red;
}

uint32_t TComputerClock::Now() const { return static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()); }

int64_t TComputerClock::RunningMs() const { return platform::BootTimeMs(); }

QString ClockChangeText()
{
    return QStringLiteral("Corvell has detected a change in the system clock during a survey. The program will\n"
                          "try to compensate for the change, but there may now be a mismatch between the computer\n"
                          "clock and the independent clock in the Vortrel instrument.\n"
                          "(this message may appear more than once)");
}

QString LocalClockText(uint32_t time)
{
    const time_t value = static_cast<time_t>(time);
    struct tm parts {};
    if (!localtime_r(&value, &parts))
        return QStringLiteral("00:00:00");
    return QString::asprintf("%2.2d:%2.2d:%2.2d", parts.tm_hour, parts.tm_min, parts.tm_sec);
}

TShotClock::TShotClock(TShotClockState &state, TDepthFile &depthFile, const TComputerClock &clock)
    : state_(state), depthFile_(depthFile), clock_(clock)
{
}

void TShotClock::vShiftTimeHistory(uint32_t now)
{
    auto &history = state_.TimeHistory;
    for (size_t i = history.size() - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = now;
}

void TShotClock::ClockTimerTimer()
{
    try {
        const uint32_t now = clock_.Now();
        if (!state_.ClockTrackerValid) {
            state_.ClockOffset = 0;
            state_.TimeHistory.fill(0);
            state_.ClockTrackerValid = true;
            Log(QStringLiteral("Reset time tracker"), __LINE__);
            vStoreClockOffset();
        }
        vShiftTimeHistory(now);
        if (state_.ExitSuspendTime != 0 && int64_t(now) - int64_t(state_.ExitSuspendTime) > kSuspendSettleSeconds) {
            state_.ExitSuspendTime = 0;
            state_.EnterSuspendTime = 0;
            Log(QStringLiteral("Reset sleep flags"), __LINE__);
        }
        const uint32_t t = now + static_cast<uint32_t>(state_.ClockOffset);
        display_.ShotTime = t;
        display_.ShotsTaken.clear();
        display_.ApplicationTitle.clear();
        display_.CloseStopwatch = false;
        display_.CurrentTime = LocalClockText(t);

        // The schedule goes on from where the last tick left it. A step too
        // large for a late tick ends a reading's band; it starts the
        // schedule again at this tick's second unless that much time really
        // passed (the program stopped, the computer asleep): the tool's
        // shots of that time are taken then.
        uint32_t from = state_.ScheduleTime;
        const int64_t step = int64_t(t) - int64_t(from);
        const int64_t runningMs = clock_.RunningMs();
        if (from == 0 || step > kLateTickSeconds || step < -kLateTickSeconds) {
            if (from != 0) {
                ++state_.ScheduleJumps;
                const int64_t passedMs = runningMs - state_.ScheduleRunningMs;
                const bool passed = step > 0 && std::abs(step * 1000 - passedMs) <= kPassedToleranceMs;
                Log(QStringLiteral("Shot clock stepped by %1 s between ticks (%2 s passed)")
                        .arg(step)
                        .arg(double(passedMs) / 1000.0, 0, 'f', 1),
                    __LINE__);
                if (!passed)
                    from = t - 1;
            } else {
                from = t - 1;
            }
        }
        state_.ScheduleTime = std::max(from, t);
        state_.ScheduleRunningMs = runningMs;

        const int64_t sinceFirst = int64_t(t) - state_.FirstShotTime;
        display_.StopwatchTime = state_.ShotClockStarted
                                     ? ClockText((sinceFirst + kStopwatchBias) % kSecondsPerDay)
                                     : QStringLiteral("00:00:00");
        if (state_.StopwatchShowing) {
            const int64_t d = -sinceFirst;
            display_.StopwatchClock = QString::asprintf("%-2.2ld", long(d));
            if (d < -1) {
                state_.StopwatchShowing = false;
                display_.CloseStopwatch = true;
            }
        }

        if (state_.SurveyRunning) {
            vShotSchedule(from, t);
            vTimeSince(t);
            vMemory();
        } else {
            display_.NextShot = display_.TimeLeft = display_.TimeSince = QStringLiteral("00:00:00");
            display_.NextShotColour = display_.TimeLeftColour = display_.TimeSinceColour = TClockColour::Silver;
            display_.TimeSincePanelColour = TClockColour::ButtonFace;
        }
        vBattery(t);
        display_.StatusBarColour = state_.StatusBlink && display_.StatusBarColour == TClockColour::ButtonFace
                                       ? TClockColour::Yellow
                                       : TClockColour::ButtonFace;
    } catch (const std::exception &caught) {
        const std::runtime_error report(caught.what());
        vQueue([report] { ReportException(kOwner, __FILE_NAME__, __LINE__, report); });
    } catch (...) {
        vQueue([] { ReportException(kOwner, __FILE_NAME__, __LINE__); });
    }
}

uint32_t TShotClock::ShotAfter(uint32_t t) const
{
    const uint32_t first = static_cast<uint32_t>(state_.FirstShotTime);
    return t < first ? first : t - t % kShotSeconds + kShotSeconds;
}

// The shots of the schedule from the first shot time up to `t`.
int32_t TShotClock::ShotsThrough(uint32_t t) const
{
    const int64_t since = int64_t(t) - state_.FirstShotTime;
    return since < 0 ? 0 : static_cast<int32_t>(since / kShotSeconds + 1);
}

// The shots in (from, t] and what the window shows at t.
void TShotClock::vShotSchedule(uint32_t from, uint32_t t)
{
    if (!state_.ShotClockStarted && int64_t(t) >= state_.FirstShotTime)
        state_.ShotClockStarted = true;
    const uint32_t next = ShotAfter(t);
    const int64_t left = int64_t(next) - t;

    // The ticks before the survey ran in the program counted nothing: the
    // shots from the first shot time up to the last of them are the tool's
    // all the same.
    bool counted = false;
    if (state_.CountFromFirstShot && state_.FirstShotTime > 0) {
        state_.CountFromFirstShot = false;
        const int32_t before = ShotsThrough(from);
        counted = before > state_.TakenShotCount;
        state_.TakenShotCount = std::max(state_.TakenShotCount, before);
    }
    for (uint32_t shot = ShotAfter(from); shot <= t; shot += kShotSeconds) {
        ++state_.TakenShotCount;
        display_.ShotsTaken.push_back(
            {shot, LocalClockText(shot),
             ClockText((int64_t(shot) - state_.FirstShotTime + kStopwatchBias) % kSecondsPerDay)});
    }
    if (counted || !display_.ShotsTaken.empty()) {
        if (SurveyIni)
            SurveyIni->WriteInteger(QStringLiteral("CurrentSurvey"), QStringLiteral("TakenShotCount"),
                                    state_.TakenShotCount);
        // A tool that reported no page layout leaves the estimate where it was.
        if (state_.ShotsPerPage > 0)
            state_.MemPageUsed = static_cast<int32_t>(std::trunc(state_.MemPageUsedCount +
                                                                 state_.TakenShotCount / state_.ShotsPerPage));
    }
    display_.NextShot = LocalClockText(next);
    display_.NextShotColour = TClockColour::Maroon;
    display_.TimeLeft = QString::asprintf("00:00:%2.2ld", long(left));
    display_.TimeLeftColour = TClockColour::Green;
}

void TShotClock::vTimeSince(uint32_t t)
{
    if (state_.RecordedShotCount == 0)
        return;
    const int64_t s = int64_t(t) - state_.LastShotTime;
    if (s >= 6 && s < kSecondsPerDay) {
        display_.TimeSince = ClockText(s);
        display_.TimeSinceColour = TClockColour::WindowText;
        display_.ApplicationTitle = state_.CurrentSurveyName + QLatin1Char(' ') + display_.TimeSince.mid(3);
        display_.TimeSincePanelColour = state_.PauseInProcess ? TClockColour::ButtonFace : AgeColour(s);
    } else {
        display_.TimeSince = QStringLiteral("00:00:00");
        display_.TimeSinceColour = TClockColour::Silver;
        display_.TimeSincePanelColour = TClockColour::ButtonFace;
    }
}

void TShotClock::vMemory()
{
    if (state_.ShotsPerPage <= 0 || state_.MemPageMax <= 0) {
        // A tool that reported no page layout: no estimate to show.
        display_.MemoryGaugeVisible = false;
        display_.MemoryProgress = 0;
        display_.MemoryLeft = QStringLiteral("N/A");
        return;
    }
    const double hours = (state_.MemPageMax - state_.MemPageUsed) * state_.SecondsPerPage / 3600.0;
    display_.MemoryProgress = state_.MemPageUsed * 100 / state_.MemPageMax;
    display_.MemoryGaugeVisible = true;
    display_.MemoryLeft = FloatToText(hours, 'f', 1);
    const bool low = hours < LowMemoryWarningThreshold;
    display_.MemoryForeColour = low ? TClockColour::Red : TClockColour::Lime;
    display_.MemoryBackColour = low ? TClockColour::Maroon : TClockColour::Green;
}

std::optional<TPowerStatus> SystemPowerStatus(const std::optional<platform::PowerStatus> &status)
{
    if (!status)
        return std::nullopt;
    TPowerStatus power;
    power.ACLineStatus = !status->MainsKnown ? 255 : status->OnMains ? 1 : 0;
    if (!status->HasBattery)
        return power; // no battery, no figure
    power.BatteryLifePercent = status->BatteryPercent < 0 ? 255 : uint8_t(status->BatteryPercent);
    power.BatteryFlag = status->Charging ? 8 : 0;
    return power;
}

void TShotClock::vBattery(uint32_t t)
{
    const std::optional<TPowerStatus> power = ReadPowerStatus ? ReadPowerStatus() : std::nullopt;
    if (!power)
        return;
    // Without a figure (a computer without a battery) the gauge stays
    // disabled whatever the line status says: lit, it would show a made-up charge.
    if (power->BatteryLifePercent > 100) {
        display_.BatteryGaugeEnabled = false;
        return;
    }
    display_.BatteryProgress = power->BatteryLifePercent;
    if (power->ACLineStatus == 0) {
        display_.BatteryGaugeEnabled = true;
        const bool low = display_.BatteryProgress < 20;
        display_.BatteryForeColour = low ? TClockColour::Red : TClockColour::Yellow;
        display_.BatteryBackColour = low ? TClockColour::Maroon : TClockColour::Olive;
    } else if (power->ACLineStatus == 1) {
        display_.BatteryGaugeEnabled = true;
        if (power->BatteryFlag & 8) {
            if (t % 2 == 0)
                display_.BatteryForeColour =
                    display_.BatteryForeColour == TClockColour::Blue ? TClockColour::Navy : TClockColour::Blue;
            display_.BatteryBackColour = TClockColour::White;
        } else {
            display_.BatteryForeColour = TClockColour::Lime;
            display_.BatteryBackColour = TClockColour::Green;
        }
    } else {
        display_.BatteryGaugeEnabled = false;
    }
}

// Pumps messages until the ticks have worked the schedule out to `mark`;
// false when the shot clock stepped meanwhile, or the program is closing.
bool TShotClock::bWaitUntil(uint32_t mark, uint32_t jumps)
{
    // A close confirmed during the pump that also brought the mark ends the
    // wait all the same.
    while (state_.ScheduleTime < mark && state_.ScheduleJumps == jumps && !bWaitsEnded())
        PumpMessages();
    return state_.ScheduleJumps == jumps && !bWaitsEnded();
}

bool TShotClock::bWaitsEnded() const { return WaitsEnded && WaitsEnded(); }

// The guard band of `shot` from its start on: false when the shot is missed.
bool TShotClock::bGuardBand(uint32_t shot, uint32_t jumps)
{
    // The shot is announced before the tool takes it, or not at all.
    if (!bWaitUntil(shot - 3, jumps) || state_.ScheduleTime >= shot)
        return false;
    state_.LastShotTime = static_cast<int32_t>(shot);
    SetStatus(QStringLiteral("Three seconds to shot (guard) ") + LocalClockText(shot));
    SetRecordButtonPressed(true);
    if (!bWaitUntil(shot + 2, jumps))
        return false;
    // A late tick may pass a mark together with the next one: each status
    // shows for the part of the band the time is in.
    if (state_.ScheduleTime < shot + 7) {
        SetStatus(QStringLiteral("In middle of shot"));
        if (!bWaitUntil(shot + 7, jumps))
            return false;
    }
    if (state_.ScheduleTime < shot + 8) {
        SetStatus(QStringLiteral("Wait for end of guard band"));
        if (!bWaitUntil(shot + 8, jumps))
            return false;
    }
    return true;
}

void TShotClock::vMissed(uint32_t shot)
{
    Log(QStringLiteral("Reading missed the shot at %1 (shot clock at %2)")
            .arg(LocalClockText(shot), LocalClockText(state_.ScheduleTime)),
        __LINE__);
    SetStatus(QStringLiteral("Missed the shot at ") + LocalClockText(shot)
              + QStringLiteral(", waiting for the next one"));
}

void TShotClock::vAbandonReading()
{
    Log(QStringLiteral("Reading abandoned: the program is closing"), __LINE__);
    SetRecordButtonPressed(false);
}

void TShotClock::vWaitForShot(const std::function<void()> &taken)
{
    try {
        SetStatus(QStringLiteral("Wait for start of guard band"));
        // The first shot whose guard band no tick has set yet (the ticks
        // have worked the schedule out to ScheduleTime) and starts no
        // earlier than this second: pressed in a band's first second before
        // that second's tick, the reading takes that band. A schedule far
        // ahead of this second (a clock set back without notice) is about to
        // start again from the clock.
        const uint32_t now = clock_.Now() + static_cast<uint32_t>(state_.ClockOffset);
        const int64_t ahead = int64_t(state_.ScheduleTime) - now;
        uint32_t after = now + 2;
        if (ahead <= kLateTickSeconds)
            after = std::max(after, state_.ScheduleTime + 3);
        uint32_t shot = ShotAfter(after);
        for (;;) {
            if (bGuardBand(shot, state_.ScheduleJumps))
                break;
            if (bWaitsEnded())
                return vAbandonReading();
            vMissed(shot);
            shot = ShotAfter(state_.ScheduleTime + 3);
        }
        if (taken)
            taken();
        SetStatus(QString());
        SetRecordButtonPressed(false);
        if (Beep)
            Beep();
    }
    VORTREL_CATCH(kOwner, return)
}

void TShotClock::vOnTimeChange(TClockNotice &message)
{
    try {
        const uint32_t now = clock_.Now();
        Log(QStringLiteral("Clock change event (%1)").arg(now), __LINE__);
        if (state_.ExitSuspendTime != 0) {
            Log(QStringLiteral("Clock change with Exiting_Suspend_Mode set (%1)").arg(state_.ExitSuspendTime),
                __LINE__);
            state_.ClockTrackerValid = false;
            return;
        }
        if (state_.EnterSuspendTime != 0) {
            Log(QStringLiteral("Clock change with Entering_Suspend_Mode set (%1)").arg(state_.EnterSuspendTime),
                __LINE__);
            state_.ClockTrackerValid = false;
            return;
        }
        if (!state_.SurveyRunning) {
            // No shot schedule to keep: the clock as it is now is the clock
            // the next survey starts on.
            state_.ClockTrackerValid = false;
            return;
        }
        vShiftTimeHistory(now);
        auto &history = state_.TimeHistory;
        for (size_t i = 0; i + 1 < history.size(); ++i) {
            if (history[i] == 0 || history[i + 1] == 0)
                continue; // no reading there yet
            const int64_t difference = int64_t(history[i + 1]) - int64_t(history[i]);
            if (std::abs(difference) <= kClockJumpSeconds)
                continue;
            state_.ClockOffset += static_cast<int32_t>(difference);
            // The older readings move into the new clock's frame, so that a
            // second notice of the same change finds no jump left to correct.
            for (size_t j = i + 1; j < history.size(); ++j)
                if (history[j] != 0)
                    history[j] = static_cast<uint32_t>(int64_t(history[j]) - difference);
            message.Result = 0;
            vStoreClockOffset();
            // The correction is on disk before the operator is told of it.
            if (depthFile_.bAppendRecord(depthfile::ClockOffsetHead(history[i], state_.ClockOffset), history[i]))
                Log(QStringLiteral("Clock correction not written to depth file"), __LINE__);
            vQueue([] { ShowInformation(ClockChangeText(), nullptr, QString(), false); });
            return;
        }
    }
    VORTREL_CATCH(kOwner, return)
}

void TShotClock::vQueue(std::function<void()> call)
{
    if (QueueCall)
        QueueCall(std::move(call));
    else
        call();
}

void TShotClock::vStoreClockOffset()
{
    if (SurveyIni && state_.SurveyRunning)
        SurveyIni->WriteInteger(CurrentSurveySection(), QLatin1String(SurveyValue::ClockOffset), state_.ClockOffset);
}

void TShotClock::vOnPowerBroadcast(TClockNotice &message)
{
    try {
        message.Result = 1;
        if (message.EventCode == PBT_APMSUSPEND) {
            state_.EnterSuspendTime = clock_.Now();
            state_.ExitSuspendTime = 0;
            Log(QStringLiteral("Enter sleep/hib"), __LINE__);
        } else if (message.EventCode == PBT_APMRESUMEAUTOMATIC) {
            state_.ExitSuspendTime = clock_.Now();
            Log(QStringLiteral("Exit sleep/hib"), __LINE__);
        }
    }
    VORTREL_CATCH(kOwner, return)
}
