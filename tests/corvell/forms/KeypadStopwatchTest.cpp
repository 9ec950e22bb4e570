// The keypad typing into the focused edit box and the stopwatch counting down
// to the first shot, as real windows on the offscreen platform.
#include "corvell/ui/fKeypad.h"
#include "corvell/ui/fStopwatch.h"
#include "platform/ScriptedMessageService.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// A clock that reports whatever the test stores in now, so the stopwatch loop below can step time
// one second per pass without waiting.
class TVirtualClock : public TComputerClock {
public:
    uint32_t now = 0;
    uint32_t Now() const override { return now; }
};

// A main window holding one edit box preset to "120", with the keypad bound to it through host.
// The keypad takes host by reference, so host must stay declared before it, and main must stay
// before depth, which it parents.
struct KeypadWindow {
    platform::ScriptedMessageService boxes;
    QWidget main;
    QLineEdit *depth = new QLineEdit(QStringLiteral("120"), &main);
    TKeypadHost host;
    int released = 0;
    TKeyPadForm keypad{host};

    KeypadWindow()
    {
        // The host is wired before any test shows the keypad, and the edit gets the focus so it is
        // the box the keypad types into.
        host.MainWindow = &main;
        host.CurrentEdit = depth;
        host.ReleaseKeyboardButton = [this] { ++released; };
        main.show();
        depth->setFocus();
    }
};

} // namespace

TEST(Keypad, TypesIntoTheEditThatHadTheFocus)
{
    KeypadWindow w;
    w.keypad.show();
    EXPECT_TRUE(w.host.KeypadShowing);
    EXPECT_EQ(w.depth->selectedText(), QStringLiteral("120")); // the first key replaces it
    w.keypad.Calc[5]->click();
    EXPECT_EQ(w.depth->text(), QStringLiteral("5"));
    w.keypad.Calc[0]->click();
    w.keypad.CalcDecimal->click();
    w.keypad.Calc[2]->click();
    EXPECT_EQ(w.depth->text(), QStringLiteral("50.2"));
    // The sign key toggles: the first press puts a minus in front and the second takes it off.
    // Each time, the caret ends after the last character.
    for (const char *expected : {"-50.2", "50.2"}) {
        w.keypad.CalcChangeSign->click();
        EXPECT_EQ(w.depth->text(), QLatin1String(expected));
        EXPECT_EQ(w.depth->cursorPosition(), w.depth->text().size());
    }
    // Erase removes the character before the caret, here the trailing 2 of "50.2".
    w.keypad.EraseBtn->click();
    EXPECT_EQ(w.depth->text(), QStringLiteral("50."));
    w.depth->setCursorPosition(0);
    w.keypad.EraseBtn->click(); // nothing before the caret
    EXPECT_EQ(w.depth->text(), QStringLiteral("50."));
    // No key takes the focus from the edit box.
    for (QPushButton *key : w.keypad.findChildren<QPushButton *>())
        EXPECT_EQ(key->focusPolicy(), Qt::NoFocus);
    // Closing through the keypad's own button clears KeypadShowing and calls the release callback
    // exactly once, with no message box.
    w.keypad.ButtonClose->click();
    EXPECT_FALSE(w.host.KeypadShowing);
    EXPECT_EQ(w.released, 1);
    EXPECT_EQ(w.boxes.Count(), 0u);
}

TEST(Keypad, NoEditNoTyping)
{
    KeypadWindow w;
    w.host.CurrentEdit.clear();
    w.keypad.show();
    w.keypad.Calc[7]->click();
    w.keypad.CalcChangeSign->click();
    w.keypad.EraseBtn->click();
    EXPECT_EQ(w.depth->text(), QStringLiteral("120"));
}

TEST(Keypad, CommaDecimalSeparator)
{
    // The default locale is global, so it is saved and put back; the inner block destroys the
    // window before that happens.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        KeypadWindow w;
        w.keypad.show();
        // The decimal key's caption and what it types both follow the default locale, here a
        // comma.
        EXPECT_EQ(w.keypad.CalcDecimal->text(), QStringLiteral(","));
        w.keypad.Calc[1]->click();
        w.keypad.CalcDecimal->click();
        w.keypad.Calc[5]->click();
        EXPECT_EQ(w.depth->text(), QStringLiteral("1,5"));
    }
    QLocale::setDefault(saved);
}

TEST(Keypad, MainWindowClosedFirst)
{
    KeypadWindow w;
    w.keypad.show();
    // Once the main form is marked gone, closing the keypad neither clears KeypadShowing nor calls
    // the release callback.
    w.host.MainFormAlive = false;
    w.keypad.close();
    EXPECT_TRUE(w.host.KeypadShowing);
    EXPECT_EQ(w.released, 0);
}

