// The shot clock in virtual time: the shot schedule and its guard band, the
// reading window, what the window shows, clock changes with their depth-file
// lines, and the sleep handling.
#include "corvell/core/ShotClock.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "platform/TimeZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>
#include <vector>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

class TVirtualClock : public TComputerClock {
public:
    uint32_t now = 0;
    int64_t runningMs = 0; // the time that really passed; stands still unless a test moves it
    uint32_t Now() const override { return now; }
    int64_t RunningMs() const override { return runningMs; }
};

// The main window around a shot clock: each pump of a reading's wait is one
// tick a second later.
struct ShotClockWindow {
    platform::ScopedTimeZone zone{"UTC0"};
    platform::ScriptedMessageService boxes;
    TempDir dir;
    TShotClockState state;
    TDepthFile file;
    TVirtualClock clock;
    TShotClock shot{state, file, clock};
    std::vector<QString> events; // statuses, the Record button and the beep, in order
    QString savedLogPath = LogFilePath;

    ShotClockWindow()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        file.DepthFilePath = dir.file(QStringLiteral("S.dth"));
        LogFilePath = dir.file(QStringLiteral("CorvellLog.txt"));
        shot.PumpMessages = [this] { Tick(clock.now + 1); };
        shot.SetStatus = [this](const QString &status) { events.push_back(QStringLiteral("status ") + status); };
        shot.SetRecordButtonPressed = [this](bool pressed) {
            events.push_back(pressed ? QStringLiteral("pressed") : QStringLiteral("released"));
        };
        shot.Beep = [this] { events.push_back(QStringLiteral("beep")); };
    }
    ~ShotClockWindow() { LogFilePath = savedLogPath; }

    void Tick(uint32_t at)
    {
        clock.now = at;
        shot.ClockTimerTimer();
    }
    void TickThrough(uint32_t from, uint32_t to)
    {
        for (uint32_t at = from; at <= to; ++at)
            Tick(at);
    }
    // A survey whose shot clock runs since `firstShot`.
    void RunSurvey(int32_t firstShot, bool started = true)
    {
        state.SurveyRunning = true;
        state.FirstShotTime = firstShot;
        state.ShotClockStarted = started;
    }
    int64_t TimeChange(uint32_t at)
    {
        clock.now = at;
        TClockNotice notice;
        shot.vOnTimeChange(notice);
        return notice.Result;
    }
    int64_t Power(uint32_t code, uint32_t at)
    {
        clock.now = at;
        TClockNotice notice{code};
        shot.vOnPowerBroadcast(notice);
        return notice.Result;
    }
    QByteArray Log() const { return ReadAll(LogFilePath); }
};

// The window with its survey's settings file, where the shot clock keeps
// the count of the tool's shots.
struct ShotClockWithIni : ShotClockWindow {
    platform::Settings ini{dir.file(QStringLiteral("survey.ini"))};

    ShotClockWithIni() { shot.SurveyIni = &ini; }
    // The count of shots as the settings file keeps it.
    int32_t StoredShotCount() const
    {
        return ini.ReadInteger(QStringLiteral("CurrentSurvey"), QStringLiteral("TakenShotCount"), 0);
    }
};

} // namespace

TEST(ShotClock, ScheduleAndShotCount)
{
    const struct {
        int32_t first;
        bool started;
        uint32_t t;
        const char *left, *next;
        bool shot;
    } cases[] = {
        {990, true, 1000, "00:00:05", "00:16:45", true},
        {990, true, 1001, "00:00:04", "00:16:45", false},
        {990, true, 1002, "00:00:03", "00:16:45", false},
        {990, true, 1004, "00:00:01", "00:16:45", false},
        // Counting down to the first shot, and reaching it.
        {1010, false, 1000, "00:00:10", "00:16:50", false},
        {1010, false, 1007, "00:00:03", "00:16:50", false},
        {1010, false, 1010, "00:00:05", "00:16:55", true},
        // A first tick two seconds after the first shot shows the time as it
        // is; the shot came before any tick and is not this tick's.
        {1010, false, 1012, "00:00:03", "00:16:55", false},
    };
    for (const auto &c : cases) {
        ShotClockWindow w;
        w.RunSurvey(c.first, c.started);
        w.Tick(c.t);
        const TClockDisplay &d = w.shot.Display();
        SCOPED_TRACE(c.t);
        EXPECT_EQ(d.TimeLeft, QLatin1String(c.left));
        EXPECT_EQ(d.TimeLeftColour, TClockColour::Green);
        EXPECT_EQ(d.NextShot, QLatin1String(c.next));
        EXPECT_EQ(d.NextShotColour, TClockColour::Maroon);
        EXPECT_EQ(d.ShotsTaken.size(), c.shot ? 1u : 0u);
        if (c.shot) {
            EXPECT_EQ(d.ShotsTaken[0].Time, c.t);
            EXPECT_EQ(d.ShotsTaken[0].ClockText, d.CurrentTime);
            EXPECT_EQ(d.ShotsTaken[0].StopwatchText, d.StopwatchTime);
        }
        EXPECT_EQ(w.state.TakenShotCount, c.shot ? 1 : 0);
        EXPECT_TRUE(w.state.ShotClockStarted || c.t < uint32_t(c.first));
    }
}

