// The resume form on the offscreen platform over a paused survey in virtual
// time: the list of the pause's readings as the shot clock fills it, ending
// the pause at the next reading or at a past one, and every way of keeping
// the pause (a refused depth, a No, the title-bar close), none of which
// writes anything.
#include "corvell/ui/fResume.h"
#include "platform/ui/WidgetMessageService.h"
#include "support/Waits.h"
#include "tests/corvell/core/RecordingWindow.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using platform::MessageButton;

namespace {

constexpr double kPauseDepth = 20;

// A survey with two readings, paused at 20 m: the form shows.
struct PausedSurvey : recording_test::RecordingWindow {
    TResumeForm form{recorder};

    PausedSurvey()
    {
        recorder.Hooks.ShowResumeForm = [this] { form.show(); };
        recorder.Hooks.CloseResumeForm = [this] { form.close(); };
        onTick = [this] { form.ShowTick(shotClock.Display()); };
        Run();
        for (const char *d : {"10", "15"}) {
            depth.setText(QLatin1String(d));
            Record();
        }
        depth.setText(QString::number(kPauseDepth));
        Pause(true);
        pausedFile = Added();
        pausedCount = boxes.Count();
    }

    // Ticks on to the next shot the tool takes; its time.
    uint32_t NextShot()
    {
        do
            Tick();
        while (shotClock.Display().ShotsTaken.empty());
        return shotClock.Display().ShotsTaken.back().Time;
    }
    QPushButton *Button(int position) const { return form.ReadingButtons[size_t(position)]; }
    // What the state file says of the pause.
    QString PauseState() const { return Stored(SurveyValue::PauseInProcess) + QLatin1Char(' ') + Stored(SurveyValue::DisplayedDepth); }

    QByteArray pausedFile;
    size_t pausedCount = 0;
};

QByteArray PauseEnd(uint32_t time, const char *depth)
{
    return "PE " + recording_test::RecordingWindow::Time(time) + "     " + depth + ' '
           + recording_test::RecordingWindow::Comment(time) + "\r\n";
}

} // namespace