TEST(Stopwatch, CountsDownAndClosesItselfAtTheShot)
{
    platform::ScriptedMessageService boxes;
    TShotClockState survey;
    TDepthFile file;
    TVirtualClock clock;
    TShotClock shot{survey, file, clock};
    bool alive = true;
    TStopwatchForm form(survey, alive);
    survey.FirstShotTime = 1000;
    survey.StopwatchShowing = true;
    form.show();
    EXPECT_FALSE(form.StopwatchClockLabel->isVisible());
    QStringList shown;
    // Each pass sets the time, runs the shot clock's timer and feeds its display to the form. The
    // loop's increment runs once more after the closing tick, so closing at 1002, two seconds
    // after the shot at 1000, leaves now at 1003.
    for (clock.now = 985; form.isVisible() && clock.now < 1010; ++clock.now) {
        shot.ClockTimerTimer();
        form.ShowTick(shot.Display());
        if (form.isVisible())
            shown << form.StopwatchClockLabel->text();
    }
    // Closed on the tick at which the first shot lay 2 s in the past.
    EXPECT_EQ(clock.now, 1003u);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(survey.StopwatchShowing);
    // The first tick, at 985, shows 1000 - 985 = 15 seconds to go.
    EXPECT_EQ(shown.first(), QStringLiteral("15"));
    // Index 9 is the tick at 994, six seconds to go. "-01" is from 1001, the last tick before the
    // form closes.
    EXPECT_EQ(shown.mid(9), (QStringList{"06", "05", "04", "03", "02", "01", "00", "-01"}));
    EXPECT_EQ(boxes.Count(), 0u);
}

// With alive false, the close leaves StopwatchShowing set; once alive is true again, a close
// clears it.
TEST(Stopwatch, ClosedByTheOperatorAfterTheMainWindow)
{
    TShotClockState survey;
    bool alive = true;
    TStopwatchForm form(survey, alive);
    survey.StopwatchShowing = true;
    form.show();
    alive = false;
    form.close();
    EXPECT_TRUE(survey.StopwatchShowing);
    alive = true;
    form.show();
    form.close();
    EXPECT_FALSE(survey.StopwatchShowing);
}

// The memo's lines show as they are at the form's size, before and while the
// countdown shows: each on one line of its own (none wrapped again), whole
// and in view.
TEST(Stopwatch, TheMemoShowsItsLinesAsTheyAre)
{
    TShotClockState survey;
    bool alive = true;
    TStopwatchForm form(survey, alive);
    form.show();
    // Letting pending events run gives the memo its laid-out size before any rectangle is
    // measured.
    QCoreApplication::processEvents();
    const QStringList lines = {QStringLiteral("Stopwatch synchronization is optional, but can assist when "),
                               QStringLiteral("there are system failures. Record the depths and "),
                               QStringLiteral("stopwatch times for all static readings to simplify "),
                               QStringLiteral("reconstruction of the full data set."),
                               QString(),
                               QStringLiteral("Display of this screen can be disabled in Tools|Setup.")};
    const auto expectAsTheyAre = [&](const char *when) {
        QPlainTextEdit *memo = form.MemoInfo;
        EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')), lines) << when;
        // cursorRect gives viewport coordinates, so the view is the viewport's own rectangle from
        // the origin.
        const QRect view(QPoint(0, 0), memo->viewport()->size());
        for (QTextBlock block = memo->document()->firstBlock(); block.isValid(); block = block.next()) {
            QTextCursor start(block), end(block);
            end.movePosition(QTextCursor::EndOfBlock);
            const QRect first = memo->cursorRect(start), last = memo->cursorRect(end);
            const std::string where = std::string(when) + ": " + block.text().toStdString();
            // When the start and end of a block share the same top, the block was not wrapped onto
            // a second line.
            EXPECT_EQ(first.top(), last.top()) << where;
            EXPECT_TRUE(view.contains(first)) << where;
            EXPECT_TRUE(view.contains(last)) << where;
        }
    };
    expectAsTheyAre("before the countdown");
    // A display with a countdown text makes the form show its clock label, so the memo is checked
    // again while that label takes space.
    survey.StopwatchShowing = true;
    TClockDisplay display;
    display.StopwatchClock = QStringLiteral("15");
    form.ShowTick(display);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.StopwatchClockLabel->isVisible());
    expectAsTheyAre("counting down");
}
