// Recording a running survey in virtual time: stations inside the guard band,
// the questions, direction and depth increments, automatic shots, pauses, new
// holes, clock changes and a sleep during the survey, the resume; a scripted
// session's depth/time lines against a golden file.
#include "RecordingWindow.h"
#include "platform/ClockNotices.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>

using recording_test::RecordingWindow;
using platform::MessageButton;

TEST(SurveyRecording, StationTakesTheShotAfterTheGuardBand)
{
    // A click at every second of the 5-s grid: the reading always takes the
    // shot whose guard band begins after the click, and the tool stands still
    // from 3 s before it to 8 s after.
    for (uint32_t offset = 0; offset < 5; ++offset) {
        RecordingWindow w;
        w.Run();
        w.TickTo(w.kFirst + 20 + offset);
        const uint32_t click = w.clock.now;
        w.depth.setText(QStringLiteral("12.5"));
        w.Record();
        SCOPED_TRACE(offset);
        const uint32_t shot = w.survey.LastShotTime;
        EXPECT_EQ(shot % 5, 0u);
        EXPECT_GE(shot, click + 3);  // the guard band starts after the click
        EXPECT_LE(shot, click + 8);
        EXPECT_EQ(w.clock.now, shot + 8); // the band has passed
        EXPECT_EQ(w.Added(), "DG " + w.Time(shot) + "     12.50000 " + w.Comment(shot) + "\r\n");
        EXPECT_EQ(w.events.back(), QStringLiteral("beep"));
        EXPECT_EQ(w.recorder.View.CountLabel, QStringLiteral("1"));
        EXPECT_FALSE(w.recorder.RecordInProgress);
    }
}

TEST(SurveyRecording, ReadingIsOnDiskBeforeItIsShownDone)
{
    RecordingWindow w;
    w.Run();
    QByteArray onRelease;
    w.onRelease = [&] { onRelease = w.Added(); };
    w.depth.setText(QStringLiteral("3"));
    w.Record();
    EXPECT_TRUE(onRelease.startsWith("DG ")) << onRelease.toStdString();
    EXPECT_EQ(w.Stored(SurveyValue::RecordedShotCount), QStringLiteral("1"));
}

TEST(SurveyRecording, SameDepthQuestion)
{
    for (const bool yes : {false, true}) {
        RecordingWindow w;
        w.Run();
        w.depth.setText(QStringLiteral("0"));
        w.Record(); // first reading at 0: no question, no direction, the box stays
        EXPECT_EQ(w.boxes.Count(), 0u);
        EXPECT_EQ(w.depth.text(), QStringLiteral("0"));
        EXPECT_EQ(w.increment.text(), QStringLiteral("10"));
        const QByteArray before = w.Added();
        w.boxes.Answer(yes ? MessageButton::Yes : MessageButton::No);
        w.Record();
        ASSERT_EQ(w.boxes.Count(), 1u);
        EXPECT_EQ(w.boxes.Last().text, QStringLiteral("Are you sure you want two shots at the same depth?"));
        EXPECT_EQ(w.Added().count("DG "), yes ? 2 : 1);
        EXPECT_EQ(w.survey.RecordedShotCount, yes ? 2 : 1);
        EXPECT_FALSE(w.recorder.View.RecordButtonDown);
        EXPECT_TRUE(w.Added().startsWith(before));
        EXPECT_FALSE(w.recorder.DirectionAssigned);
    }
}