TEST(ResumeForm, ListsThePauseReadingsNewestOnTheRight)
{
    PausedSurvey w;
    ASSERT_TRUE(w.form.isVisible());
    ASSERT_TRUE(w.pausedFile.contains("PS "));
    EXPECT_TRUE(w.form.ResumeShowing);
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("End pause mode - Resume survey..."));
    // The newest end in view.
    const QScrollBar *bar = w.form.PageScroller->horizontalScrollBar();
    EXPECT_TRUE(testing_support::WaitUntil([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    for (int p = 0; p < TResumeForm::kReadingCount; ++p) {
        EXPECT_EQ(w.Button(p)->text(), QStringLiteral("N/A"));
        EXPECT_FALSE(w.Button(p)->isEnabled());
        EXPECT_EQ(w.form.ReadingColours[size_t(p)], TClockColour::ButtonFace);
    }

    std::vector<uint32_t> shots{w.NextShot()};
    for (int p = 0; p < 11; ++p)
        EXPECT_FALSE(w.Button(p)->isEnabled()) << p;
    EXPECT_TRUE(w.Button(11)->isEnabled());
    EXPECT_EQ(w.Button(11)->text(), LocalClockText(shots[0]));
    EXPECT_EQ(w.form.ReadingTimes[11], int32_t(shots[0]));
    EXPECT_EQ(w.form.ReadingColours[11], TClockColour::Lime);

    // Thirteen shots: the first has dropped out, the rest moved left.
    while (shots.size() < 13)
        shots.push_back(w.NextShot());
    for (int p = 0; p < TResumeForm::kReadingCount; ++p) {
        EXPECT_TRUE(w.Button(p)->isEnabled()) << p;
        EXPECT_EQ(w.form.ReadingTimes[size_t(p)], int32_t(shots[size_t(p) + 1])) << p;
        EXPECT_EQ(w.Button(p)->text(), LocalClockText(shots[size_t(p) + 1])) << p;
    }
    // Listing ends with the form: readings after its close are not listed.
    w.form.close();
    EXPECT_FALSE(w.form.ResumeShowing);
    w.NextShot();
    EXPECT_EQ(w.form.ReadingTimes[11], int32_t(shots.back()));
    // Nothing of this touched the survey.
    EXPECT_EQ(w.Added(), w.pausedFile);
    EXPECT_EQ(w.survey.PauseInProcess, 1);
}

// A busy computer's ticks: one late over a shot, one late over two, three in
// the same second. The list holds every shot once, each at its own time.
TEST(ResumeForm, LateAndBunchedTicksListEveryShotOnceAtItsTime)
{
    PausedSurvey w;
    const uint32_t first = w.NextShot();
    for (const uint32_t before : {first + 5, first + 15, first + 19, first + 19, first + 19}) {
        w.clock.now = before; // the tick comes at the second after
        w.Tick();
    }
    for (int p = 7; p < TResumeForm::kReadingCount; ++p) {
        const uint32_t shot = first + 5 * uint32_t(p - 7);
        EXPECT_EQ(w.form.ReadingTimes[size_t(p)], int32_t(shot)) << p;
        EXPECT_EQ(w.Button(p)->text(), LocalClockText(shot)) << p;
    }
    EXPECT_FALSE(w.Button(6)->isEnabled());
}

TEST(ResumeForm, ColoursTellTheAgeAndTheStopwatchChoiceHoldsForLaterReadings)
{
    PausedSurvey w;
    const uint32_t first = w.NextShot();
    // The computer was busy for four minutes: the ticks of that time are lost.
    w.clock.now += 240;
    const uint32_t second = w.NextShot();
    EXPECT_EQ(w.form.ReadingColours[10], TClockColour::Yellow);
    EXPECT_EQ(w.form.ReadingColours[11], TClockColour::Lime);
    w.clock.now += 120;
    w.form.StopwatchCheck->setChecked(true);
    const uint32_t third = w.NextShot();
    EXPECT_EQ(w.form.ReadingColours[9], TClockColour::Red);
    EXPECT_EQ(w.form.ReadingColours[10], TClockColour::Yellow);
    EXPECT_EQ(w.form.ReadingColours[11], TClockColour::Lime);
    EXPECT_EQ(w.form.ReadingColours[8], TClockColour::ButtonFace);
    // As painted.
    EXPECT_EQ(w.Button(8)->styleSheet(), QString());
    EXPECT_TRUE(w.Button(9)->styleSheet().contains(QStringLiteral("#ff0000")));
    EXPECT_TRUE(w.Button(10)->styleSheet().contains(QStringLiteral("#ffff00")));
    EXPECT_TRUE(w.Button(11)->styleSheet().contains(QStringLiteral("#00ff00")));
    // Earlier readings keep their local-time captions.
    EXPECT_EQ(w.Button(9)->text(), LocalClockText(first));
    EXPECT_EQ(w.Button(10)->text(), LocalClockText(second));
    EXPECT_EQ(w.Button(11)->text(), w.shotClock.Display().StopwatchTime);
    EXPECT_NE(w.Button(11)->text(), LocalClockText(third));
}

TEST(ResumeForm, APastReadingEndsThePauseAtItsTime)
{
    PausedSurvey w;
    const uint32_t past = w.NextShot();
    w.clock.now += 240; // four minutes later
    w.NextShot();
    const uint32_t click = w.clock.now;
    w.Button(10)->click();

    EXPECT_FALSE(w.form.isVisible());
    EXPECT_FALSE(w.form.ResumeShowing);
    EXPECT_EQ(w.clock.now, click); // no reading window: the reading is taken already
    EXPECT_EQ(w.Added(), w.pausedFile + PauseEnd(past, "20.00000"));
    EXPECT_LT(past + 240, click);
    EXPECT_EQ(w.survey.PauseInProcess, 0);
    EXPECT_FALSE(w.recorder.View.PauseButtonDown);
    EXPECT_EQ(w.PauseState(), QStringLiteral("0 20"));
    // The main window's since-last-reading label counts from that reading.
    w.Tick();
    const uint32_t since = w.shotClock.Display().ShotTime - past;
    EXPECT_EQ(w.shotClock.Display().TimeSince, QString::asprintf("00:%2.2u:%2.2u", since / 60, since % 60));
    EXPECT_EQ(w.boxes.Count(), w.pausedCount);
    // Record works again; a new pause starts with an empty list.
    w.depth.setText(QStringLiteral("25"));
    w.Record();
    EXPECT_EQ(w.survey.RecordedShotCount, 3);
    w.Pause(true);
    ASSERT_TRUE(w.form.isVisible());
    EXPECT_FALSE(w.Button(11)->isEnabled());
    EXPECT_EQ(w.Button(11)->text(), QStringLiteral("N/A"));
}

TEST(ResumeForm, NextReadingEndsThePauseAtTheNextShot)
{
    PausedSurvey w;
    w.NextShot();
    w.Tick();
    const uint32_t click = w.clock.now;
    w.form.ButtonNext->click();
    EXPECT_FALSE(w.form.isVisible());
    const uint32_t shot = w.survey.LastShotTime;
    EXPECT_GE(shot, click + 3); // a reading of its own, after the click's guard band
    EXPECT_EQ(w.Added(), w.pausedFile + PauseEnd(shot, "20.00000"));
    EXPECT_EQ(w.survey.PauseInProcess, 0);
    EXPECT_FALSE(w.recorder.View.PauseButtonDown);
    EXPECT_EQ(w.PauseState(), QStringLiteral("0 20"));
}

TEST(ResumeForm, ThePauseButtonOfTheMainWindowClosesIt)
{
    PausedSurvey w;
    w.NextShot();
    w.Pause(false);
    EXPECT_FALSE(w.form.isVisible());
    EXPECT_FALSE(w.form.ResumeShowing);
    EXPECT_EQ(w.survey.PauseInProcess, 0);
    EXPECT_TRUE(w.Added().startsWith(w.pausedFile + "PE "));
}

// Each way of keeping the pause leaves the form open (but the title-bar
// close), the pause running and the files as they were.
TEST(ResumeForm, KeepingThePauseWritesNothing)
{
    const QString notANumber = QStringLiteral("Depth is not a valid number.");
    const QString otherDepth = QStringLiteral("Ending pause at a different depth from where it was started. If you "
                                              "have not taken a shot at this new depth (at any earlier time), pause "
                                              "processing will fail. Do you want to continue?");
    const struct {
        const char *name;
        const char *depth;
        bool past;         // a past reading, else Next reading
        QString question;  // the last box shown
        size_t boxes;      // boxes shown (a refused number: the check's own box first)
    } cases[] = {
        {"past reading, no number", "deep", true, notANumber, 2},
        {"past reading, negative", "-3", true, notANumber, 2},
        {"past reading, other depth, No", "24", true, otherDepth, 1},
        {"next reading, no number", "", false, notANumber, 2},
        {"next reading, other depth, No", "24", false, otherDepth, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PausedSurvey w;
        w.NextShot();
        const QString stateBefore = w.PauseState();
        const QByteArray iniBefore = testing_support::ReadAll(w.surveyIni.FilePath());
        w.depth.setText(QLatin1String(c.depth));
        if (c.question == otherDepth)
            w.boxes.Answer(MessageButton::No);
        if (c.past)
            w.Button(11)->click();
        else
            w.form.ButtonNext->click();
        ASSERT_EQ(w.boxes.Count(), w.pausedCount + c.boxes);
        EXPECT_TRUE(w.boxes.Last().text.startsWith(c.question)) << w.boxes.Last().text.toStdString();
        EXPECT_TRUE(w.form.isVisible());
        EXPECT_TRUE(w.form.ResumeShowing);
        EXPECT_TRUE(w.recorder.View.PauseButtonDown);
        EXPECT_EQ(w.survey.PauseInProcess, 1);
        EXPECT_EQ(w.Added(), w.pausedFile);
        EXPECT_EQ(w.PauseState(), stateBefore);
        EXPECT_EQ(testing_support::ReadAll(w.surveyIni.FilePath()), iniBefore);
    }
    // The title-bar close: the survey stays paused, and the main window's
    // Pause button ends the pause later.
    PausedSurvey w;
    w.NextShot();
    w.form.close();
    EXPECT_FALSE(w.form.ResumeShowing);
    EXPECT_EQ(w.survey.PauseInProcess, 1);
    EXPECT_EQ(w.Added(), w.pausedFile);
    EXPECT_FALSE(w.recorder.RecordEnabled());
    w.Pause(false);
    EXPECT_EQ(w.survey.PauseInProcess, 0);
    EXPECT_TRUE(w.Added().startsWith(w.pausedFile + "PE "));
}

// The different-depth question as a real box, answered by clicking it.
TEST(ResumeForm, ADifferentDepthIsAskedInARealBox)
{
    PausedSurvey w;
    platform::WidgetMessageService widgets;
    platform::ScopedMessageService realBoxes(&widgets);
    const uint32_t past = w.NextShot();
    w.depth.setText(QStringLiteral("22.5"));
    QStringList asked;
    MessageButton answer = MessageButton::No;
    const testing_support::ShowAnswerer<QMessageBox> click([&](QMessageBox *box) {
        asked << box->text();
        box->button(answer == MessageButton::No ? QMessageBox::No : QMessageBox::Yes)->click();
    });
    w.Button(11)->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Ending pause at a different depth")));
    EXPECT_TRUE(w.form.isVisible());
    EXPECT_EQ(w.Added(), w.pausedFile);

    answer = MessageButton::Yes;
    w.Button(11)->click();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(w.form.isVisible());
    EXPECT_EQ(w.Added(), w.pausedFile + PauseEnd(past, "22.50000"));
    EXPECT_EQ(w.PauseState(), QStringLiteral("0 22.5"));
}