// Ticks late, in bunches, a second or two back: every shot is taken once,
// with its own time, at the first tick that reaches it.
TEST(ShotClock, LateAndBunchedTicksTakeEveryShotOnce)
{
    const struct {
        const char *name;
        std::vector<uint32_t> ticks;
        std::vector<uint32_t> shots;
    } cases[] = {
        {"on time", {999, 1000, 1001, 1002, 1003, 1004, 1005}, {1000, 1005}},
        {"bunched on a shot", {999, 1000, 1000, 1000, 1001}, {1000}},
        {"late over a shot", {999, 1001}, {1000}},
        {"late over two shots", {998, 1006}, {1000, 1005}},
        {"late onto a shot", {996, 1000, 1005}, {1000, 1005}},
        {"back two seconds", {1000, 998, 999, 1000, 1001}, {1000}},
        // A step beyond a late tick starts the schedule again at the new second.
        {"stepped", {999, 1100, 1101}, {1100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShotClockWithIni w;
        w.RunSurvey(990);
        std::vector<uint32_t> taken;
        for (uint32_t at : c.ticks) {
            w.Tick(at);
            for (const TShotTaken &shot : w.shot.Display().ShotsTaken) {
                taken.push_back(shot.Time);
                EXPECT_EQ(shot.ClockText, LocalClockText(shot.Time));
                EXPECT_EQ(shot.StopwatchText, LocalClockText(shot.Time - 990));
            }
        }
        EXPECT_EQ(taken, c.shots);
        EXPECT_EQ(w.state.TakenShotCount, int32_t(c.shots.size()));
        EXPECT_EQ(w.StoredShotCount(), int32_t(c.shots.size()));
    }

    // A 620-s survey on a busy computer: ticks up to four seconds late and
    // up to three in the same second count its 125 shots.
    ShotClockWindow w;
    w.RunSurvey(1000, false);
    const uint32_t steps[] = {1, 0, 2, 3, 1, 0, 0, 4, 1, 2, 1, 1};
    w.Tick(999);
    for (size_t i = 0; w.clock.now < 1620; ++i)
        w.Tick(std::min(w.clock.now + steps[i % std::size(steps)], 1620u));
    EXPECT_EQ(w.state.TakenShotCount, 125);
}

// The tool takes its shots from the first shot time on, whenever the
// program takes the survey up: the start's last box answered before or after
// the first shot, or a survey resumed after the program was closed. The
// ticks before count nothing; the first tick with the survey running counts
// every shot since the first that the count does not hold yet, once.
TEST(ShotClock, TheToolsShotsAreCountedFromTheFirstShotTime)
{
    const struct {
        const char *name;
        int32_t counted;     // the count when the program took the survey up
        bool started;        // a resumed survey: its shot clock runs since the first shot
        uint32_t ticksFrom;  // the ticks before the survey ran, up to the answer
        uint32_t answeredAt; // the survey runs from this tick on
        uint32_t lastTick;
        int32_t count;
    } cases[] = {
        {"box answered before the first shot", 0, false, 1000, 1008, 1024, 3},
        {"box answered in the first shot's second", 0, false, 1000, 1010, 1024, 3},
        {"box answered after the first shot", 0, false, 1000, 1017, 1024, 3},
        {"box answered after a minute", 0, false, 1000, 1070, 1074, 13},
        // Closed after the tick of 1057 with the shots 1010 to 1055 counted.
        {"resumed at once", 10, true, 1058, 1058, 1064, 11},
        {"resumed after the program was closed for a while", 10, true, 2001, 2007, 2014, 201},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShotClockWithIni w;
        w.state.FirstShotTime = 1010;
        w.state.ShotClockStarted = c.started;
        w.state.TakenShotCount = c.counted;
        w.state.CountFromFirstShot = true;
        w.state.MemPageMax = 4096;
        w.state.ShotsPerPage = 1.0;
        w.TickThrough(c.ticksFrom, c.answeredAt - 1);
        EXPECT_EQ(w.state.TakenShotCount, c.counted);
        w.state.SurveyRunning = true;
        w.TickThrough(c.answeredAt, c.lastTick);
        EXPECT_EQ(w.state.TakenShotCount, c.count);
        EXPECT_EQ(w.StoredShotCount(), c.count);
        EXPECT_EQ(w.state.MemPageUsed, c.count);
    }
}

// The program stopped for a while (a laptop suspended in the field, the
// process stopped) or the computer asleep: the tool took its shots all the
// same, and the first tick after counts them, once each, so that the memory
// left is what the tool has left. A step of the computer clock that no real
// time bears out (a clock set before its notice came) counts nothing.
TEST(ShotClock, TheShotsOfAStopOrASleepAreCountedOnce)
{
    struct Step {
        uint32_t to;     // the computer clock at the next tick
        int64_t passed;  // seconds that really passed since the last tick
        bool sleep = false; // the computer slept: its notices come first, as the platform gives them
    };
    const auto ticks = [](uint32_t from, uint32_t to) {
        std::vector<Step> steps;
        for (uint32_t at = from; at <= to; ++at)
            steps.push_back({at, 1});
        return steps;
    };
    const auto join = [](std::vector<Step> a, const std::vector<Step> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
        int32_t count; // shots from the first tick's, 1000, on
    } cases[] = {
        {"a minute stopped", join(ticks(1000, 1010), join({{1071, 61}}, ticks(1072, 1080))), 17},
        {"stopped twice", join(ticks(1000, 1010), join({{1071, 61}}, join(ticks(1072, 1080), join({{1143, 63}}, ticks(1144, 1150))))), 31},
        {"stopped onto a shot", join(ticks(1000, 1004), {{1060, 56}, {1061, 1}}), 13},
        {"an hour asleep", join(ticks(1000, 1010), join({{4611, 3601, true}}, ticks(4612, 4620))), 725},
        // The computer clock set forward without real time: nothing for the hour.
        {"a clock set, its notice not yet come", join(ticks(1000, 1004), {{4606, 1}, {4607, 1}}), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShotClockWithIni w;
        w.RunSurvey(990);
        w.state.MemPageMax = 4096;
        w.state.MemPageUsedCount = 100;
        w.state.ShotsPerPage = 2.0;
        w.state.SecondsPerPage = 10.0;
        w.clock.runningMs = 50000;
        std::vector<uint32_t> taken;
        for (const Step &step : c.steps) {
            w.clock.runningMs += step.passed * 1000;
            if (step.sleep) {
                w.Power(PBT_APMSUSPEND, step.to);
                w.Power(PBT_APMRESUMEAUTOMATIC, step.to);
                w.TimeChange(step.to);
            }
            w.Tick(step.to);
            for (const TShotTaken &shot : w.shot.Display().ShotsTaken)
                taken.push_back(shot.Time);
        }
        EXPECT_EQ(w.state.TakenShotCount, c.count);
        EXPECT_EQ(w.StoredShotCount(), c.count);
        // Each shot once, in order.
        ASSERT_EQ(taken.size(), size_t(c.count));
        for (size_t i = 1; i < taken.size(); ++i)
            EXPECT_EQ(taken[i], taken[i - 1] + 5);
        const int32_t used = 100 + c.count / 2;
        EXPECT_EQ(w.state.MemPageUsed, used);
        EXPECT_EQ(w.shot.Display().MemoryLeft, FloatToText((4096 - used) * 10.0 / 3600.0, 'f', 1));
        EXPECT_EQ(w.shot.Display().MemoryProgress, used * 100 / 4096);
    }
}

// A reading whose guard band a stop of the program cuts through says that it
// missed its shot and takes the next one; the shots of the stop are counted.
TEST(ShotClock, AReadingAcrossAStopTakesTheNextShot)
{
    ShotClockWindow w;
    w.RunSurvey(990);
    w.clock.runningMs = 50000;
    w.Tick(1024);
    const std::vector<uint32_t> ticks = {1025, 1026, 1027, 1028, 1090};
    size_t next = 0;
    w.shot.PumpMessages = [&] {
        const uint32_t to = next < ticks.size() ? ticks[next++] : w.clock.now + 1;
        w.clock.runningMs += int64_t(to - w.clock.now) * 1000;
        w.Tick(to);
    };
    bool stored = false;
    w.shot.vWaitForShot([&] { stored = true; });
    EXPECT_TRUE(stored);
    EXPECT_EQ(w.state.LastShotTime, 1095);
    EXPECT_TRUE(w.Log().contains("Reading missed the shot at"));
    EXPECT_EQ(w.state.TakenShotCount, int32_t((w.clock.now - 1025) / 5 + 1)); // from the first tick's on
}

TEST(ShotClock, NoSurveyShowsSilverZeros)
{
    ShotClockWindow w;
    w.state.RecordedShotCount = 3;
    w.Tick(1002);
    const TClockDisplay &d = w.shot.Display();
    EXPECT_EQ(d.CurrentTime, QStringLiteral("00:16:42"));
    for (const auto &[text, colour] : {std::pair{d.NextShot, d.NextShotColour}, std::pair{d.TimeLeft, d.TimeLeftColour},
                                       std::pair{d.TimeSince, d.TimeSinceColour}}) {
        EXPECT_EQ(text, QStringLiteral("00:00:00"));
        EXPECT_EQ(colour, TClockColour::Silver);
    }
    EXPECT_TRUE(w.shot.Display().ShotsTaken.empty());
    EXPECT_EQ(w.state.TakenShotCount, 0);
}

TEST(ShotClock, MemoryEstimateAndTakenShotsInTheRegistry)
{
    const struct {
        double threshold;
        TClockColour fore, back;
    } cases[] = {{3.0, TClockColour::Lime, TClockColour::Green}, {12.0, TClockColour::Red, TClockColour::Maroon}};
    for (const auto &c : cases) {
        ShotClockWithIni w;
        w.shot.LowMemoryWarningThreshold = c.threshold;
        w.RunSurvey(990);
        w.state.MemPageMax = 4096;
        w.state.MemPageUsedCount = 100;
        w.state.ShotsPerPage = 2.0;
        w.state.SecondsPerPage = 10.0;
        w.state.TakenShotCount = 10;
        w.Tick(1000);
        EXPECT_EQ(w.state.TakenShotCount, 11);
        EXPECT_EQ(w.StoredShotCount(), 11);
        EXPECT_EQ(w.state.MemPageUsed, 105);
        const TClockDisplay &d = w.shot.Display();
        EXPECT_TRUE(d.MemoryGaugeVisible);
        EXPECT_EQ(d.MemoryProgress, 2);
        EXPECT_EQ(d.MemoryLeft, QStringLiteral("11.1")); // 3991 pages x 10 s
        EXPECT_EQ(d.MemoryForeColour, c.fore);
        EXPECT_EQ(d.MemoryBackColour, c.back);
    }
}

// The hours of memory left show the user's decimal separator.
TEST(ShotClock, MemoryLeftShowsTheUsersDecimalSeparator)
{
    const testing_support::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    ShotClockWindow w;
    w.RunSurvey(990);
    w.state.MemPageMax = 10000;
    w.state.MemPageUsedCount = 743;
    w.state.ShotsPerPage = 2.0;
    w.state.SecondsPerPage = 10.0;
    w.Tick(1000);
    EXPECT_EQ(w.shot.Display().MemoryLeft, QStringLiteral("25,7")); // about 9250 pages x 10 s
}

TEST(ShotClock, MissingMemoryLayoutDoesNotBreakTheTick)
{
    ShotClockWindow w;
    w.RunSurvey(990);
    w.state.ShotsPerPage = 0;
    w.state.MemPageMax = 0;
    w.state.MemPageUsed = 7;
    w.Tick(1000);
    EXPECT_EQ(w.state.TakenShotCount, 1);
    EXPECT_EQ(w.state.MemPageUsed, 7);
    EXPECT_EQ(w.shot.Display().MemoryProgress, 0);
    EXPECT_EQ(w.shot.Display().MemoryLeft, QStringLiteral("N/A"));
    EXPECT_FALSE(w.shot.Display().MemoryGaugeVisible);
    EXPECT_EQ(w.boxes.Count(), 0u);
}

TEST(ShotClock, StopwatchCountsDownAndClosesTwoSecondsAfterTheFirstShot)
{
    ShotClockWindow w;
    w.RunSurvey(1010, false);
    w.state.StopwatchShowing = true;
    const struct {
        uint32_t t;
        const char *clock, *stopwatch;
        bool close;
    } ticks[] = {
        {995, "15", "00:00:00", false},  {1005, "05", "00:00:00", false}, {1010, "00", "00:00:00", false},
        {1011, "-01", "00:00:01", false}, {1012, "-02", "00:00:02", true},
    };
    for (const auto &c : ticks) {
        w.Tick(c.t);
        SCOPED_TRACE(c.t);
        EXPECT_EQ(w.shot.Display().StopwatchClock, QLatin1String(c.clock));
        EXPECT_EQ(w.shot.Display().StopwatchTime, QLatin1String(c.stopwatch));
        EXPECT_EQ(w.shot.Display().CloseStopwatch, c.close);
        EXPECT_EQ(w.state.StopwatchShowing, !c.close);
    }
    w.Tick(1013 + 3600);
    EXPECT_FALSE(w.shot.Display().CloseStopwatch);
    EXPECT_EQ(w.shot.Display().StopwatchTime, QStringLiteral("01:00:03"));
}

TEST(ShotClock, TimeSinceTheLastReading)
{
    const struct {
        int64_t since;
        bool paused;
        const char *text;
        TClockColour colour, panel;
        const char *title;
    } cases[] = {
        {5, false, "00:00:00", TClockColour::Silver, TClockColour::ButtonFace, ""},
        {6, false, "00:00:06", TClockColour::WindowText, TClockColour::Lime, "H1 00:06"},
        {119, false, "00:01:59", TClockColour::WindowText, TClockColour::Lime, "H1 01:59"},
        {120, false, "00:02:00", TClockColour::WindowText, TClockColour::Yellow, "H1 02:00"},
        {300, false, "00:05:00", TClockColour::WindowText, TClockColour::Red, "H1 05:00"},
        {300, true, "00:05:00", TClockColour::WindowText, TClockColour::ButtonFace, "H1 05:00"},
        {86399, false, "23:59:59", TClockColour::WindowText, TClockColour::Red, "H1 59:59"},
        {86400, false, "00:00:00", TClockColour::Silver, TClockColour::ButtonFace, ""},
    };
    for (const auto &c : cases) {
        ShotClockWindow w;
        w.RunSurvey(990);
        w.state.RecordedShotCount = 1;
        w.state.LastShotTime = 1000;
        w.state.PauseInProcess = c.paused;
        w.state.CurrentSurveyName = QStringLiteral("H1");
        w.Tick(uint32_t(1000 + c.since));
        SCOPED_TRACE(c.since);
        const TClockDisplay &d = w.shot.Display();
        EXPECT_EQ(d.TimeSince, QLatin1String(c.text));
        EXPECT_EQ(d.TimeSinceColour, c.colour);
        EXPECT_EQ(d.TimeSincePanelColour, c.panel);
        EXPECT_EQ(d.ApplicationTitle, QLatin1String(c.title));
    }

    // A new hole has no reading yet: the tick leaves the title to the
    // hole's name (the title keeps whatever it was set to last).
    ShotClockWindow w;
    w.RunSurvey(990);
    w.state.RecordedShotCount = 1;
    w.state.LastShotTime = 1000;
    w.state.CurrentSurveyName = QStringLiteral("H1");
    w.Tick(1064);
    EXPECT_EQ(w.shot.Display().ApplicationTitle, QStringLiteral("H1 01:04"));
    w.state.RecordedShotCount = 0;
    w.state.CurrentSurveyName = QStringLiteral("H2");
    w.Tick(1065);
    EXPECT_EQ(w.shot.Display().ApplicationTitle, QString());
}

TEST(ShotClock, ReadingWindowCoversTwoShots)
{
    const struct {
        int32_t first;
        bool started;
        uint32_t lastTick, requestAt; // the tick before the request, the request
        int32_t shot;
        uint32_t returnsAt;
    } cases[] = {
        {990, true, 1000, 1000, 1005, 1013},
        {990, true, 1001, 1001, 1005, 1013},
        {990, true, 1002, 1002, 1010, 1018}, // guard start already passed
        {990, true, 1004, 1004, 1010, 1018},
        {1010, false, 1000, 1000, 1010, 1018}, // the first shot
    };
    for (const auto &c : cases) {
        ShotClockWindow w;
        w.RunSurvey(c.first, c.started);
        w.Tick(c.lastTick);
        w.clock.now = c.requestAt;
        w.shot.vWaitForShot();
        SCOPED_TRACE(c.requestAt);
        EXPECT_EQ(w.state.LastShotTime, c.shot);
        EXPECT_EQ(w.clock.now, c.returnsAt);
        const std::vector<QString> expected{
            QStringLiteral("status Wait for start of guard band"),
            QStringLiteral("status Three seconds to shot (guard) ") + LocalClockText(uint32_t(c.shot)),
            QStringLiteral("pressed"),
            QStringLiteral("status In middle of shot"),
            QStringLiteral("status Wait for end of guard band"),
            QStringLiteral("status "),
            QStringLiteral("released"),
            QStringLiteral("beep"),
        };
        EXPECT_EQ(w.events, expected);
    }
}

// A reading on a busy computer: the reading's wait gets its ticks late, in
// bunches, or not for a while. It takes the first shot whose guard band
// starts after the request, announces it before the tool takes it, shows
// each status for the part of the band the time is in, and ends once the
// band is over, never a shot later. A shot whose time came before a tick
// could announce it, and a step of the shot clock, are missed: the reading
// says so and takes the next shot.
TEST(ShotClock, ReadingTakesItsShotWhateverTheTicks)
{
    const QString wait = QStringLiteral("Wait for start of guard band");
    const auto three = [](uint32_t shot) { return QStringLiteral("Three seconds to shot (guard) ") + LocalClockText(shot); };
    const QString middle = QStringLiteral("In middle of shot");
    const QString end = QStringLiteral("Wait for end of guard band");
    const auto missed = [](uint32_t shot) {
        return QStringLiteral("Missed the shot at ") + LocalClockText(shot) + QStringLiteral(", waiting for the next one");
    };
    using Timed = std::pair<uint32_t, QString>; // a status or the beep, and the second it came
    const struct {
        const char *name;
        uint32_t requestAt;         // the last tick was at this second as well
        std::vector<uint32_t> ticks; // the ticks the wait gets; after them one a second
        int32_t shot;
        std::vector<Timed> seen;
    } cases[] = {
        {"on time", 1024, {}, 1030,
         {{1024, wait}, {1027, three(1030)}, {1032, middle}, {1037, end}, {1038, QString()}, {1038, "beep"}}},
        // Record at 19:02:24 for the shot of 19:02:30 with the tick of :27 missing.
        {"guard start tick missing", 1024, {1025, 1026, 1028}, 1030,
         {{1024, wait}, {1028, three(1030)}, {1032, middle}, {1037, end}, {1038, QString()}, {1038, "beep"}}},
        {"every tick three times", 1024,
         {1025, 1025, 1025, 1026, 1026, 1026, 1027, 1027, 1027, 1028, 1028, 1028, 1029, 1029, 1029, 1030, 1030,
          1030, 1031, 1031, 1031, 1032, 1032, 1032, 1033, 1033, 1033, 1034, 1034, 1034, 1035, 1035, 1035, 1036,
          1036, 1036, 1037, 1037, 1037, 1038},
         1030, {{1024, wait}, {1027, three(1030)}, {1032, middle}, {1037, end}, {1038, QString()}, {1038, "beep"}}},
        {"middle passed in one late tick", 1024, {1027, 1030, 1037}, 1030,
         {{1024, wait}, {1027, three(1030)}, {1037, end}, {1038, QString()}, {1038, "beep"}}},
        {"whole band passed in one late tick", 1024, {1027, 1031, 1040}, 1030,
         {{1024, wait}, {1027, three(1030)}, {1040, QString()}, {1040, "beep"}}},
        {"two seconds back in the band", 1024, {1027, 1028, 1026, 1027, 1028, 1029}, 1030,
         {{1024, wait}, {1027, three(1030)}, {1032, middle}, {1037, end}, {1038, QString()}, {1038, "beep"}}},
        {"announced too late", 1024, {1025, 1026, 1030}, 1035,
         {{1024, wait}, {1030, missed(1030)}, {1032, three(1035)}, {1037, middle}, {1042, end}, {1043, QString()},
          {1043, "beep"}}},
        {"clock stepped in the band", 1024, {1027, 1028, 1200}, 1205,
         {{1024, wait},
          {1027, three(1030)},
          {1200, missed(1030)},
          {1202, three(1205)},
          {1207, middle},
          {1212, end},
          {1213, QString()},
          {1213, "beep"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShotClockWindow w;
        w.RunSurvey(990);
        w.Tick(c.requestAt);
        size_t next = 0;
        w.shot.PumpMessages = [&] { w.Tick(next < c.ticks.size() ? c.ticks[next++] : w.clock.now + 1); };
        std::vector<Timed> seen;
        w.shot.SetStatus = [&](const QString &status) { seen.emplace_back(w.clock.now, status); };
        w.shot.Beep = [&] { seen.emplace_back(w.clock.now, QStringLiteral("beep")); };
        uint32_t storedAt = 0;
        w.shot.vWaitForShot([&] { storedAt = w.clock.now; });
        EXPECT_EQ(w.state.LastShotTime, c.shot);
        EXPECT_GE(storedAt, uint32_t(c.shot) + 8);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(w.Log().contains("Reading missed the shot at"), c.shot != 1030);
    }
}

// A press takes the first guard band that no tick has set yet and whose
// first second has not passed: pressed in that second before its tick (the
// ticks come at some fraction of each second), the reading takes that band,
// announced by the tick that sets it.
TEST(ShotClock, APressBeforeItsSecondsTickTakesTheBandThatTickSets)
{
    const struct {
        const char *name;
        int32_t first;
        bool started;
        uint32_t lastTick, pressedAt; // the ticks go on from the pressed second
        int32_t shot;
        uint32_t announcedAt;
    } cases[] = {
        {"pressed before the guard start's tick", 990, true, 1001, 1002, 1005, 1002},
        {"pressed after it", 990, true, 1002, 1002, 1010, 1007},
        {"pressed before the first shot's guard start tick", 1010, false, 1006, 1007, 1010, 1007},
        // The guard start's second has passed without its tick: that band
        // is no longer whole.
        {"pressed after the guard start's second, its tick late", 990, true, 1001, 1003, 1010, 1007},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShotClockWindow w;
        w.RunSurvey(c.first, c.started);
        w.Tick(c.lastTick);
        w.clock.now = c.pressedAt;
        bool ticked = false;
        w.shot.PumpMessages = [&] {
            w.Tick(ticked ? w.clock.now + 1 : c.pressedAt);
            ticked = true;
        };
        uint32_t announcedAt = 0;
        w.shot.SetStatus = [&](const QString &status) {
            if (status.startsWith(QStringLiteral("Three seconds to shot")))
                announcedAt = w.clock.now;
        };
        w.shot.vWaitForShot();
        EXPECT_EQ(w.state.LastShotTime, c.shot);
        EXPECT_EQ(announcedAt, c.announcedAt);
        EXPECT_EQ(w.clock.now, uint32_t(c.shot) + 8);
        EXPECT_FALSE(w.Log().contains("Reading missed the shot"));
    }
}

// A close confirmed during a reading ends its waits, also when the pass of
// the message loop that confirmed it (a box that kept the ticks going) also
// brought the band's next mark: the reading takes no shot, announces none
// after the close and is not stored.
TEST(ShotClock, ACloseConfirmedAsAMarkComesEndsTheReading)
{
    const struct {
        const char *name;
        uint32_t closedAt; // the tick of the pass that confirmed the close
        bool announced;
    } cases[] = {
        {"as the guard band starts", 1027, false},
        {"as the shot's middle comes", 1032, true},
        {"as the band ends", 1038, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShotClockWindow w;
        w.RunSurvey(990);
        w.Tick(1024);
        bool closing = false;
        w.shot.WaitsEnded = [&] { return closing; };
        w.shot.PumpMessages = [&] {
            w.Tick(w.clock.now + 1);
            closing = closing || w.clock.now == c.closedAt;
        };
        std::vector<QString> afterClose;
        w.shot.SetStatus = [&](const QString &status) {
            if (closing)
                afterClose.push_back(status);
        };
        bool stored = false;
        w.shot.vWaitForShot([&] { stored = true; });
        EXPECT_FALSE(stored);
        EXPECT_TRUE(afterClose.empty()) << afterClose.front().toStdString();
        EXPECT_EQ(w.state.LastShotTime, c.announced ? 1030 : 0);
        EXPECT_TRUE(w.Log().contains("Reading abandoned: the program is closing"));
    }
}

TEST(ShotClock, ClockChangesAreTakenOutOfTheShotClock)
{
    const struct {
        const char *name;
        bool surveyRunning;
        bool depthFileWritable;
        std::vector<uint32_t> ticksAfterJump; // ticks that saw the new time before the notice
        uint32_t noticeAt;
        int32_t offset;
        QByteArray line;
        size_t boxCount;
    } cases[] = {
        {"forward one hour", true, true, {}, 4604, -3600,
         "OS       4604 4294963696 (1970-01-01 01:16:44) (GMT 1970-01-01 01:16:44)\r\n", 1},
        {"backward", true, true, {}, 905, 99, "OS        905         99 (1970-01-01 00:15:05) (GMT 1970-01-01 00:15:05)\r\n",
         1},
        {"seen by ticks first", true, true, {4605, 4606}, 4606, -3601,
         "OS       4605 4294963695 (1970-01-01 01:16:45) (GMT 1970-01-01 01:16:45)\r\n", 1},
        {"two seconds are no jump", true, true, {}, 1006, 0, "", 0},
        // Without a survey the clock as set is the clock the next survey
        // starts on: nothing is corrected.
        {"no survey", false, true, {}, 4604, 0, "", 0},
        {"depth file missing", true, false, {}, 4604, -3600, "", 1},
    };
    for (const auto &c : cases) {
        ShotClockWindow w;
        SCOPED_TRACE(c.name);
        if (!c.depthFileWritable)
            w.file.DepthFilePath = w.dir.file(QStringLiteral("missing/S.dth"));
        if (c.surveyRunning)
            w.RunSurvey(990);
        w.TickThrough(1000, 1004);
        for (uint32_t at : c.ticksAfterJump)
            w.Tick(at);
        const int64_t result = w.TimeChange(c.noticeAt);
        EXPECT_EQ(result, c.offset ? 0 : -1);
        EXPECT_EQ(w.state.ClockOffset, c.offset);
        ASSERT_EQ(w.boxes.Count(), c.boxCount);
        if (c.boxCount) {
            EXPECT_EQ(w.boxes.Last().caption, QStringLiteral("Info"));
            EXPECT_EQ(w.boxes.Last().text, ClockChangeText());
        }
        EXPECT_EQ(ReadAll(w.file.DepthFilePath), c.line);
        EXPECT_TRUE(w.Log().contains(QByteArray("Clock change event (") + QByteArray::number(c.noticeAt) + ")"));

        // The same change notified again is not corrected twice, and the shot
        // clock goes on at its pace.
        w.TimeChange(c.noticeAt);
        EXPECT_EQ(w.state.ClockOffset, c.offset);
        EXPECT_EQ(w.boxes.Count(), c.boxCount);
        EXPECT_EQ(ReadAll(w.file.DepthFilePath), c.line);
        w.Tick(c.noticeAt + 1);
        EXPECT_EQ(w.shot.Display().CurrentTime, LocalClockText(c.noticeAt + 1 + uint32_t(c.offset)));
    }
}

TEST(ShotClock, ForwardJumpKeepsTheScheduleAndTheLabels)
{
    ShotClockWindow w;
    w.RunSurvey(990);
    w.TickThrough(1000, 1004);
    w.TimeChange(4604);
    w.TickThrough(4605, 4606);
    EXPECT_EQ(w.shot.Display().CurrentTime, QStringLiteral("00:16:46"));
    EXPECT_EQ(w.shot.Display().TimeLeft, QStringLiteral("00:00:04"));
    EXPECT_EQ(w.shot.Display().NextShot, QStringLiteral("00:16:50"));
    EXPECT_EQ(w.state.TakenShotCount, 2); // 1000 and 1005, nothing for the hour skipped
}

TEST(ShotClock, ClockChangesAroundASleepRestartTheTracker)
{
    ShotClockWindow w;
    w.RunSurvey(990);
    w.TickThrough(1000, 1004);
    EXPECT_EQ(w.Power(PBT_APMSUSPEND, 1004), 1);
    EXPECT_EQ(w.state.EnterSuspendTime, 1004u);
    EXPECT_EQ(w.Power(PBT_APMRESUMEAUTOMATIC, 5000), 1);
    EXPECT_EQ(w.state.ExitSuspendTime, 5000u);
    EXPECT_EQ(w.Power(10, 5001), 1); // other notices change nothing
    EXPECT_EQ(w.state.ExitSuspendTime, 5000u);

    // A clock change 3 s after the resume is real time.
    EXPECT_EQ(w.TimeChange(5003), -1);
    EXPECT_FALSE(w.state.ClockTrackerValid);
    EXPECT_EQ(w.boxes.Count(), 0u);
    w.state.ClockOffset = 5; // an earlier correction, dropped by the restart
    w.Tick(5004);
    EXPECT_TRUE(w.state.ClockTrackerValid);
    EXPECT_EQ(w.state.ClockOffset, 0);
    EXPECT_EQ(w.state.TimeHistory, (std::array<uint32_t, 5>{5004, 0, 0, 0, 0}));
    EXPECT_NE(w.state.ExitSuspendTime, 0u);
    w.Tick(5005);
    EXPECT_EQ(w.state.ExitSuspendTime, 0u);
    EXPECT_EQ(w.state.EnterSuspendTime, 0u);

    // Afterwards clock changes are corrected again.
    w.TickThrough(5006, 5008);
    w.TimeChange(5018);
    EXPECT_EQ(w.state.ClockOffset, -10);
    EXPECT_EQ(w.boxes.Count(), 1u);

    const QByteArray log = w.Log();
    for (const char *line : {"Enter sleep/hib", "Exit sleep/hib", "Clock change with Exiting_Suspend_Mode set (5000)",
                             "Reset time tracker", "Reset sleep flags"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST(ShotClock, ClockChangeWhileEnteringASleep)
{
    ShotClockWindow w;
    w.RunSurvey(990);
    w.TickThrough(1000, 1004);
    w.Power(PBT_APMSUSPEND, 1004);
    EXPECT_EQ(w.TimeChange(4605), -1);
    EXPECT_FALSE(w.state.ClockTrackerValid);
    EXPECT_EQ(w.state.ClockOffset, 0);
    EXPECT_TRUE(w.Log().contains("Clock change with Entering_Suspend_Mode set (1004)"));
}

TEST(ShotClock, ComputerBatteryGaugeAndStatusBlink)
{
    const struct {
        TPowerStatus power;
        bool enabled;
        int32_t progress;
        TClockColour fore, back;
    } cases[] = {
        {{255, 0, 255}, false, 0, TClockColour::Lime, TClockColour::Green},
        {{1, 0, 255}, false, 0, TClockColour::Lime, TClockColour::Green}, // on mains, no battery
        {{0, 0, 255}, false, 0, TClockColour::Lime, TClockColour::Green},
        {{0, 0, 50}, true, 50, TClockColour::Yellow, TClockColour::Olive},
        {{0, 0, 19}, true, 19, TClockColour::Red, TClockColour::Maroon},
        {{1, 0, 80}, true, 80, TClockColour::Lime, TClockColour::Green},
        {{1, 8, 80}, true, 80, TClockColour::Blue, TClockColour::White},
    };
    for (const auto &c : cases) {
        ShotClockWindow w;
        w.shot.ReadPowerStatus = [&c] { return std::optional<TPowerStatus>(c.power); };
        w.Tick(1000);
        const TClockDisplay &d = w.shot.Display();
        EXPECT_EQ(d.BatteryGaugeEnabled, c.enabled);
        EXPECT_EQ(d.BatteryProgress, c.progress);
        EXPECT_EQ(d.BatteryForeColour, c.fore);
        EXPECT_EQ(d.BatteryBackColour, c.back);
    }

    // Charging: the colour toggles on even seconds; the status bar blinks each tick.
    ShotClockWindow w;
    w.shot.ReadPowerStatus = [] { return std::optional<TPowerStatus>(TPowerStatus{1, 8, 80}); };
    w.state.StatusBlink = 1;
    std::vector<TClockColour> fore, status;
    for (uint32_t t = 1000; t <= 1003; ++t) {
        w.Tick(t);
        fore.push_back(w.shot.Display().BatteryForeColour);
        status.push_back(w.shot.Display().StatusBarColour);
    }
    EXPECT_EQ(fore, (std::vector{TClockColour::Blue, TClockColour::Blue, TClockColour::Navy, TClockColour::Navy}));
    EXPECT_EQ(status, (std::vector{TClockColour::Yellow, TClockColour::ButtonFace, TClockColour::Yellow,
                                   TClockColour::ButtonFace}));
    w.state.StatusBlink = 0;
    w.Tick(1004);
    EXPECT_EQ(w.shot.Display().StatusBarColour, TClockColour::ButtonFace);
}