TEST(SurveyRecording, DirectionOfTravelAndDepthAdvance)
{
    const struct {
        const char *first, *second, *increment;
        const char *direction, *nextDepth, *shownIncrement;
        bool goingUp;
        int referenceBoxes;
    } cases[] = {
        {"10", "20", "10", "Survey In", "30", "10", false, 1},
        {"15", "5", "10", "Survey Out", "0", "10", true, 1}, // not below 0
        {"100", "97.5", "1", "Survey Out", "95", "2.5", true, 1},
    };
    for (const auto &c : cases) {
        RecordingWindow w;
        w.Run();
        w.increment.setText(QLatin1String(c.increment));
        w.depth.setText(QLatin1String(c.first));
        w.Record();
        w.depth.setText(QLatin1String(c.second));
        w.Record();
        SCOPED_TRACE(c.second);
        EXPECT_EQ(w.recorder.View.DirectionLable, QLatin1String(c.direction));
        EXPECT_EQ(w.recorder.SurveyIsGoingUp, c.goingUp);
        EXPECT_EQ(w.increment.text(), QLatin1String(c.shownIncrement));
        EXPECT_EQ(w.depth.text(), QLatin1String(c.nextDepth));
        EXPECT_EQ(int(w.boxes.Count()), c.referenceBoxes);
        EXPECT_DOUBLE_EQ(w.StoredReal(SurveyValue::DisplayedDepth), QString::fromLatin1(c.nextDepth).toDouble());
        EXPECT_EQ(w.Stored(SurveyValue::SurveyIsGoingUp), c.goingUp ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TEST(SurveyRecording, DepthBoxRulesAndIncrementButtons)
{
    RecordingWindow w;
    w.Run();
    w.depth.setText(QStringLiteral("5"));
    w.increment.setText(QStringLiteral("10"));
    w.recorder.IncrementBtnClick(false);
    EXPECT_EQ(w.depth.text(), QStringLiteral("-5")); // no lower limit on the buttons
    EXPECT_DOUBLE_EQ(w.StoredReal(SurveyValue::DisplayedDepth), -5.0);
    w.Record();
    EXPECT_EQ(w.boxes.Texts().size(), 2);
    EXPECT_TRUE(w.boxes.Texts().at(0).startsWith(QStringLiteral("Must be non-negative: ")));
    EXPECT_TRUE(w.boxes.Texts().at(1).startsWith(QStringLiteral("Depth is not a valid number.")));
    EXPECT_EQ(w.Added(), QByteArray());
    EXPECT_FALSE(w.recorder.View.RecordButtonDown);
    EXPECT_FALSE(w.recorder.RecordInProgress);

    w.boxes.Clear();
    w.depth.setText(QStringLiteral("deep"));
    w.increment.setText(QStringLiteral("-2"));
    w.recorder.IncrementBtnClick(true); // both boxes fall back: 0 + 10
    EXPECT_EQ(w.depth.text(), QStringLiteral("10"));
    EXPECT_EQ(w.increment.text(), QStringLiteral("10"));

    // Display in feet: the stored depth stays in metres.
    w.recorder.DepthFactor = 3.28084;
    w.depth.setText(QStringLiteral("100"));
    w.increment.setText(QStringLiteral("10"));
    w.recorder.IncrementBtnClick(true);
    EXPECT_EQ(w.depth.text(), QStringLiteral("110"));
    EXPECT_NEAR(w.StoredReal(SurveyValue::DisplayedDepth), 110 / 3.28084, 1e-9);
}

// In a German locale the boxes show a decimal comma: the depth after "+",
// the increment and the next depth after a station; they are read right and
// the depth/time file keeps its decimal point.
TEST(SurveyRecording, TheBoxesShowTheUsersDecimalSeparator)
{
    const testing_support::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    RecordingWindow w;
    w.Run();
    w.depth.setText(QStringLiteral("12,75"));
    w.Record();
    w.increment.setText(QStringLiteral("30,5"));
    w.recorder.IncrementBtnClick(true);
    EXPECT_EQ(w.depth.text(), QStringLiteral("43,25"));
    w.Record();
    EXPECT_EQ(w.increment.text(), QStringLiteral("30,5"));
    EXPECT_EQ(w.depth.text(), QStringLiteral("73,75"));
    EXPECT_DOUBLE_EQ(w.StoredReal(SurveyValue::DisplayedDepth), 73.75);
    const QByteArray lines = w.Added();
    EXPECT_TRUE(lines.contains("     12.75000 ")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("     43.25000 ")) << lines.toStdString();
}

TEST(SurveyRecording, AutomaticShotsAndClicksDuringAReading)
{
    RecordingWindow w;
    w.Run();
    w.depth.setText(QStringLiteral("1"));
    int clicks = 0;
    // While the reading waits, the timer fires and the operator clicks Record
    // and Pause: none starts a second reading.
    w.onTick = [&] {
        if (!w.recorder.RecordInProgress || clicks++ != 2)
            return;
        w.recorder.TimerIntervalTimer(); // the button is down: nothing
        w.recorder.View.RecordButtonDown = false;
        w.recorder.ActionRecordExecute(); // only pressed back
        EXPECT_TRUE(w.recorder.View.RecordButtonDown);
        EXPECT_FALSE(w.recorder.PauseEnabled());
        EXPECT_FALSE(w.recorder.NewHoleEnabled());
    };
    w.recorder.View.RecordButtonDown = false;
    w.recorder.TimerIntervalTimer();
    EXPECT_EQ(w.Added().count("DG "), 1);
    EXPECT_GT(clicks, 2);
    w.onTick = nullptr;
    // Paused: the timer does nothing.
    w.survey.PauseInProcess = 1;
    w.recorder.TimerIntervalTimer();
    EXPECT_EQ(w.Added().count("DG "), 1);
}

TEST(SurveyRecording, PauseStartAndEnd)
{
    RecordingWindow w;
    w.Run();
    int resumeShown = 0, resumeClosed = 0;
    w.recorder.Hooks.ShowResumeForm = [&] { ++resumeShown; };
    w.recorder.Hooks.CloseResumeForm = [&] { ++resumeClosed; };
    w.depth.setText(QStringLiteral("100"));
    w.Record();
    EXPECT_TRUE(w.recorder.PauseEnabled());
    w.Pause(true);
    const uint32_t ps = w.survey.LastShotTime;
    EXPECT_EQ(w.survey.PauseInProcess, 1);
    EXPECT_EQ(resumeShown, 1);
    EXPECT_EQ(w.Stored(SurveyValue::PauseInProcess), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(w.StoredReal(SurveyValue::PauseDepth), 100.0);
    EXPECT_FALSE(w.recorder.RecordEnabled());
    EXPECT_FALSE(w.recorder.NewHoleEnabled());

    // Record while paused: the information box, no reading.
    w.boxes.Clear();
    w.Record();
    EXPECT_EQ(w.boxes.Texts(), QStringList{QStringLiteral("You cannot take readings while the survey is paused.\n"
                                                   "Resume survey before taking new shots.")});
    EXPECT_FALSE(w.recorder.View.RecordButtonDown);

    // Ending at another depth: No keeps the pause, a later click works.
    w.boxes.Clear();
    w.depth.setText(QStringLiteral("110"));
    w.boxes.Answer(MessageButton::No);
    w.Pause(false);
    EXPECT_TRUE(w.boxes.Texts().at(0).startsWith(QStringLiteral("Ending pause at a different depth")));
    EXPECT_TRUE(w.recorder.View.PauseButtonDown);
    EXPECT_EQ(w.survey.PauseInProcess, 1);
    EXPECT_EQ(resumeClosed, 0);
    w.boxes.Answer(MessageButton::Yes);
    w.Pause(false);
    const uint32_t pe = w.survey.LastShotTime;
    EXPECT_EQ(w.survey.PauseInProcess, 0);
    EXPECT_EQ(resumeClosed, 1);
    EXPECT_EQ(w.Stored(SurveyValue::PauseInProcess), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(w.StoredReal(SurveyValue::DisplayedDepth), 110.0);
    EXPECT_EQ(w.survey.RecordedShotCount, 1); // a pause is no reading
    EXPECT_DOUBLE_EQ(w.recorder.LastDepth, 100.0);
    const QByteArray lines = w.Added();
    EXPECT_TRUE(lines.contains("PS " + w.Time(ps) + "    100.00000 " + w.Comment(ps) + "\r\n"));
    EXPECT_TRUE(lines.contains("PE " + w.Time(pe) + "    110.00000 " + w.Comment(pe) + "\r\n"));

    // A click on Pause during a pause reading only toggles the button back.
    bool clicked = false;
    w.onTick = [&] {
        if (!w.recorder.PauseInProgress || clicked)
            return;
        clicked = true;
        w.recorder.View.PauseButtonDown = !w.recorder.View.PauseButtonDown;
        w.recorder.ActionPauseExecute();
        EXPECT_TRUE(w.recorder.View.PauseButtonDown);
    };
    w.Pause(true);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(w.Added().count("PS "), 2);
}

TEST(SurveyRecording, NewHoleLinesAndNameRules)
{
    RecordingWindow w;
    w.Run();
    w.recorder.Declination = 0.25;
    w.recorder.DeclinationTime = 1700000000;
    w.depth.setText(QStringLiteral("40"));
    w.Record();
    w.depth.setText(QStringLiteral("50"));
    w.Record();
    EXPECT_TRUE(w.recorder.DirectionAssigned);
    EXPECT_TRUE(w.recorder.NewHoleEnabled());

    // Names the start refuses are refused here too, and nothing changes.
    for (const QString &bad : {QStringLiteral("A\nDG 1 2"), QStringLiteral("   "), QString(40, QLatin1Char('x')),
                               QStringLiteral("ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"), QStringLiteral("a/b"), QStringLiteral("nul")}) {
        w.boxes.Clear();
        w.formAnswer = bad;
        const QByteArray before = w.Added();
        w.recorder.ActionNewHoleExecute();
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(w.boxes.Count(), 1u);
        EXPECT_EQ(w.Added(), before);
        EXPECT_EQ(w.survey.RecordedShotCount, 2);
    }
    // Cancelled: nothing.
    w.formAnswer.reset();
    w.recorder.ActionNewHoleExecute();
    EXPECT_EQ(w.survey.RecordedShotCount, 2);

    w.boxes.Clear();
    w.formAnswer = QStringLiteral("  SOUTH-2 ");
    const QByteArray before = w.Added();
    w.clock.now += 1;
    const uint32_t t = w.clock.now;
    w.recorder.ActionNewHoleExecute();
    EXPECT_EQ(w.boxes.Texts(), QStringList{QStringLiteral("Collar coordinates set to zero. To enter new coordinates, use the "
                                                   "LOCATION button.")});
    EXPECT_EQ(w.Added().mid(before.size()), "NN SOUTH-2\r\n"
                                            "WX " + w.Time(t) + " 0.00000 " + w.Comment(t) + "\r\n"
                                            "WY " + w.Time(t) + " 0.00000 " + w.Comment(t) + "\r\n"
                                            "WZ " + w.Time(t) + " 0.00000 " + w.Comment(t) + "\r\n"
                                            "MD " + w.Time(1700000000) + "      0.25000 " + w.Comment(1700000000) + "\r\n");
    EXPECT_EQ(w.survey.CurrentSurveyName, QStringLiteral("SOUTH-2"));
    EXPECT_EQ(w.Stored(SurveyValue::CurrentSurveyName), QStringLiteral("SOUTH-2"));
    EXPECT_EQ(w.Stored(SurveyValue::RecordedShotCount), QStringLiteral("0"));
    EXPECT_EQ(w.recorder.View.ApplicationTitle, QStringLiteral("SOUTH-2"));
    EXPECT_EQ(w.recorder.View.CountLabel, QStringLiteral("0"));
    EXPECT_FALSE(w.recorder.DirectionAssigned);
    EXPECT_TRUE(w.recorder.View.DirectionLable.isEmpty());
    EXPECT_TRUE(std::signbit(w.recorder.LastDepth));
    // The previous hole's direction stays stored until the next reading.
    EXPECT_EQ(w.Stored(SurveyValue::DirectionAssigned), QStringLiteral("1"));
    // The new hole's first reading at the old depth asks nothing.
    w.boxes.Clear();
    w.depth.setText(QStringLiteral("50"));
    w.Record();
    EXPECT_EQ(w.boxes.Count(), 0u);
}

TEST(SurveyRecording, ClockChangesDuringASurveyKeepTheShotGrid)
{
    // Forward an hour and back again; each notice arrives twice.
    for (const int32_t jump : {3600, -3600}) {
        RecordingWindow w;
        w.Run();
        w.depth.setText(QStringLiteral("10"));
        w.Record();
        const uint32_t jumped = w.clock.now + uint32_t(jump);
        w.clock.now = jumped; // set within the second of the last tick
        w.TimeChange();
        w.TimeChange();
        SCOPED_TRACE(jump);
        EXPECT_EQ(w.survey.ClockOffset, -jump);
        EXPECT_EQ(w.Stored(SurveyValue::ClockOffset), QString::number(-jump));
        EXPECT_EQ(w.Added().count("OS "), 1);
        EXPECT_TRUE(w.Added().contains("OS " + w.Time(jumped) + " " +
                                       QByteArray::number(uint32_t(-jump)).rightJustified(10, ' ') + " " +
                                       w.Comment(jumped) + "\r\n"));
        EXPECT_EQ(w.boxes.Count(), 1u);
        // The next station still falls on the tool's grid.
        w.depth.setText(QStringLiteral("20"));
        w.Record();
        EXPECT_EQ(w.survey.LastShotTime % 5, 0);
        EXPECT_EQ(uint32_t(w.survey.LastShotTime), w.clock.now - uint32_t(jump) - 8);
    }
}

TEST(SurveyRecording, ClockChangesWithoutASurveyAreNotCorrected)
{
    RecordingWindow w;
    w.Tick();
    w.Tick();
    w.clock.now += 3600;
    w.Tick();
    w.TimeChange();
    w.Tick();
    EXPECT_EQ(w.survey.ClockOffset, 0);
    EXPECT_EQ(w.boxes.Count(), 0u);
}

TEST(SurveyRecording, SuspendAndResumeDuringASurvey)
{
    RecordingWindow w;
    w.Run();
    w.depth.setText(QStringLiteral("10"));
    w.Record();
    w.Power(PBT_APMSUSPEND);
    w.clock.now += 7200; // two hours asleep
    w.Power(PBT_APMRESUMEAUTOMATIC);
    w.TimeChange(); // the clock set on waking is real time
    w.Tick();
    EXPECT_EQ(w.survey.ClockOffset, 0);
    EXPECT_EQ(w.Added().count("OS "), 0);
    w.depth.setText(QStringLiteral("20"));
    w.Record();
    EXPECT_EQ(w.survey.LastShotTime % 5, 0);
    EXPECT_EQ(w.Added().count("DG "), 2);
}

TEST(SurveyRecording, ResumeGoesOnWithTheSameFileAndCorrection)
{
    RecordingWindow w;
    w.Run();
    w.depth.setText(QStringLiteral("10"));
    w.Record();
    w.depth.setText(QStringLiteral("20"));
    w.Record();
    w.clock.now += 3600;
    w.TimeChange();
    ASSERT_EQ(w.survey.ClockOffset, -3600);

    // The program ends; a new one asks and resumes.
    RecordingWindow again(w);
    again.boxes.Answer(MessageButton::Yes);
    ASSERT_TRUE(again.Resume());
    EXPECT_EQ(again.boxes.Last().text, QStringLiteral("Found active survey information. Continue with this survey?"));
    EXPECT_EQ(again.survey.ClockOffset, -3600);
    EXPECT_EQ(again.recorder.View.CountLabel, QStringLiteral("2"));
    EXPECT_EQ(again.depth.text(), QStringLiteral("30"));
    EXPECT_TRUE(again.recorder.DirectionAssigned);
    again.Record();
    EXPECT_EQ(again.survey.LastShotTime % 5, 0);
    EXPECT_EQ(uint32_t(again.survey.LastShotTime), again.clock.now - 3600 - 8);
    EXPECT_EQ(again.Added().count("DG "), 3);
    EXPECT_EQ(again.depth.text(), QStringLiteral("40"));
}

TEST(SurveyRecording, ScriptedSessionMatchesTheGoldenFile)
{
    RecordingWindow w;
    w.Run();
    w.recorder.Declination = 0.1;
    w.recorder.DeclinationTime = w.kFirst - 100;
    w.boxes.Answer(MessageButton::Ok); // survey in without a collar reference
    for (const char *d : {"0", "10"})
        w.depth.setText(QLatin1String(d)), w.Record();
    w.Record(); // 20, advanced
    w.Pause(true);
    w.TickTo(w.clock.now + 30);
    w.Pause(false);
    w.clock.now += 1800;
    w.TimeChange(); // the clock moved half an hour ahead
    w.Record(); // 30
    w.formAnswer = QStringLiteral("NORTH-1B");
    w.recorder.ActionNewHoleExecute();
    w.depth.setText(QStringLiteral("50"));
    w.Record();
    w.depth.setText(QStringLiteral("45"));
    w.Record(); // survey out
    w.Record(); // 40
    EXPECT_EQ(w.Added(), testing_support::ReadAll(testing_support::FixturePath(QStringLiteral("corvell/recorded-session.dth"))))
        << w.Added().toStdString();
}

TEST(SurveyRecording, PauseEndedAtAPastReading)
{
    RecordingWindow w;
    w.Run();
    w.depth.setText(QStringLiteral("100"));
    w.Record();
    w.Pause(true);
    w.TickTo(w.clock.now + 300);
    const uint32_t past = w.clock.now - 240 - w.clock.now % 5; // a reading 4 minutes old
    // Another depth: No keeps the pause.
    w.depth.setText(QStringLiteral("101"));
    w.boxes.Answer(MessageButton::No);
    EXPECT_FALSE(w.recorder.bEndPauseAtReading(past));
    EXPECT_EQ(w.survey.PauseInProcess, 1);
    EXPECT_EQ(w.Added().count("PE "), 0);
    w.depth.setText(QStringLiteral("100"));
    const uint32_t click = w.clock.now;
    EXPECT_TRUE(w.recorder.bEndPauseAtReading(past));
    EXPECT_EQ(w.clock.now, click); // no reading window
    EXPECT_EQ(w.survey.PauseInProcess, 0);
    EXPECT_FALSE(w.recorder.View.PauseButtonDown);
    EXPECT_EQ(uint32_t(w.survey.LastShotTime), past);
    EXPECT_TRUE(w.Added().endsWith("PE " + w.Time(past) + "    100.00000 " + w.Comment(past) + "\r\n"));
    EXPECT_EQ(w.Stored(SurveyValue::PauseInProcess), QStringLiteral("0"));
    // The since-last-reading label counts from the chosen reading.
    w.Tick();
    const uint32_t since = w.clock.now - past;
    EXPECT_EQ(w.shotClock.Display().TimeSince, QString::asprintf("00:%2.2u:%2.2u", since / 60, since % 60));
}

TEST(SurveyRecording, ClockChangeBoxIsAQueuedCall)
{
    RecordingWindow w;
    w.Run();
    std::vector<std::function<void()>> queued;
    w.shotClock.QueueCall = [&](std::function<void()> call) { queued.push_back(std::move(call)); };
    w.clock.now += 3600;
    w.TimeChange();
    // The notice returns at once with its line on disk; the box follows.
    EXPECT_EQ(w.boxes.Count(), 0u);
    EXPECT_EQ(w.Added().count("OS "), 1);
    ASSERT_EQ(queued.size(), 1u);
    queued.front()();
    EXPECT_EQ(w.boxes.Count(), 1u);
    EXPECT_EQ(w.boxes.Last().text, ClockChangeText());
}

// A wake brings a sleep and a clock change; the kernel's clock-change notice
// may come before the window's tick has looked for the sleep, or after it. In
// either order the time asleep is real time: no correction, no "OS" line, no
// box, and the next reading lies on the tool's 5-s grid of the computer clock.
TEST(SurveyRecording, SleepIsRealTimeWhicheverNoticeComesFirst)
{
    for (const bool noticeFirst : {true, false}) {
        SCOPED_TRACE(noticeFirst ? "clock notice first" : "tick first");
        RecordingWindow w;
        w.Run();
        int64_t slept = 0;
        platform::ClockNotices notices(
            [&] { w.TimeChange(); }, [&] { w.Power(PBT_APMSUSPEND); }, [&] { w.Power(PBT_APMRESUMEAUTOMATIC); });
        notices.SleptMs = [&] { return slept; };
        // The window's tick: the shot clock, then the look for a sleep.
        const auto tick = [&] {
            w.Tick();
            notices.Poll();
        };
        tick();
        tick();
        // Asleep for an hour: the boot-time clock ran on, the monotonic did not.
        w.clock.now += 3600;
        slept += 3600 * 1000;
        if (noticeFirst) {
            notices.ClockWasSet();
            tick();
        } else {
            tick();
            notices.ClockWasSet();
        }
        tick();
        EXPECT_EQ(w.survey.ClockOffset, 0);
        EXPECT_EQ(w.shotClock.Display().ShotTime, w.clock.now);
        EXPECT_EQ(w.Added().count("OS "), 0);
        EXPECT_EQ(w.boxes.Count(), 0u);
        w.depth.setText(QStringLiteral("10"));
        w.Record();
        EXPECT_EQ(w.survey.LastShotTime % 5, 0);
        EXPECT_EQ(uint32_t(w.survey.LastShotTime), w.clock.now - 8);
        EXPECT_TRUE(w.Added().startsWith("DG " + w.Time(w.survey.LastShotTime))) << w.Added().toStdString();
        // Well after waking a clock change is corrected again.
        for (int i = 0; i < 5; ++i)
            tick();
        w.clock.now += 600;
        notices.ClockWasSet();
        EXPECT_EQ(w.survey.ClockOffset, -600);
    }
}
